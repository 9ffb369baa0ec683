// Sessions served to a real RFB client (libvncclient) on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <cutils/properties.h>
#include <log/log_capture.h>
#include <platform/temp_root.h>
#include <platform/wait_until.h>

#include "support/raw_client.h"
#include "support/test_server.h"

namespace vdsrv_test {
namespace {

ClientOptions OfferingOurEncodings() {
    ClientOptions o;
    o.extension_encodings = {kRle, kContextInfo, kH264};
    return o;
}

TEST(SessionTest, ClientReadsServerInitAndAFullFrameInRaw) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    EXPECT_EQ(c->width, 800);
    EXPECT_EQ(c->height, 480);
    EXPECT_EQ(c->si.format.bitsPerPixel, 16);
    EXPECT_EQ(c->si.format.depth, 16);
    EXPECT_EQ(c->si.format.redShift, 11);
    EXPECT_STREQ(c->desktopName, "ZEV VNC Server");
    // Every update is sent at once, not held back for the client's delayed acknowledgement.
    int no_delay = 0;
    socklen_t n = sizeof no_delay;
    ASSERT_EQ(getsockopt(server.client_fd(), IPPROTO_TCP, TCP_NODELAY, &no_delay, &n), 0);
    EXPECT_EQ(no_delay, 1);
    // libvncclient asked for the whole frame (not incremental) at its own 32 bits.
    ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    EXPECT_TRUE(FrameMatches(c, 0));
    Disconnect(c);
}

// Clients that hold the only session without finishing their handshakes.
struct StallingClient {
    const char* name;
    void (*stall)(RawClient* c);
};
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
const StallingClient kStallingClients[] = {
    {"silent", [](RawClient*) {}},
    // Every byte well inside the deadline, the whole version well after it.
    {"dripping",
     [](RawClient* c) {
         for (char byte : std::string("RFB 003.008\n")) {
             c->Write(std::string(1, byte));
             SleepMs(150);
         }
     }},
    // Each step well inside the deadline after the one before, the last well after the
    // deadline: the version at 250 ms, the security type at 500 ms, ClientInit at 750 ms.
    {"stepping",
     [](RawClient* c) {
         SleepMs(250);
         c->Write("RFB 003.008\n");
         c->Read(2);  // the security types
         SleepMs(250);
         c->Write(std::string("\x01", 1));
         SleepMs(250);
         c->Write(std::string("\x01", 1));
     }},
};

// After a client that missed its handshake deadline: the open goes on to accept the next
// client (with the default deadline, so that a loaded machine cannot make it miss the short
// one as well), which gets a whole frame.
void ExpectNextClientServed(ServerSession* server) {
    // Had the late client ended the open, the next one would wait for an accept that never
    // comes.
    ASSERT_FALSE(server->OpenReturnedWithin(200))
        << "the late client ended the open with " << server->result();
    ASSERT_EQ(property_set("vendor.mls.vnc.handshake_timeout_ms", ""), 0);
    rfbClient* c = ConnectClient(server->port());
    ASSERT_NE(c, nullptr) << "the next client was not served";
    ASSERT_TRUE(server->OpenReturnedWithin(10000));
    ASSERT_EQ(server->result(), VDSRV_OK);
    EXPECT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    EXPECT_TRUE(FrameMatches(c, 0));
    Disconnect(c);
}

TEST(SessionTest, ClientStallingItsHandshakesIsClosedAtTheDeadlineAndTheNextOneServed) {
    platform::TempRoot root;
    for (const StallingClient& k : kStallingClients) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(property_set("vendor.mls.vnc.handshake_timeout_ms", "400"), 0);
        platform::log::LogCapture log;
        ServerSession server;
        {
            RawClient stalled(server.port());
            ASSERT_EQ(stalled.Read(12), "RFB 003.008\n");  // accepted: its deadline runs
            k.stall(&stalled);
            // Neither a SecurityResult nor ServerInit: the end of the stream.
            EXPECT_TRUE(stalled.ClosedWithoutAnotherByte());
        }
        ExpectNextClientServed(&server);
        EXPECT_TRUE(
            log.Contains("W VDSRV_SESSION: Client missed the handshake deadline of 400 ms: closed"))
            << ::testing::PrintToString(log.Lines());
    }
}

TEST(SessionTest, HandshakeDeadlineRunsFromTheAcceptThroughASlowConnectedCallback) {
    platform::TempRoot root;
    ASSERT_EQ(property_set("vendor.mls.vnc.handshake_timeout_ms", "400"), 0);
    ServerSession server;
    TheApp().connected_delay_ms = 600;
    {
        RawClient client(server.port());
        // The version comes once the callback has returned, past the deadline: answered at
        // once, the client is late all the same.
        ASSERT_EQ(client.Read(12), "RFB 003.008\n");
        client.Write("RFB 003.008\n");
        EXPECT_TRUE(client.ClosedWithoutAnotherByte()) << "the security types came";
    }
    TheApp().connected_delay_ms = 0;
    ExpectNextClientServed(&server);
}

TEST(SessionTest, WrongVersionGetsTheFailureText) {
    ServerSession server;
    RawClient c(server.port());
    EXPECT_EQ(c.Read(12), "RFB 003.008\n");
    c.Write("RFB 004.001\n");
    EXPECT_EQ(c.Read(20), std::string("\0\0\0\0\x0F"
                                      "Invalid Version",
                                      20));
    EXPECT_EQ(server.result(), uint32_t(VDSRV_VERSION_HANDSHAKE_FAILED));
}

TEST(SessionTest, SecurityTypeTwoGetsTheFailureText) {
    ServerSession server;
    RawClient c(server.port());
    EXPECT_EQ(c.Read(12), "RFB 003.008\n");
    c.Write("RFB 003.008\n");
    EXPECT_EQ(c.Read(2), std::string("\x01\x01", 2));
    c.Write(std::string("\x02", 1));
    EXPECT_EQ(c.Read(33), std::string("\0\0\0\x01\0\0\0\x19Unsupported security type", 33));
    EXPECT_EQ(server.result(), uint32_t(VDSRV_SECURITY_HANDSHAKE_FAILED));
}

TEST(SessionTest, UnsupportedPixelFormatIsRefusedBeforeListening) {
    VncDisplayConfig config{};
    config.width = 800;
    config.height = 480;
    config.pixel_format = 8;
    VncHandle* h = nullptr;
    ASSERT_EQ(vdsrv_initialize_handler(&h), VDSRV_OK);
    int32_t fd = 0;
    EXPECT_EQ(vdsrv_open_session(FreePort(), "127.0.0.1", &fd, nullptr, h, &config),
              uint32_t(VDSRV_UNSUPPORTED_PIXEL_FORMAT));
    EXPECT_EQ(vdsrv_close_session(h, 0), VDSRV_OK);
}

TEST(SessionTest, MappedKeyReachesTheApplicationAsMapped) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    SendExtension(c, 6, {0x30, 0x00, 0x02, 0x05, 0x30, 0x00, 0x02, 0x10});
    ASSERT_TRUE(Pump(c, [&] { return !Log(c).extension_messages.empty(); }));
    EXPECT_EQ(Log(c).extension_messages[0],
              (std::vector<uint8_t>{0x80, 0x05, 0x00, 0x08, 0x30, 0x00, 0x02, 0x05, 0x30, 0x00,
                                    0x02, 0x10}));
    SendKeyEvent(c, 0x30000205, TRUE);
    SendKeyEvent(c, 0xFF0E, TRUE);      // not a hard key: dropped
    SendKeyEvent(c, 0x30000040, TRUE);  // no row: dropped
    SendKeyEvent(c, 0xFF0D, TRUE);
    // The lock is held only to look: the session's callbacks take it to record the keys.
    auto keys = [] {
        std::lock_guard<std::mutex> g(TheApp().lock);
        return TheApp().keys;
    };
    platform::WaitUntil([&] { return keys().size() >= 2; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5));
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0x30000210, 0xFF0D}));
    Disconnect(c);
}

TEST(SessionTest, KeyEventListingIsAnswered) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    SendExtension(c, 8, {0, 0, 0, 1});
    ASSERT_TRUE(Pump(c, [&] { return !Log(c).extension_messages.empty(); }));
    EXPECT_EQ(Log(c).extension_messages[0],
              (std::vector<uint8_t>{0x80, 0x07, 0x00, 0x04, 0x06, 0x00, 0x02, 0x01}));
    const uint32_t keys[] = {0x30000001, 0x30000400};
    ASSERT_EQ(mls_vnc_set_server_key_list(server.handle(), keys, 2), VDSRV_OK);
    SendExtension(c, 8, {0, 0, 0, 1});
    ASSERT_TRUE(Pump(c, [&] { return Log(c).extension_messages.size() >= 2; }));
    EXPECT_EQ(Log(c).extension_messages[1],
              (std::vector<uint8_t>{0x80, 0x07, 0x00, 0x0C, 0x06, 0x02, 0x02, 0x01, 0x30, 0x00,
                                    0x00, 0x01, 0x30, 0x00, 0x04, 0x00}));
    Disconnect(c);
}

// The fewest payload bytes of each client extension message: one byte less is dropped.
struct ShortExtension {
    uint8_t type;
    size_t minimum;
};
const ShortExtension kShortExtensions[] = {
    {2, 22},   // client display configuration: would be answered with the event configuration
    {4, 28},   // client event configuration: extension callback 269
    {6, 8},    // event mapping request: would be answered with an event mapping
    {8, 4},    // key event listing request: would be answered with a listing
    {10, 4},   // virtual keyboard trigger request
    {12, 4},   // device status request: extension callbacks 263-266 and 5
    {16, 14},  // framebuffer blocking notification: extension callback 18
    {18, 6},   // audio blocking notification: extension callback 17
    {20, 1},   // touch event: extension callback 4 per event
    {22, 2},   // framebuffer alternative text request
};

TEST(SessionTest, ExtensionMessagesShorterThanTheirTypeAreReadAndDropped) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    // Were the short payload left unread, its bytes would be taken for client messages: a
    // KeyEvent reaching the application, or a message swallowing the valid one that follows.
    const std::vector<uint8_t> key_event = {4, 1, 0, 0, 0, 0, 0xFF, 0x0D};
    for (const ShortExtension& k : kShortExtensions) {
        SCOPED_TRACE(int(k.type));
        {
            std::lock_guard<std::mutex> g(TheApp().lock);
            TheApp().extension_events.clear();
            TheApp().keys.clear();
        }
        Log(c).extension_messages.clear();
        std::vector<uint8_t> payload(k.minimum - 1, 0);
        for (size_t i = 0; i < payload.size() && i < key_event.size(); ++i)
            payload[i] = key_event[i];
        SendExtension(c, k.type, payload);
        SendExtension(c, 8, {0, 0, 0, 1});  // a key event listing request, answered
        ASSERT_TRUE(Pump(c, [&] { return !Log(c).extension_messages.empty(); }));
        // Anything sent for the short message would have come before this answer.
        EXPECT_EQ(
            Log(c).extension_messages,
            (std::vector<std::vector<uint8_t>>{{0x80, 0x07, 0x00, 0x04, 0x06, 0x00, 0x02, 0x01}}));
        std::lock_guard<std::mutex> g(TheApp().lock);
        EXPECT_TRUE(TheApp().extension_events.empty());
        EXPECT_TRUE(TheApp().keys.empty());
    }
    Disconnect(c);
}

// What the host stored when the client connected, and what the client offered: records are
// not new to the updates after the first, whether they went out with it or the client never
// takes them (its whole-frame RLE update was all their change asked of it).
struct StoredAtConnect {
    const char* name;
    std::vector<ContextInfo> records;
    std::vector<int32_t> offered;
};
const std::vector<ContextInfo> kTwoRecords = {{0x101, 1, 2, 3, 4, 0x10000, 0x20000, 0x80, 0x40},
                                              {0x202, 5, 6, 7, 8, 0xF0000, 0x10001, 0x20, 0x10}};
const StoredAtConnect kStoredAtConnect[] = {
    {"no context records", {}, OfferingOurEncodings().extension_encodings},
    {"context records", kTwoRecords, OfferingOurEncodings().extension_encodings},
    {"context records, client without context information", kTwoRecords, {kRle}},
};

TEST(SessionTest, IncrementalChangeArrivesAsRleAndNoChangeSendsNothing) {
    for (const StoredAtConnect& k : kStoredAtConnect) {
        SCOPED_TRACE(k.name);
        ServerSession server;
        {
            std::lock_guard<std::mutex> g(TheApp().lock);
            TheApp().context_at_connect = k.records;
        }
        ClientOptions options;
        options.extension_encodings = k.offered;
        rfbClient* c = ConnectClient(server.port(), options);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(server.result(), VDSRV_OK);
        ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
        EXPECT_TRUE(FrameMatches(c, 0));
        // Unchanged: an incremental request gets no update.
        ResetLog(c);
        SendFramebufferUpdateRequest(c, 0, 0, c->width, c->height, TRUE);
        EXPECT_FALSE(Pump(
            c, [&] { return Log(c).updates_finished >= 1; }, 300))
            << Log(c).rectangle_encodings.size() << " rectangles came";
        {
            std::lock_guard<std::mutex> g(TheApp().lock);
            TheApp().generation = 1;
        }
        bool got = Pump(c, [&] { return Log(c).updates_finished >= 1; });
        ASSERT_TRUE(got) << Log(c).rectangle_encodings.size() << " rects, finished "
                         << Log(c).updates_finished;
        EXPECT_FALSE(Log(c).rectangle_encodings.empty());
        for (int32_t e : Log(c).rectangle_encodings) EXPECT_EQ(e, -525);
        EXPECT_TRUE(FrameMatches(c, 1));
        Disconnect(c);
    }
}

TEST(SessionTest, ASecondHsvlEncodingIsHarmless) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    const uint8_t hsvl[] = {2, 0, 0, 1, 0xFF, 0xFF, 0xFD, 0xE4};
    WriteToRFBServer(c, reinterpret_cast<const char*>(hsvl), sizeof hsvl);
    WriteToRFBServer(c, reinterpret_cast<const char*>(hsvl), sizeof hsvl);
    SendExtension(c, 8, {0, 0, 0, 1});  // still served afterwards
    ASSERT_TRUE(Pump(c, [&] { return !Log(c).extension_messages.empty(); }));
    Disconnect(c);
    server.Close();
}

TEST(SessionTest, CloseFromTheSessionEndedCallback) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    TheApp().close_in_ended_callback = true;
    Disconnect(c);
    platform::WaitUntil([] { return TheApp().ended != 0; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5));
    EXPECT_EQ(TheApp().ended, 1);
}

TEST(SessionTest, CloseAfterByeBye) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    SendExtension(c, 0, {});
    ASSERT_TRUE(Pump(c, [&] { return !Log(c).extension_messages.empty(); }));
    EXPECT_EQ(Log(c).extension_messages[0], (std::vector<uint8_t>{0x80, 0, 0, 0}));
    platform::WaitUntil([] { return TheApp().ended != 0; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5));
    EXPECT_EQ(TheApp().ended, 1);
    server.Close();
    Disconnect(c);
}

TEST(SessionTest, CloseWhileStreaming) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port(), OfferingOurEncodings());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    for (int i = 0; i < 3; ++i) SendFramebufferUpdateRequest(c, 0, 0, 800, 480, FALSE);
    server.Close(1);
    EXPECT_EQ(TheApp().ended, 0);  // the application closed: no session-ended callback
    Disconnect(c);
}

// Requests pile up in the queue while the framebuffer thread is held inside the
// application's callback; it then drains the queue while close runs. Close must return.
TEST(SessionTest, CloseWhileQueuedRequestsAreFlushedReturns) {
    constexpr size_t kRequests = 20;
    ServerSession server;
    Latch hold;
    TheApp().hold_fb_data = &hold;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    ASSERT_TRUE(TheApp().fb_entered.Wait());  // held in callback 131 for the first request
    StopAutomaticRequests(c);
    for (size_t i = 0; i < kRequests; ++i) RequestUpdate(c, 0, 0, 800, 480, false);
    // Each non-incremental request is put to the application (134) just before it is queued.
    auto queries = [] {
        std::lock_guard<std::mutex> g(TheApp().lock);
        size_t n = 0;
        for (uint32_t e : TheApp().events) n += e == VDSRV_EVENT_FULL_FRAME_QUERY;
        return n;
    };
    platform::WaitUntil([&] { return queries() >= 1 + kRequests; }, std::chrono::seconds(10));
    ASSERT_EQ(queries(), 1 + kRequests);
    auto closed = std::async(std::launch::async, [&] { server.Close(); });
    hold.Open();
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    closed.wait();
    TheApp().hold_fb_data = nullptr;
    Disconnect(c);
}

TEST(SessionTest, EightBitsPerPixelEndsTheSession) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    uint8_t pf[20] = {0, 0, 0, 0, 8, 8, 0, 1, 0, 7, 0, 7, 0, 3, 0, 3, 6};
    WriteToRFBServer(c, reinterpret_cast<const char*>(pf), sizeof pf);
    platform::WaitUntil([] { return TheApp().ended != 0; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5));
    EXPECT_EQ(TheApp().ended, 1);
    Disconnect(c);
}

}  // namespace
}  // namespace vdsrv_test
