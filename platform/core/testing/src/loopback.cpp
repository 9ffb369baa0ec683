#include "platform/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// A socket bound to 127.0.0.1 on a port the kernel picks, or -1.
int BindLoopback(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

int ListenOnLoopback(int backlog, uint16_t* port) {
    int fd = BindLoopback(port);
    // If listen fails the socket is closed and -1 returned, though *port was already set.
    if (fd >= 0 && listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t FreePort() {
    uint16_t port = 0;
    int fd = BindLoopback(&port);
    if (fd >= 0) close(fd);
    // Returns 0 when no socket could be bound.
    return port;
}

}  // namespace platform
