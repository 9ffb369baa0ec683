#include "socket_io.h"

#include <errno.h>
#include <unistd.h>

#include "log.h"
#include "oxel_osal_socket.h"
#include "session_end.h"

namespace vdsrv {

namespace {

// Errno 11 from a receive means nothing to read yet: the descriptor, which the application
// holds too, may carry a receive time-out or be non-blocking. The pause before asking again
// keeps the loop from spinning a core while the client is quiet.
constexpr useconds_t kNothingToReadPause = 1000;

}  // namespace

int32_t ReceiveAll(VncHandle* h, void* buffer, int32_t count, const Clock::time_point* deadline,
                   bool* late) {
    if (!h || !buffer || count < 0) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0 || oxel_osal_socket_wait_readable(
                                         h->link.client_fd, static_cast<int32_t>(left.count())) ==
                                         OXEL_OSAL_ERROR_TIMEOUT) {
                *late = true;
                return -1;
            }
        }
        int32_t n = oxel_osal_socket_recieve(h->link.client_fd, out + done, count - done);
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            VLOG(kLogError, kTagSession, "ERROR : Remote socket closed\n");
            return 0;
        } else if (errno == EAGAIN) {
            usleep(kNothingToReadPause);
        } else {
            VLOG(kLogDetail, kTagSession, "Socket receive error.\n");
            return n;
        }
    }
    return count;
}

bool SendAll(VncHandle* h, const void* data, size_t size) {
    return size == 0 ||
           vdsrv_send_data_to_client(h, data, static_cast<int32_t>(size)) == int32_t(size);
}

}  // namespace vdsrv

using namespace vdsrv;

extern "C" int32_t vdsrv_recieve_data_from_client(VncHandle* h, void* buffer, int32_t count) {
    return ReceiveAll(h, buffer, count, nullptr, nullptr);
}

extern "C" int32_t vdsrv_send_data_to_client(VncHandle* h, const void* buffer, int32_t count) {
    if (!h || !buffer || count < 0) return -1;
    auto* in = static_cast<const uint8_t*>(buffer);
    const int32_t limit_ms = h->config.send_timeout_ms;
    int32_t done = 0;
    while (done < count) {
        // Each call returns as soon as some bytes went: the limit counts from the last progress.
        int32_t n =
            oxel_osal_socket_send_within(h->link.client_fd, in + done, count - done, limit_ms);
        if (n < 0) {
            if (errno == ETIMEDOUT)
                VLOG(kLogWarning, kTagSession, "Client took no byte for %d ms\n", limit_ms);
            VLOG(kLogError, kTagSession, "Socket send error.\n");
            // A client that takes nothing more would otherwise keep its session, and the
            // next write would wait as long again.
            DropClient(h);
            return n;
        }
        done += n;
    }
    return count;
}
