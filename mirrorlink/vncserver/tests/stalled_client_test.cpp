// A phone that stops reading, as one does whose link dropped without a close or whose viewer
// hung: after the handshakes it asks for 40 full frames over 2 s through a 4 KiB receive
// window and reads nothing. The server's writes then move no byte; neither the application's
// close nor its calls that send may wait on them beyond the send deadline, its calls that only
// store or read records do not wait on them at all, and the session ends by itself once a
// write has made no progress for the send deadline (shortened here, or lengthened where a
// test must tell a wait for the blocked write from none).
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <cutils/properties.h>
#include <log/log_capture.h>
#include <platform/temp_root.h>
#include <platform/wait_until.h>

#include "support/raw_client.h"
#include "support/test_server.h"

namespace vdsrv_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kSendTimeoutMs = 1000;
// Far beyond what a test allows a call that must not wait for the blocked write.
constexpr int kLongSendTimeoutMs = 10000;
constexpr int kReceiveWindow = 4096;

int QueuedToSend(int fd) {
    int n = 0;
    return ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

bool Writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 0) > 0;
}

size_t FramesAsked() {
    std::lock_guard<std::mutex> g(TheApp().lock);
    return TheApp().fb_requests.size();
}

class StalledClientTest : public ::testing::Test {
  protected:
    explicit StalledClientTest(int send_timeout_ms = kSendTimeoutMs)
        : send_timeout_ms_(send_timeout_ms) {}

    void SetUp() override {
        ASSERT_EQ(property_set("vendor.mls.vnc.send_timeout_ms",
                               std::to_string(send_timeout_ms_).c_str()),
                  0);
        VncDisplayConfig config{};
        config.width = 800;
        config.height = 480;
        config.pixel_format = VDSRV_PIXEL_FORMAT_RGB565;  // RAW, 768000 bytes a frame
        server_ = std::make_unique<ServerSession>(&config);
        client_ = std::make_unique<RawClient>(server_->port(), kReceiveWindow);
        ASSERT_TRUE(client_->Handshake());
        ASSERT_TRUE(server_->OpenReturnedWithin(10000));
        ASSERT_EQ(server_->result(), VDSRV_OK);
        requests_ = std::thread([this] {
            for (int i = 0; i < 40; ++i) {
                client_->Write(UpdateRequest(false, 0, 0, 800, 480));
                std::this_thread::sleep_for(milliseconds(50));
            }
        });
        // Stalled once a write is stuck: the server's socket is full, and no byte has gone out
        // or been queued for longer than the client takes between two requests, while the
        // application is not making a frame. The stall counts from the last byte that moved.
        const int fd = server_->client_fd();
        int queued = -1;
        ASSERT_TRUE(platform::WaitUntil(
            [&] {
                const int now = QueuedToSend(fd);
                if (now != queued) {
                    queued = now;
                    stalled_since_ = Clock::now();
                    return false;
                }
                return now > 0 && !Writable(fd) && TheApp().in_fb_data == 0 && FramesAsked() > 0 &&
                       Clock::now() - stalled_since_ >= milliseconds(200);
            },
            std::chrono::seconds(20), milliseconds(50)))
            << "the server never filled the client's window";
    }

    void TearDown() override {
        if (requests_.joinable()) requests_.join();
        // Whatever still waits on the client ends with it.
        if (client_) client_->Close();
        server_.reset();
        property_set("vendor.mls.vnc.send_timeout_ms", "");
    }

    // Waits up to limit for the call; past it, the client closes (which ends the waits of the
    // code before this mend) so that the call returns and the test can fail with a message.
    template <typename T>
    bool ReturnsWithin(std::future<T>* call, milliseconds limit) {
        if (call->wait_for(limit) == std::future_status::ready) return true;
        requests_.join();
        client_->Close();
        EXPECT_EQ(call->wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return false;
    }

    const int send_timeout_ms_;
    platform::TempRoot root_;
    std::unique_ptr<ServerSession> server_;
    std::unique_ptr<RawClient> client_;
    std::thread requests_;
    Clock::time_point stalled_since_;
};

TEST_F(StalledClientTest, SessionEndsByItselfAndTheNextClientIsServed) {
    platform::log::LogCapture log;
    const bool ended = platform::WaitUntil(
        [] { return TheApp().ended != 0; },
        std::chrono::duration_cast<milliseconds>(stalled_since_ + milliseconds(kSendTimeoutMs) +
                                                 std::chrono::seconds(1) - Clock::now()));
    ASSERT_TRUE(ended) << "no session-ended callback within the send deadline and a second";
    EXPECT_TRUE(log.Contains("W VDSRV_SESSION: Client took no byte for 1000 ms"))
        << ::testing::PrintToString(log.Lines());
    requests_.join();
    auto closed = std::async(std::launch::async, [this] { server_->Close(); });
    ASSERT_TRUE(ReturnsWithin(&closed, milliseconds(1000)));

    // The application serves the next phone on a new session.
    property_set("vendor.mls.vnc.send_timeout_ms", "");
    ServerSession next;
    rfbClient* c = ConnectClient(next.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(next.result(), VDSRV_OK);
    EXPECT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    EXPECT_TRUE(FrameMatches(c, 0));
    Disconnect(c);
}

TEST_F(StalledClientTest, MicrophoneCallReturnsWithinTheSendDeadline) {
    VncHandle* h = server_->handle();
    const Clock::time_point called = Clock::now();
    auto sent = std::async(std::launch::async, [h] {
        uint8_t open = 0;
        return mls_vnc_set_microphone_open(h, 1, 0, &open);
    });
    // The deadline, and some room for a loaded machine to schedule the threads.
    ASSERT_TRUE(ReturnsWithin(&sent, milliseconds(kSendTimeoutMs + 500)))
        << "the call waited for the client";
    EXPECT_LT(Clock::now() - called, milliseconds(kSendTimeoutMs + 500));
    EXPECT_EQ(sent.get(), uint32_t(VDSRV_EXT_SEND_FAILED));
}

// The framebuffer thread stays blocked in its write far longer than these tests allow a call
// (with a deadline of a second, a close that took the send mutex before shutting the client's
// socket down would pass).
class StalledClientLongDeadlineTest : public StalledClientTest {
  protected:
    StalledClientLongDeadlineTest() : StalledClientTest(kLongSendTimeoutMs) {}
};

TEST_F(StalledClientLongDeadlineTest, CloseReturnsWithinASecond) {
    auto closed = std::async(std::launch::async, [this] { server_->Close(); });
    EXPECT_TRUE(ReturnsWithin(&closed, milliseconds(1000))) << "close waited for the client";
    EXPECT_EQ(TheApp().ended, 0);  // the application closed: no session-ended callback
}

// A host call that sends nothing, as a head unit makes on every application switch.
struct HostCall {
    const char* name;
    uint32_t (*call)(VncHandle*);
};

const HostCall kHostCalls[] = {
    {"ContextStore",
     [](VncHandle* h) {
         const ContextInfo record = {0x101, 0, 0, 800, 480, 0x10000, 0x20000, 0x80, 0x40};
         return vdsrv_rfb_context_info_set_str(h, &record, 1);
     }},
    {"ContextCopy",
     [](VncHandle* h) {
         ContextInfo records[VDSRV_MAX_CONTEXT_RECORDS];
         uint32_t count = 0;
         return vdsrv_rfb_context_info_get_str(h, records, &count);
     }},
    {"ServerKeyList",
     [](VncHandle* h) {
         const uint32_t keys[] = {0x30000001, 0x30000400};
         return mls_vnc_set_server_key_list(h, keys, 2);
     }},
};

void PrintTo(const HostCall& host, std::ostream* out) {
    *out << host.name;
}

class StalledClientHostCallTest : public StalledClientLongDeadlineTest,
                                  public ::testing::WithParamInterface<HostCall> {};

TEST_P(StalledClientHostCallTest, ReturnsAtOnce) {
    VncHandle* h = server_->handle();
    const HostCall& host = GetParam();
    // The call alone is timed, not the start of the thread that makes it.
    Clock::duration took{};
    auto call = std::async(std::launch::async, [h, &host, &took] {
        const Clock::time_point called = Clock::now();
        const uint32_t rc = host.call(h);
        took = Clock::now() - called;
        return rc;
    });
    ASSERT_TRUE(ReturnsWithin(&call, milliseconds(2000)))
        << host.name << " waited for the write to the client";
    EXPECT_EQ(call.get(), uint32_t(VDSRV_OK));
    EXPECT_LT(took, milliseconds(100)) << host.name;
    // Made behind the blocked write, which still holds the session.
    EXPECT_EQ(TheApp().ended, 0);
}

INSTANTIATE_TEST_SUITE_P(, StalledClientHostCallTest, ::testing::ValuesIn(kHostCalls),
                         [](const ::testing::TestParamInfo<HostCall>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vdsrv_test
