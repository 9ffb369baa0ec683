#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "oxel_osal_socket.h"
#include "thread_control.h"

namespace {

// Waits until fd is readable, or until the calling thread is cancelled (false, errno
// ECANCELED). Threads not made by this layer block in the system call itself.
bool WaitReadable(int fd) {
    osal::ThreadControl* self = osal::CurrentThread();
    if (self == nullptr) return true;
    for (;;) {
        if (self->cancelled.load()) {
            errno = ECANCELED;
            return false;
        }
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {self->cancel_fd, POLLIN, 0}};
        int ready = poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) return true;  // let the call itself report
        if (ready > 0 && fds[0].revents != 0) return true;
    }
}

}  // namespace

extern "C" {

uint32_t oxel_osal_socket_create(int32_t domain, int32_t type, int32_t protocol, int32_t* out) {
    if (out == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    int fd = socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return OXEL_OSAL_ERROR_FAILURE;
    *out = fd;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_socket_setoption(int32_t fd, int32_t option, int32_t value) {
    int v = value;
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
        if (!WaitReadable(fd)) return static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED);
        int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) return client;
        if (errno != EINTR && errno != ECONNABORTED) {
            return static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED);
        }
    }
}

int32_t oxel_osal_socket_recieve(int32_t fd, void* buffer, int32_t length) {
    if (buffer == nullptr || length < 0) {
        errno = EINVAL;
        return -1;
    }
    if (!WaitReadable(fd)) return -1;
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
        sent = send(fd, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int32_t>(sent);
}

uint32_t oxel_osal_socket_reset(int32_t fd) {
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
