#include <cstring>
#include <utility>

#include "encodings.h"
#include "log.h"
#include "rle/rle.h"

namespace vdsrv {

namespace {
struct RleHolder {
    RleContext* context = rle_init();
    ~RleHolder() { rle_destroy(context); }
};
}  // namespace

UpdateResult SendRle(VncHandle* h, const UpdateJob& job) {
    RleHolder rle;
    if (!rle.context) return UpdateResult::Failed;
    const size_t bytes = size_t(job.width) * job.height * job.bytes_per_pixel;
    memcpy(h->current_fb, job.pixels, bytes);
    const bool changed_only = job.incremental && h->context_set == 0;
    if (rle_encode_frame_buffer(rle.context, h->current_fb, h->previous_fb, job.height, job.width,
                                0, 0, job.height, job.width, job.bytes_per_pixel * 8,
                                h->platform_big_endian, changed_only, h->encoding_type) != 0) {
        VLOG(1, kTagOperation, "RLE encoding failed\n");
        return UpdateResult::Failed;
    }
    if (rle.context->count == 0) return UpdateResult::NothingNew;
    if (!SendUpdateStart(h, job, static_cast<uint16_t>(rle.context->count)))
        return UpdateResult::Failed;
    print_time_diff("Before:Incremental");
    for (int32_t i = 0; i < rle.context->count; ++i) {
        const RleRectangle& r = *rle.context->rectangles[i];
        Bytes header;
        // The encoder's rectangles lie within the request's area.
        uint16_t x = static_cast<uint16_t>(job.x + r.x);
        uint16_t y = static_cast<uint16_t>(job.y + r.y);
        PutRectangleHeader(&header, x, y, static_cast<uint16_t>(r.width),
                           static_cast<uint16_t>(r.height), r.encoding);
        if (!SendAll(h, header) || !SendAll(h, *r.data, r.size)) {
            VLOG(1, kTagOperation, "Socket Send failed. \n");
            return UpdateResult::Failed;
        }
    }
    print_time_diff("After:Incremental");
    std::swap(h->previous_fb, h->current_fb);
    return UpdateResult::Sent;
}

}  // namespace vdsrv
