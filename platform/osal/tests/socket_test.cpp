/*
 * Tests the OSAL socket wrappers over real loopback TCP connections. Listener binds to a port the
 * system picks, Connect reaches it with a plain connect, and accept yields the served end. The
 * cases cover byte transfer, orderly and reset closing, TCP_NODELAY, bounded waits to read and to
 * send, and cancelling threads blocked in receive, accept and wait. Each blocked call runs on an
 * OSAL thread through BlockInSocket. That function records its thread id, result and errno in a
 * shared Blocked record, which the test polls.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "osal_testing/thread_sleep.h"
#include "oxel_osal_socket.h"
#include "oxel_osal_thread.h"
#include "platform/wait_until.h"

namespace {

// A listening socket on loopback with a port of its own.
struct Listener {
    // Stays -1 if creation fails; the destructor closes whatever it holds.
    int32_t fd = -1;
    uint32_t port = 0;
    Listener() {
        EXPECT_EQ(oxel_osal_socket_create(2, 1, 0, &fd), 0u);
        EXPECT_EQ(oxel_osal_socket_setoption(fd, 2, 1), 0u);
        // Port 0 lets the system choose a free port, read back below, so tests never compete for a
        // fixed one.
        EXPECT_EQ(oxel_osal_socket_bind(fd, "127.0.0.1", 0), 0u);
        // A backlog of 1 is enough: each test connects a single client.
        EXPECT_EQ(oxel_osal_socket_listen(fd, 1), 0u);
        EXPECT_EQ(oxel_osal_socket_get_local_port(fd, &port), 0u);
    }
    ~Listener() { oxel_osal_socket_close(fd); }
};

int32_t Connect(uint32_t port) {
    int32_t fd = -1;
    EXPECT_EQ(oxel_osal_socket_create(2, 1, 0, &fd), 0u);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The client end uses the system connect directly, so only the served side goes through
    // accept.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    return fd;
}

TEST(OsalSocket, BytesTravelAndCloseReadsAsZero) {
    Listener listener;
    ASSERT_NE(listener.port, 0u);
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);
    // On failure accept returns OXEL_OSAL_SOCKET_ACCEPT_FAILED, not a descriptor.
    ASSERT_NE(served, static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED));
    EXPECT_EQ(oxel_osal_socket_send(client, "RFB 003.008\n", 12), 12);
    char buffer[16] = {};
    EXPECT_EQ(oxel_osal_socket_recieve(served, buffer, 12), 12);
    EXPECT_STREQ(buffer, "RFB 003.008\n");
    // Shutdown then close of the client makes the served end's next receive return 0, end of
    // stream.
    oxel_osal_socket_shutdown(client);
    oxel_osal_socket_close(client);
    EXPECT_EQ(oxel_osal_socket_recieve(served, buffer, 12), 0);
    // Sending to a closed peer fails with an error instead of raising SIGPIPE.
    int32_t sent = 0;
    // The first send after the peer closed can still succeed, and the peer's reply turns a later
    // one into an error, so it retries up to 100 times.
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = oxel_osal_socket_send(served, buffer, 12);
    EXPECT_LT(sent, 0);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << strerror(errno);
    oxel_osal_socket_close(served);
    // An address that does not parse is expected to give a bad-argument result, even on a
    // descriptor already closed.
    EXPECT_EQ(oxel_osal_socket_bind(served, "not an address", 0), OXEL_OSAL_ERROR_BAD_ARGUMENT);
}

TEST(OsalSocket, NoDelayIsSetOnTcpSocketsOnly) {
    Listener listener;
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);
    auto no_delay = [](int32_t fd) {
        int v = -1;
        socklen_t n = sizeof v;
        EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &n), 0);
        return v;
    };
    // An accepted socket starts with the option off.
    EXPECT_EQ(no_delay(served), 0);
    EXPECT_EQ(oxel_osal_socket_set_nodelay(served, 1), 0u);
    EXPECT_EQ(no_delay(served), 1);
    EXPECT_EQ(oxel_osal_socket_set_nodelay(served, 0), 0u);
    EXPECT_EQ(no_delay(served), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // A Unix-domain socket has no TCP level, so the call reports failure.
    EXPECT_EQ(oxel_osal_socket_set_nodelay(pair[0], 1), OXEL_OSAL_ERROR_FAILURE);
    for (int fd : {pair[0], pair[1], served, client}) oxel_osal_socket_close(fd);
}

TEST(OsalSocket, ResetCloseReachesThePeerAsAReset) {
    Listener listener;
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);
    // Resetting before close is expected to make the client's receive fail with ECONNRESET, where
    // a plain close would read as 0.
    EXPECT_EQ(oxel_osal_socket_reset(served), 0u);
    EXPECT_EQ(oxel_osal_socket_close(served), 0u);
    char byte;
    EXPECT_LT(oxel_osal_socket_recieve(client, &byte, 1), 0);
    EXPECT_EQ(errno, ECONNRESET);
    oxel_osal_socket_close(client);
}

TEST(OsalSocket, WaitReadableEndsAtDataCloseOrItsLimit) {
    Listener listener;
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);
    // With no data, a limit of 0 checks once and 20 waits that long; both end in a time-out.
    EXPECT_EQ(oxel_osal_socket_wait_readable(served, 0), OXEL_OSAL_ERROR_TIMEOUT);
    EXPECT_EQ(oxel_osal_socket_wait_readable(served, 20), OXEL_OSAL_ERROR_TIMEOUT);
    EXPECT_EQ(oxel_osal_socket_send(client, "R", 1), 1);
    EXPECT_EQ(oxel_osal_socket_wait_readable(served, OXEL_OSAL_WAIT_FOREVER), 0u);
    char byte;
    EXPECT_EQ(oxel_osal_socket_recieve(served, &byte, 1), 1);
    EXPECT_EQ(oxel_osal_socket_wait_readable(served, 0), OXEL_OSAL_ERROR_TIMEOUT);
    oxel_osal_socket_close(client);
    // A closed peer also ends the wait, and the receive that follows returns 0.
    EXPECT_EQ(oxel_osal_socket_wait_readable(served, OXEL_OSAL_WAIT_FOREVER), 0u);
    EXPECT_EQ(oxel_osal_socket_recieve(served, &byte, 1), 0);
    oxel_osal_socket_close(served);
}

TEST(OsalSocket, SendWithinGivesUpWhenThePeerStopsReading) {
    Listener listener;
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);
    // The client reads nothing: the server's writes fill both sides' buffers, and then a write
    // moves no byte in its time. On another thread, so that a send that waits for good fails
    // here instead of holding the test.
    auto fill = std::async(std::launch::async, [served] {
        // Up to 10000 chunks of 64 KiB, far beyond what loopback buffers hold, so some send must
        // run out of time.
        std::string chunk(65536, 'x');
        for (int i = 0; i < 10000; ++i) {
            int32_t sent =
                oxel_osal_socket_send_within(served, chunk.data(), int32_t(chunk.size()), 20);
            // errno is returned through the future, since it belongs to this thread.
            if (sent < 0) return errno;
            EXPECT_GT(sent, 0);
        }
        return 0;
    });
    if (fill.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        oxel_osal_socket_shutdown(served);  // ends the send, so the thread can be joined
        FAIL() << "a send to a peer that reads nothing did not end at its limit";
    }
    // A send that moved nothing within 20 ms fails with ETIMEDOUT.
    EXPECT_EQ(fill.get(), ETIMEDOUT);
    // Once the peer reads again there is room: a write goes out at once.
    char sink[65536];
    // Reading on the client frees room that the server side sees once the window reopens.
    EXPECT_GT(recv(client, sink, sizeof sink, 0), 0);
    ASSERT_TRUE(
        platform::WaitUntil([&] { return oxel_osal_socket_send_within(served, "R", 1, 0) == 1; },
                            std::chrono::seconds(10)));
    oxel_osal_socket_close(client);
    int32_t sent = 0;
    // As before, the closed peer turns a later send into EPIPE or ECONNRESET.
    for (int i = 0; i < 100 && sent >= 0; ++i)
        sent = oxel_osal_socket_send_within(served, "R", 1, OXEL_OSAL_WAIT_FOREVER);
    EXPECT_LT(sent, 0);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << strerror(errno);
    oxel_osal_socket_close(served);
}

enum class Call { kReceive, kAccept, kWaitReadable };

// Shared between a blocked thread and the test: tid stays 0 until the thread runs, and done is set
// after result and error are stored.
struct Blocked {
    int32_t fd;
    Call call;
    std::atomic<pid_t> tid{0};
    std::atomic<int64_t> result{1};
    std::atomic<int> error{0};
    std::atomic<bool> done{false};
};

void* BlockInSocket(void* raw) {
    auto* job = static_cast<Blocked*>(raw);
    // The thread id lets the test check which system call the thread sleeps in.
    job->tid = osal::testing::CurrentTid();
    char byte;
    switch (job->call) {
        case Call::kAccept:
            job->result = oxel_osal_socket_accept(job->fd);
            break;
        case Call::kReceive:
            job->result = oxel_osal_socket_recieve(job->fd, &byte, 1);
            // Read at once, before anything else can change errno.
            job->error = errno;
            break;
        case Call::kWaitReadable:
            job->result = oxel_osal_socket_wait_readable(job->fd, OXEL_OSAL_WAIT_FOREVER);
            break;
    }
    job->done = true;
    return nullptr;
}

TEST(OsalSocket, CancelEndsABlockedReceiveAcceptAndWait) {
    Listener listener;
    int32_t client = Connect(listener.port);
    int32_t served = oxel_osal_socket_accept(listener.fd);

    Blocked receive{served, Call::kReceive};
    Blocked acceptor{listener.fd, Call::kAccept};
    Blocked waiter{served, Call::kWaitReadable};
    Blocked* jobs[] = {&receive, &acceptor, &waiter};
    uint64_t threads[3] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(oxel_osal_thread_create(&threads[i], BlockInSocket, jobs[i], 0), 0u);

    // Cancelled only once each sleeps in its wait: a cancel that came first would be seen
    // before the wait and prove nothing about waking it.
    for (Blocked* job : jobs) {
        ASSERT_TRUE(
            platform::WaitUntil([job] { return job->tid.load() != 0; }, std::chrono::seconds(10)));
        // The three calls are expected to sleep in poll or ppoll.
        EXPECT_TRUE(osal::testing::WaitUntilAsleepIn(job->tid, {SYS_poll, SYS_ppoll}));
    }
    for (uint64_t thread : threads) oxel_osal_thread_cancel(thread);
    for (Blocked* job : jobs) {
        if (!platform::WaitUntil([job] { return job->done.load(); }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "the cancel did not end blocked call " << int(job->call);
            oxel_osal_socket_shutdown(job->fd);  // lets the thread end, so it can be joined
        }
    }
    for (uint64_t thread : threads) ASSERT_EQ(oxel_osal_thread_join(thread, nullptr), 0u);
    EXPECT_EQ(receive.result.load(), -1);
    // A cancelled receive returns -1 with errno ECANCELED.
    EXPECT_EQ(receive.error.load(), ECANCELED);
    EXPECT_EQ(acceptor.result.load(), static_cast<int32_t>(OXEL_OSAL_SOCKET_ACCEPT_FAILED));
    // The wait reports cancellation with its own error code.
    EXPECT_EQ(waiter.result.load(), OXEL_OSAL_ERROR_CANCELLED);
    oxel_osal_socket_close(client);
    oxel_osal_socket_close(served);
}

}  // namespace
