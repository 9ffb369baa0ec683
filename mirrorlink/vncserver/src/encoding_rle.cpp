#include <cstring>

#include "encodings.h"
#include "log.h"
#include "rle/rle.h"

namespace vdsrv {

EncodedUpdate EncodeRle(VncHandle* h, const SendLock&, const UpdateJob& job) {
    if (!h->fb.rle) h->fb.rle = rle_init();
    RleContext* rle = h->fb.rle;
    if (!rle) return Outcome(EncodeOutcome::Failed);
    const size_t bytes = size_t(job.width) * job.height * job.bytes_per_pixel;
    memcpy(h->fb.frames.current(), job.pixels, bytes);
    const bool changed_only = job.incremental && !job.context_changed;
    if (rle_encode_frame_buffer(rle, h->fb.frames.current(), h->fb.frames.previous(), job.height,
                                job.width, 0, 0, job.height, job.width, job.bytes_per_pixel * 8,
                                h->fb.platform_big_endian, changed_only,
                                h->config.encoding_type) != 0) {
        VLOG(kLogError, kTagOperation, "RLE encoding failed\n");
        return Outcome(EncodeOutcome::Failed);
    }
    if (rle->count == 0) return Outcome(EncodeOutcome::NothingNew);
    EncodedUpdate u = Outcome(EncodeOutcome::Rectangles);
    u.encoding = kEncodingRle;
    u.rectangles = static_cast<uint16_t>(rle->count);
    for (int32_t i = 0; i < rle->count; ++i) {
        const RleRectangle& r = *rle->rectangles[i];
        // The encoder's rectangles lie within the request's area.
        uint16_t x = static_cast<uint16_t>(job.x + r.x);
        uint16_t y = static_cast<uint16_t>(job.y + r.y);
        PutRectangleHeader(&u.body, x, y, static_cast<uint16_t>(r.width),
                           static_cast<uint16_t>(r.height), r.encoding);
        PutBytes(&u.body, *r.data, r.size);
    }
    u.swap_frames = true;
    // The whole frame leaves the change of the context records nothing more to ask; left
    // unsettled, a client that takes no context rectangles would get the whole frame again
    // for every incremental request.
    u.settles_context = !changed_only;
    return u;
}

}  // namespace vdsrv
