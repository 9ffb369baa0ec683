// librle: run-length encoding of a framebuffer region into rectangles.
//
// The encoder compares the current frame with the previous one (both packed rows of
// frame_width pixels) and fills its context with rectangles, each carrying the encoded
// bytes of its pixels. The byte format is self-delimiting (a reader that knows the
// rectangle's size and the pixel size knows where it ends); it is described in
// platform/rle/README.md. rle_decode_rectangle and rle_run_bytes read it back.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vendor_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RleRectangle {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    int32_t encoding; /* the encoding type given to rle_encode_frame_buffer */
    uint8_t** data;   /* *data: the encoded bytes */
    uint32_t size;    /* number of encoded bytes */
} RleRectangle;

typedef struct RleContext {
    RleRectangle** rectangles;
    int32_t count;
} RleContext;

/* A fresh context with no rectangle, or null when memory is short. */
VENDOR_EXPORT RleContext* rle_init(void);

/* Encodes the region (x, y, region_width x region_height) of the frame. With changed_only
   0 the context receives one rectangle of the whole region; otherwise one rectangle per
   band of 16 rows that holds a change, cut to the changed columns and rows, and none when
   nothing changed. bits_per_pixel is 8, 16 or 32; the pixel bytes are copied in the order
   they have in the frame (big_endian only records that order). Rectangles of an earlier
   call are dropped first. Returns 0, -1 for bad arguments (null pointer, unsupported pixel
   size, region outside the frame) or -2 when memory is short. */
VENDOR_EXPORT int rle_encode_frame_buffer(RleContext* context, const uint8_t* current,
                                          const uint8_t* previous, uint32_t frame_height,
                                          uint32_t frame_width, uint32_t x, uint32_t y,
                                          uint32_t region_height, uint32_t region_width,
                                          uint32_t bits_per_pixel, uint8_t big_endian,
                                          uint8_t changed_only, int32_t encoding);

/* Releases the context and its rectangles; null is allowed. */
VENDOR_EXPORT void rle_destroy(RleContext* context);

/* For the control byte that starts a run: stores the run's pixel count in *pixels and
   returns how many bytes of pixel values follow the control byte. */
VENDOR_EXPORT uint32_t rle_run_bytes(uint8_t control, uint32_t bytes_per_pixel, uint32_t* pixels);

/* Decodes one rectangle of width x height pixels from in (in_size bytes) into out, whose
   rows are out_stride bytes apart. Stores the bytes used in *consumed. Returns 0, -1 when
   in ends before the rectangle does, -2 for bad arguments. */
VENDOR_EXPORT int rle_decode_rectangle(const uint8_t* in, size_t in_size, uint32_t width,
                                       uint32_t height, uint32_t bytes_per_pixel, uint8_t* out,
                                       size_t out_stride, size_t* consumed);

#ifdef __cplusplus
}
#endif
