/*
 * Implements IPv4 TCP sockets on the plain descriptor calls. WaitFor is a poll loop with a
 * deadline. On a thread made by this layer it also polls the thread's cancel descriptor, so
 * accept, receive and wait_readable end when the thread is cancelled. Threads made elsewhere block
 * in the system call itself. Sends use MSG_NOSIGNAL, and send_within pairs non-blocking sends with
 * POLLOUT waits.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "oxel_osal_socket.h"
#include "thread_control.h"

// Callers pass the system's own numbers through.
static_assert(OXEL_OSAL_SOCKET_DOMAIN_IPV4 == AF_INET, "IPv4 domain");
static_assert(OXEL_OSAL_SOCKET_TYPE_STREAM == SOCK_STREAM, "stream type");
// These asserts let the constants be passed straight to the system calls without any translation.
static_assert(OXEL_OSAL_SOCKET_OPTION_REUSE_ADDRESS == SO_REUSEADDR, "address reuse option");

namespace {

// Waits until fd is ready for events (or has an error or hang-up to report), at most
// timeout_ms (negative: no limit). On a thread made by this layer a cancellable wait also
// ends when the thread is cancelled.
uint32_t WaitFor(int fd, short events, int timeout_ms, bool cancellable) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    osal::ThreadControl* self = cancellable ? osal::CurrentThread() : nullptr;
    for (;;) {
        // Cancellation is checked before every poll, so a cancel that arrived before the wait, or
        // one that woke the poll, ends it here.
        if (self != nullptr && self->cancelled.load()) {
            errno = ECANCELED;
            return OXEL_OSAL_ERROR_CANCELLED;
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            // The time left is rounded up, so 0.3 ms left waits 1 ms instead of timing out early
            // or spinning on zero.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return OXEL_OSAL_ERROR_TIMEOUT;
            wait_ms = static_cast<int>(left.count());
        }
        // For a thread made elsewhere, only the first entry is polled, so the unused -1 descriptor
        // is never passed to poll.
        struct pollfd fds[2] = {{fd, events, 0}, {self ? self->cancel_fd : -1, POLLIN, 0}};
        int ready = poll(fds, self ? 2 : 1, wait_ms);
        // EINTR goes back around the loop and recomputes the time left.
        if (ready < 0 && errno != EINTR) return OXEL_OSAL_ERROR_FAILURE;
        // revents also reports errors and hang-ups, so those count as ready. A wake from the
        // cancel descriptor alone loops back to the cancel check.
        if (ready > 0 && fds[0].revents != 0) return OXEL_OSAL_SUCCESS;
    }
}

uint32_t WaitReadable(int fd, int timeout_ms) {
    return WaitFor(fd, POLLIN, timeout_ms, true);
}

// The blocking calls: threads not made by this layer block in the system call itself.
bool WaitBeforeBlocking(int fd) {
    // Returns false only on cancellation; a failed poll still lets the call go ahead.
    if (osal::CurrentThread() == nullptr) return true;
    uint32_t rc = WaitReadable(fd, OXEL_OSAL_WAIT_FOREVER);
    // A failed poll is left to the call itself to report.
    return rc != OXEL_OSAL_ERROR_CANCELLED;
}

}  // namespace

extern "C" {

uint32_t oxel_osal_socket_create(int32_t domain, int32_t type, int32_t protocol, int32_t* out) {
    if (out == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started with exec.
    int fd = socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return OXEL_OSAL_ERROR_FAILURE;
    *out = fd;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_setoption(int32_t fd, int32_t option, int32_t value) {
    int v = value;
    // Options are always set at the socket level, SOL_SOCKET.
    if (setsockopt(fd, SOL_SOCKET, option, &v, sizeof(v)) != 0) return OXEL_OSAL_ERROR_FAILURE;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_set_nodelay(int32_t fd, int32_t value) {
    int v = value;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof(v)) != 0)
        return OXEL_OSAL_ERROR_FAILURE;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_bind(int32_t fd, const char* address, uint32_t port) {
    // Ports above 65535 do not fit the 16-bit field and are refused rather than wrapped.
    if (port > 0xFFFF) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (address == nullptr || address[0] == '\0') {
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, address, &addr.sin_addr) != 1) {
        errno = EINVAL;
        return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    }
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) != 0) {
        return OXEL_OSAL_ERROR_FAILURE;
    }
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_listen(int32_t fd, int32_t backlog) {
    return listen(fd, backlog) == 0 ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

uint32_t oxel_osal_socket_get_local_port(int32_t fd, uint32_t* port) {
    if (port == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    struct sockaddr_in addr = {};
    socklen_t length = sizeof(addr);
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &length) != 0) {
        return OXEL_OSAL_ERROR_FAILURE;
    }
    *port = ntohs(addr.sin_port);
    return OXEL_OSAL_SUCCESS;
}

int32_t oxel_osal_socket_accept(int32_t fd) {
    for (;;) {
        // The wait runs again on every retry, so a cancel that comes during an EINTR or
        // ECONNABORTED retry is still seen.
        if (!WaitBeforeBlocking(fd)) return static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED);
        int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return client;
        // ECONNABORTED means a pending connection ended before it was accepted; the loop waits for
        // the next one.
        if (errno != EINTR && errno != ECONNABORTED) {
            return static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED);
        }
    }
}

uint32_t oxel_osal_socket_wait_readable(int32_t fd, int32_t timeout_ms) {
    return WaitReadable(fd, timeout_ms);
}

int32_t oxel_osal_socket_recieve(int32_t fd, void* buffer, int32_t length) {
    if (buffer == nullptr || length < 0) {
        errno = EINVAL;
        return -1;
    }
    // After poll reports the socket readable, recv does not block, unless another reader took the
    // data first.
    if (!WaitBeforeBlocking(fd)) return -1;
    ssize_t got;
    do {
        got = recv(fd, buffer, static_cast<size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<int32_t>(got);
}

int32_t oxel_osal_socket_send(int32_t fd, const void* buffer, int32_t length) {
    if (buffer == nullptr || length < 0) {
        errno = EINVAL;
        return -1;
    }
    ssize_t sent;
    do {
        // MSG_NOSIGNAL gives EPIPE on a closed peer instead of raising SIGPIPE. A plain send
        // blocks with no time limit and no cancellation.
        sent = send(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int32_t>(sent);
}

int32_t oxel_osal_socket_send_within(int32_t fd, const void* buffer, int32_t length,
                                     int32_t timeout_ms) {
    if (buffer == nullptr || length < 0) {
        errno = EINVAL;
        return -1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // MSG_DONTWAIT makes this attempt non-blocking even on a blocking socket. A partial count
        // is returned as it is, so the caller sends the rest.
        ssize_t sent = send(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return static_cast<int32_t>(sent);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int wait_ms = OXEL_OSAL_WAIT_FOREVER;
        if (timeout_ms >= 0) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            // A deadline already passed gives 0, so WaitFor times out without polling and the call
            // ends with ETIMEDOUT.
            wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        // This wait cannot be cancelled, so a cancellation never cuts a write off part-way.
        uint32_t rc = WaitFor(fd, POLLOUT, wait_ms, false);
        if (rc == OXEL_OSAL_ERROR_TIMEOUT) {
            errno = ETIMEDOUT;
            return -1;
        }
        if (rc != OXEL_OSAL_SUCCESS) return -1;
    }
}

uint32_t oxel_osal_socket_reset(int32_t fd) {
    // Linger on with time 0 makes close drop unsent data and send a reset instead of the normal
    // close.
    struct linger linger = {1, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &linger, sizeof(linger)) != 0) {
        return OXEL_OSAL_ERROR_FAILURE;
    }
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_shutdown(int32_t fd) {
    return shutdown(fd, SHUT_RDWR) == 0 ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

uint32_t oxel_osal_socket_close(int32_t fd) {
    return close(fd) == 0 ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

}  // extern "C"
