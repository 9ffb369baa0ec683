// Conversion front ends: the format-pair dispatcher and the multi-thread
// converter that runs one conversion as bands of row pairs on a task pool.
#pragma once

#include <stdint.h>
#include <vendor_export.h>

#include "mcv_image.h"
#include "mcv_parallel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Converts src into dst with the converter of their format pair (79 pairs;
// the 565 sources, HSL and plain-buffer converters are not reachable). The
// low 8 bits of `alpha` go to converters with an RGBA/BGRA destination.
// -1 for a null pointer, -2 for a pair without a converter, otherwise the
// converter's result.
VENDOR_EXPORT int mcvColorCvt(const McvImage* src, McvImage* dst, int alpha);

// One band of one conversion: destination rows [first_row, end_row), with
// first_row even. `alpha` points at the alpha byte of RGBA/BGRA destinations.
typedef struct McvCvtBandJob {
    const McvImage* src;
    McvImage* dst;
    int first_row;
    int end_row;
    const uint8_t* alpha;
} McvCvtBandJob;

typedef int (*McvCvtBandFn)(McvCvtBandJob* job);

enum { MCV_CVT_BAND_FUNCS = 44, MCV_CVT_MAX_BANDS = 16 };

// Multi-thread converter handle.
typedef struct McvColorCvtMT {
    McvParallelEngine* engine;
    int owns_engine;  // 1: the handle created the pool and stops it
    int band_count;   // 4 x the pool's workers, at most 16
    McvCvtBandFn band[MCV_CVT_BAND_FUNCS];
} McvColorCvtMT;

// Band index (0..43) of the pair of formats of src and dst, or -1 when the
// pair has no band callback. Only the format codes are read.
VENDOR_EXPORT int mcvColorCvtFunc(const McvImage* src, const McvImage* dst);

// Creates a 4-worker pool, brings offline CPUs online for the handle's life
// and allocates the handle through `mem` (null: process heap). Null on
// failure, with the CPU states restored and the pool stopped.
VENDOR_EXPORT McvColorCvtMT* mcvColorCvtInit_MultiThreads(void* mem);

// Converts src into dst in bands on the handle's pool and waits for them.
// 0 when every band with rows converted; otherwise the first non-zero result
// of such a band (empty bands are skipped). -1 for a null pointer, -2 for a
// pair without a band callback. A null alpha pointer means alpha 255. A
// handle serves one call at a time.
VENDOR_EXPORT int mcvColorCvtProcess_MultiThreads(McvColorCvtMT* handle, const McvImage* src,
                                                  McvImage* dst, const uint8_t* alpha);

// Restores the CPU states, stops the pool and frees the handle. 0, -1 for a
// null handle, -6 when the pool fails to stop (the handle is not freed).
VENDOR_EXPORT int mcvColorCvtUnInit_MultiThreads(void* mem, McvColorCvtMT* handle);

#ifdef __cplusplus
}
#endif
