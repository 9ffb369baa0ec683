/*
 * Produces a RAW update: one rectangle header in body, with the pixels copied into the current
 * frame buffer and sent from there as the tail. The frame buffers swap after sending.
 */
#include <cstring>

#include "encodings.h"

namespace vdsrv {

EncodedUpdate EncodeRaw(VncHandle* h, const SendLock&, const UpdateJob& job) {
    EncodedUpdate u = Outcome(EncodeOutcome::Rectangles);
    u.encoding = kEncodingRaw;
    u.rectangles = 1;
    PutRectangleHeader(&u.body, job.x, job.y, job.width, job.height, kEncodingRaw);
    const size_t bytes = size_t(job.width) * job.height * job.bytes_per_pixel;
    memcpy(h->fb.frames.current(), job.pixels, bytes);
    u.tail = h->fb.frames.current();
    u.tail_size = bytes;
    u.swap_frames = true;
    u.settles_context = true;
    return u;
}

}  // namespace vdsrv
