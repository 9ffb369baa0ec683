#include <cstring>
#include <utility>

#include "encodings.h"
#include "log.h"

namespace vdsrv {

UpdateResult SendRaw(VncHandle* h, const UpdateJob& job) {
    Bytes header;
    PutUpdateStart(h, job, 1, &header);
    PutRectangleHeader(&header, job.x, job.y, job.width, job.height, kEncodingRaw);
    const size_t bytes = size_t(job.width) * job.height * job.bytes_per_pixel;
    memcpy(h->current_fb, job.pixels, bytes);
    print_time_diff("Before:NonIncremental");
    // The pixels go in a write of their own: they are most of the update, and copying them
    // behind the headers would cost more than the second write.
    if (!SendUpdate(h, header) || !SendAll(h, h->current_fb, bytes)) {
        VLOG(kLogError, kTagOperation, "Socket Send failed. \n");
        return UpdateResult::Failed;
    }
    print_time_diff("After:NonIncremental");
    std::swap(h->previous_fb, h->current_fb);
    h->context_set = 0;
    return UpdateResult::Sent;
}

}  // namespace vdsrv
