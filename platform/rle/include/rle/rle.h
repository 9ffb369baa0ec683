// librle: run-length encoding of a framebuffer region into rectangles.
//
// The encoder compares the current frame with the previous one (both packed rows of
// frame_width pixels) and fills its context with rectangles, each carrying the encoded
// bytes of its pixels. The byte format is self-delimiting (a reader that knows the
// rectangle's size and the pixel size knows where it ends); it is described in
// platform/rle/README.md. rle_decode_rectangle reads back a rectangle held whole; an RleStream
// reads one back as its bytes arrive (from a socket, say), run by run.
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

/* The most bytes one run takes: the control byte and 128 pixels of 4 bytes. */
#define RLE_MAX_RUN_BYTES (1 + 128 * 4)

/* Where decoded pixels land: rows of width pixels of bytes_per_pixel bytes (1, 2 or 4),
   stride bytes apart. A rectangle may reach past it: what falls outside is dropped. */
typedef struct RleFrame {
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    size_t stride;
    uint32_t bytes_per_pixel;
} RleFrame;

/* The decoding of one rectangle whose bytes come in pieces. rle_stream_start fills it; the
   fields are the decoder's own (the caller owns the memory, which holds no pointer to free). */
typedef struct RleStream {
    RleFrame frame;
    uint32_t x, y, width, height; /* the rectangle, in frame pixels */
    uint64_t done;                /* pixels of the rectangle decoded so far */
    uint32_t held;                /* bytes of a run begun in an earlier piece, kept in run */
    uint8_t run[RLE_MAX_RUN_BYTES];
} RleStream;

/* Starts decoding the rectangle (x, y, width x height) into frame. Returns 0, or -2 for bad
   arguments (null pointer, a pixel size other than 1, 2 or 4, a stride shorter than a row). */
VENDOR_EXPORT int rle_stream_start(RleStream* stream, const RleFrame* frame, uint32_t x, uint32_t y,
                                   uint32_t width, uint32_t height);

/* How many bytes finish the next step: 1 for a control byte, else what is left of the run
   begun (at most RLE_MAX_RUN_BYTES); 0 once the rectangle is complete. A reader that reads
   exactly this many bytes each time never reads past the rectangle's end. */
VENDOR_EXPORT size_t rle_stream_wanted(const RleStream* stream);

/* Decodes the runs that in (in_size bytes, any split of the encoding) completes, keeping a
   run cut at the piece's end for the next call. It takes nothing past the rectangle's end, and
   cuts a run that reaches past it at that end. Stores the bytes taken in *consumed. Returns
   1 when the rectangle is complete, 0 when it wants more bytes, -2 for bad arguments. */
VENDOR_EXPORT int rle_stream_feed(RleStream* stream, const uint8_t* in, size_t in_size,
                                  size_t* consumed);

/* Fills buffer with exactly n bytes (n <= RLE_MAX_RUN_BYTES); returns 0, or non-zero when it
   could not (the peer closed, a time-out, an error). */
typedef int (*RleRead)(void* source, uint8_t* buffer, size_t n);

/* Decodes the rest of the rectangle with bytes from read, asking each time for
   rle_stream_wanted bytes, so that nothing past the rectangle is read. Returns 0 when the
   rectangle is complete, -1 when read failed (the stream keeps what it had), -2 for bad
   arguments. */
VENDOR_EXPORT int rle_stream_read(RleStream* stream, RleRead read, void* source);

#ifdef __cplusplus
}
#endif
