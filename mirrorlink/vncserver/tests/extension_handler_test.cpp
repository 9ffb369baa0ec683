// The exported extension handler called as its contract has it: by a thread that holds the
// send mutex and has read the type byte 128 itself. The session is opened but not started,
// so its client-message thread reads nothing and the bytes of a real client (libvncclient)
// reach the handler.
#include <gtest/gtest.h>

#include <atomic>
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

// The application answers the end of the session by sending (mls_vnc_set_microphone_open
// takes the send mutex): under the caller's hold that would never return.
TEST(ExtensionHandlerTest, ByeByeRunsTheSessionEndedCallbackWithoutTheCallersSendMutex) {
    ServerSession server(nullptr, false);
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    VncHandle* h = server.handle();
    ASSERT_TRUE(SkipClientOpening(h));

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
    std::thread caller([h, returned, handled] {
        vdsrv::SendLock lock(h);
        uint8_t type = 0;
        if (vdsrv_recieve_data_from_client(h, &type, 1) == 1 && type == 128)
            *handled = mls_extension_msg_handler(h);
        returned->Open();
    });
    if (!returned->Wait(30000)) {
        // The caller is stuck with the send mutex held: nothing can close the handle.
        caller.detach();
        TheApp().handle = nullptr;
        Disconnect(c);
        FAIL() << "mls_extension_msg_handler did not return from a ByeBye";
    }
    caller.join();
    EXPECT_EQ(*handled, 1u);
    EXPECT_EQ(TheApp().ended, 1);
    EXPECT_EQ(*sent_in_callback, uint32_t(VDSRV_OK));
    // The reply to the ByeBye, then the device status the application sent from its callback
    // (voice input off, microphone on).
    EXPECT_TRUE(Pump(c, [&] { return Log(c).extension_messages.size() >= 2; }));
    EXPECT_EQ(Log(c).extension_messages,
              (std::vector<std::vector<uint8_t>>{
                  {0x80, 0x00, 0x00, 0x00}, {0x80, 0x0B, 0x00, 0x04, 0x00, 0x00, 0x0E, 0x00}}));
    Disconnect(c);
}

}  // namespace
}  // namespace vdsrv_test
