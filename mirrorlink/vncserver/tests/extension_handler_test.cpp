// The exported extension handler called as its contract has it: by a thread that holds the
// send mutex and has read the type byte 128 itself. The session is opened but not started,
// so its client-message thread reads nothing and the bytes of a real client (libvncclient)
// reach the handler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "handle.h"
#include "support/test_server.h"

namespace vdsrv_test {
namespace {

bool Skip(VncHandle* h, size_t n) {
    std::vector<uint8_t> bytes(n);
    return n == 0 || vdsrv_recieve_data_from_client(h, bytes.data(), int32_t(n)) == int32_t(n);
}

// Reads what libvncclient sends by itself after the handshakes (SetPixelFormat,
// SetEncodings, then its first FramebufferUpdateRequest), so that the next byte is the
// test's.
bool SkipClientOpening(VncHandle* h) {
    for (;;) {
        uint8_t type = 0;
        if (vdsrv_recieve_data_from_client(h, &type, 1) != 1) return false;
        switch (type) {
            case 0:  // SetPixelFormat
                if (!Skip(h, 19)) return false;
                break;
            case 2: {  // SetEncodings: padding, count, the encodings
                uint8_t head[3];
                if (vdsrv_recieve_data_from_client(h, head, 3) != 3) return false;
                if (!Skip(h, 4u * (uint32_t(head[1]) << 8 | head[2]))) return false;
                break;
            }
            case 3:  // FramebufferUpdateRequest
                return Skip(h, 9);
            default:
                return false;
        }
    }
}

// A session opened but not started, with the client's opening read: the next byte the
// client sends is the test's.
VncHandle* OpenQuietSession(ServerSession* server, rfbClient** client) {
    *client = ConnectClient(server->port());
    if (!*client || server->result() != VDSRV_OK) return nullptr;
    VncHandle* h = server->handle();
    return SkipClientOpening(h) ? h : nullptr;
}

// The caller's thread: takes the send mutex, reads the type byte and runs the handler on a
// ByeBye; opens returned, then keeps the mutex until release opens.
std::thread HandlerCaller(VncHandle* h, std::shared_ptr<Latch> returned,
                          std::shared_ptr<std::atomic<uint32_t>> handled,
                          std::shared_ptr<Latch> release) {
    return std::thread([h, returned, handled, release] {
        vdsrv::SendLock lock(h);
        uint8_t type = 0;
        if (vdsrv_recieve_data_from_client(h, &type, 1) == 1 && type == 128)
            *handled = mls_extension_msg_handler(h);
        returned->Open();
        release->Wait(30000);
    });
}

// The application answers the end of the session by sending (mls_vnc_set_microphone_open
// takes the send mutex): under the caller's hold that would never return. The handler takes
// the mutex back before it returns: a sender then waits until the caller lets it go.
TEST(ExtensionHandlerTest, ByeByeRunsTheSessionEndedCallbackWithoutTheCallersSendMutex) {
    ServerSession server(nullptr, false);
    rfbClient* c = nullptr;
    VncHandle* h = OpenQuietSession(&server, &c);
    ASSERT_NE(h, nullptr);

    auto sent_in_callback = std::make_shared<std::atomic<uint32_t>>(~0u);
    {
        std::lock_guard<std::mutex> g(TheApp().lock);
        TheApp().in_ended_callback = [h, sent_in_callback] {
            uint8_t microphone_open = 0;
            *sent_in_callback = mls_vnc_set_microphone_open(h, 1, 0, &microphone_open);
        };
    }
    SendExtension(c, 0, {});

    // Shared with the caller thread, which outlives the test when it never returns.
    auto returned = std::make_shared<Latch>();
    auto handled = std::make_shared<std::atomic<uint32_t>>(0);
    auto release = std::make_shared<Latch>();
    std::thread caller = HandlerCaller(h, returned, handled, release);
    if (!returned->Wait(30000)) {
        // The caller is stuck with the send mutex held: nothing can close the handle.
        caller.detach();
        TheApp().handle = nullptr;
        Disconnect(c);
        FAIL() << "mls_extension_msg_handler did not return from a ByeBye";
    }
    auto later = std::async(std::launch::async, [h] {
        uint8_t microphone_open = 0;
        return mls_vnc_set_microphone_open(h, 0, 0, &microphone_open);
    });
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "sent while the handler's caller held the send mutex";
    release->Open();
    caller.join();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(later.get(), uint32_t(VDSRV_OK));
    EXPECT_EQ(*handled, 1u);
    EXPECT_EQ(TheApp().ended, 1);
    EXPECT_EQ(*sent_in_callback, uint32_t(VDSRV_OK));
    // The reply to the ByeBye, the device status the application sent from its callback
    // (voice input off, microphone on), then the one sent after the caller let go (both off).
    EXPECT_TRUE(Pump(c, [&] { return Log(c).extension_messages.size() >= 3; }));
    EXPECT_EQ(Log(c).extension_messages, (std::vector<std::vector<uint8_t>>{
                                             {0x80, 0x00, 0x00, 0x00},
                                             {0x80, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x0E, 0x00},
                                             {0x80, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x0A, 0x00}}));
    Disconnect(c);
}

// Another application thread closes the session while the handler's caller is in the
// session-ended callback, its hold on the send mutex let go. The close must wait until the
// caller has taken the mutex back and let it go: freed before, the handle would be locked
// after it was gone.
TEST(ExtensionHandlerTest, CloseDuringTheByeByeCallbackWaitsForTheCaller) {
    ServerSession server(nullptr, false);
    rfbClient* c = nullptr;
    VncHandle* h = OpenQuietSession(&server, &c);
    ASSERT_NE(h, nullptr);
    auto close_returned = std::make_shared<Latch>();
    auto caller_done = std::make_shared<std::atomic<bool>>(false);
    auto done_at_close = std::make_shared<std::atomic<bool>>(false);
    std::thread closer;
    {
        std::lock_guard<std::mutex> g(TheApp().lock);
        TheApp().in_ended_callback = [h, &closer, close_returned, caller_done, done_at_close] {
            closer = std::thread([h, close_returned, caller_done, done_at_close] {
                vdsrv_close_session(h, 0);
                *done_at_close = caller_done->load();
                close_returned->Open();
            });
            // Long enough for a close that does not wait to free the handle under the caller.
            close_returned->Wait(1000);
        };
    }
    TheApp().handle = nullptr;  // the closer closes it
    SendExtension(c, 0, {});
    auto returned = std::make_shared<Latch>();
    auto handled = std::make_shared<std::atomic<uint32_t>>(0);
    std::thread caller([h, returned, handled, caller_done] {
        {
            vdsrv::SendLock lock(h);
            uint8_t type = 0;
            if (vdsrv_recieve_data_from_client(h, &type, 1) == 1 && type == 128)
                *handled = mls_extension_msg_handler(h);
            *caller_done = true;  // the caller's last touch of the handle: the unlock
        }
        returned->Open();
    });
    ASSERT_TRUE(returned->Wait(30000)) << "the handler's caller did not return";
    caller.join();
    ASSERT_TRUE(close_returned->Wait(30000)) << "the close did not return";
    closer.join();
    EXPECT_EQ(*handled, 1u);
    EXPECT_TRUE(*done_at_close) << "the close returned while the caller still held the handle";
    {
        std::lock_guard<std::mutex> g(TheApp().lock);
        TheApp().in_ended_callback = nullptr;
    }
    Disconnect(c);
}

}  // namespace
}  // namespace vdsrv_test
