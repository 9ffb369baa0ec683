#include "platform/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client socket connected to 127.0.0.1:port, or -1.
int Connect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // On failure the socket is closed so that no descriptor leaks.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(Loopback, ListenerAcceptsOnItsOwnPortAndIsNotInherited) {
    uint16_t first = 0, second = 0;
    const int a = platform::ListenOnLoopback(4, &first);
    const int b = platform::ListenOnLoopback(4, &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fcntl(a, F_GETFD) & FD_CLOEXEC);
    const int client = Connect(second);
    ASSERT_GE(client, 0);
    // The connection to the second port is accepted by the second listener, so each listener
    // serves its own port.
    const int served = accept(b, nullptr, nullptr);
    EXPECT_GE(served, 0);
    for (int fd : {served, client, a, b}) close(fd);
}

TEST(Loopback, FreePortIsReleasedForTheServerToBind) {
    const uint16_t port = platform::FreePort();
    ASSERT_NE(port, 0);
    // Released: a server can bind it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // The bind succeeds only if no socket still holds the port.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    close(fd);
}

}  // namespace
