// Framebuffer updates as a real RFB client (libvncclient) receives them: H.264 frames, the
// DesktopSize that comes first for a larger client display, context-information rectangles,
// and the area the application is asked to fill.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <tuple>
#include <vector>

#include "support/test_server.h"

namespace vdsrv_test {
namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t BigEndian16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

using Header = std::array<int32_t, 5>;  // encoding, x, y, width, height
Header HeaderOf(const ReceivedRect& r) {
    return {r.encoding, r.x, r.y, r.w, r.h};
}

std::vector<FbDataRequest> FbRequests() {
    std::lock_guard<std::mutex> g(TheApp().lock);
    return TheApp().fb_requests;
}

TEST(SessionUpdateTest, H264FramesCarryTheHeaderAndTheEncodersBytes) {
    ServerSession server;
    TheApp().h264 = true;
    ClientOptions options;
    options.extension_encodings = {kH264};
    rfbClient* c = ConnectClient(server.port(), options);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    StopAutomaticRequests(c);
    // libvncclient's own first request is not incremental; then one of each.
    ASSERT_TRUE(Pump(c, [&] { return Log(c).rects.size() >= 1; }));
    RequestUpdate(c, 0, 0, 800, 480, true);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).rects.size() >= 2; }));
    RequestUpdate(c, 0, 0, 800, 480, false);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).rects.size() >= 3; }));

    const uint32_t expected_flags[] = {2, 0, 2};  // 2: not an incremental stream
    std::lock_guard<std::mutex> g(TheApp().lock);
    ASSERT_EQ(TheApp().encoded.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ReceivedRect& r = Log(c).rects[i];
        const EncodedFrame& frame = TheApp().encoded[i];
        EXPECT_EQ(HeaderOf(r), (Header{kH264, 0, 0, 800, 480}));
        ASSERT_GE(r.body.size(), 16u);
        EXPECT_EQ(BigEndian32(&r.body[0]), frame.bytes.size());  // frame length
        EXPECT_EQ(BigEndian32(&r.body[4]), expected_flags[i]);
        EXPECT_EQ(BigEndian32(&r.body[8]), 800u);
        EXPECT_EQ(BigEndian32(&r.body[12]), 480u);
        EXPECT_EQ(std::vector<uint8_t>(r.body.begin() + 16, r.body.end()), frame.bytes);
        // The encoder was given what the application handed out for the frame.
        EXPECT_EQ(frame.input_fd, TheApp().pixels_fd);
        EXPECT_NE(frame.input, nullptr);
        EXPECT_EQ(frame.input_size, 800 * 480 * 4);
    }
    // The encoder opened once, and an IDR frame was asked before each non-incremental frame.
    std::vector<uint32_t> h264;
    for (uint32_t e : TheApp().events) {
        if (e == VDSRV_EVENT_H264_OPEN || e == VDSRV_EVENT_H264_IDR || e == VDSRV_EVENT_H264_ENCODE)
            h264.push_back(e);
    }
    EXPECT_EQ(h264, (std::vector<uint32_t>{VDSRV_EVENT_H264_OPEN, VDSRV_EVENT_H264_IDR,
                                           VDSRV_EVENT_H264_ENCODE, VDSRV_EVENT_H264_ENCODE,
                                           VDSRV_EVENT_H264_IDR, VDSRV_EVENT_H264_ENCODE}));
    Disconnect(c);
}

TEST(SessionUpdateTest, ALargerClientDisplayGetsDesktopSizeBeforeAnyPixels) {
    ServerSession server;  // 800 x 480
    ClientOptions options;
    options.display_width = 1280;
    options.display_height = 720;
    rfbClient* c = ConnectClient(server.port(), options);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    auto has_pixels = [&] {
        for (const ReceivedRect& r : Log(c).rects) {
            if (r.encoding == rfbEncodingRaw) return true;
        }
        return false;
    };
    ASSERT_TRUE(Pump(c, has_pixels));
    const ReceivedRect& first = Log(c).rects.front();
    EXPECT_EQ(first.encoding, kDesktopSize);
    EXPECT_EQ(first.w, 1280);
    EXPECT_EQ(first.h, 720);
    ASSERT_GE(Log(c).rects.size(), 2u);
    const ReceivedRect& pixels = Log(c).rects[1];
    EXPECT_EQ(pixels.encoding, rfbEncodingRaw);
    EXPECT_EQ(pixels.w, 1280);
    EXPECT_EQ(pixels.h, 720);
    EXPECT_EQ(c->width, 1280);
    EXPECT_EQ(c->height, 720);
    EXPECT_TRUE(FrameMatches(c, 0));
    // The application was never asked for the 800 x 480 it started with: the DesktopSize
    // resized the frame buffers, so nothing was cut.
    for (const FbDataRequest& r : FbRequests()) {
        EXPECT_EQ(r.width, 1280u);
        EXPECT_EQ(r.height, 720u);
    }
    // The client's display configuration was answered with the server's event configuration.
    ASSERT_FALSE(Log(c).extension_messages.empty());
    EXPECT_EQ(Log(c).extension_messages[0][1], 3);
    Disconnect(c);
}

// The 32-byte record of callback 517 (the store's layout, host order).
void PutForegroundRecord(uint8_t out[32], const ContextInfo& e) {
    memset(out, 0, 32);
    const uint16_t place[4] = {e.x, e.y, e.width, e.height};
    memcpy(out, place, 8);
    memcpy(out + 12, &e.app_id, 4);
    memcpy(out + 16, &e.app_trust_level, 2);
    memcpy(out + 18, &e.content_trust_level, 2);
    memcpy(out + 20, &e.app_category, 4);
    memcpy(out + 24, &e.content_category, 4);
}

void ExpectContextRectangle(const ReceivedRect& r, const ContextInfo& e) {
    // The request's area, whatever the record's own place.
    EXPECT_EQ(HeaderOf(r), (Header{kContextInfo, 0, 0, 800, 480}));
    ASSERT_EQ(r.body.size(), 20u);
    EXPECT_EQ(BigEndian32(&r.body[0]), e.app_id);
    EXPECT_EQ(BigEndian16(&r.body[4]), e.app_trust_level);
    EXPECT_EQ(BigEndian16(&r.body[6]), e.content_trust_level);
    EXPECT_EQ(BigEndian32(&r.body[8]), e.app_category);
    EXPECT_EQ(BigEndian32(&r.body[12]), e.content_category);
    EXPECT_EQ(BigEndian32(&r.body[16]), 0u);
}

TEST(SessionUpdateTest, ContextRectanglesGoOnlyToAClientThatOfferedThem) {
    const ContextInfo stored[] = {{0x101, 1, 2, 3, 4, 0x10000, 0x20000, 0x80, 0x40},
                                  {0x202, 5, 6, 7, 8, 0xF0000, 0x10001, 0x20, 0x10}};
    // The foreground application replaces record 0 before it goes out.
    const ContextInfo foreground = {0x303, 9, 9, 9, 9, 0x30000, 0x30001, 0x100, 0x7F};
    for (bool offers : {true, false}) {
        SCOPED_TRACE(offers ? "offers context information" : "does not offer it");
        ServerSession server;
        {
            std::lock_guard<std::mutex> g(TheApp().lock);
            TheApp().context_at_connect.assign(std::begin(stored), std::end(stored));
            TheApp().foreground_id = foreground.app_id;
            PutForegroundRecord(TheApp().foreground_record, foreground);
        }
        ClientOptions options;
        if (offers) options.extension_encodings = {kContextInfo};
        rfbClient* c = ConnectClient(server.port(), options);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(server.result(), VDSRV_OK);
        ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
        SendFramebufferUpdateRequest(c, 0, 0, 800, 480, FALSE);
        ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 3; }));
        const std::vector<ReceivedRect>& rects = Log(c).rects;
        if (offers) {
            // Every update: the considered records, then the pixels.
            ASSERT_GE(rects.size(), 3u);
            ExpectContextRectangle(rects[0], foreground);
            ExpectContextRectangle(rects[1], stored[1]);
            EXPECT_EQ(rects[2].encoding, rfbEncodingRaw);
            for (size_t i = 0; i + 2 < rects.size(); i += 3) {
                EXPECT_EQ(rects[i].encoding, kContextInfo);
                EXPECT_EQ(rects[i + 1].encoding, kContextInfo);
                EXPECT_EQ(rects[i + 2].encoding, rfbEncodingRaw);
            }
        } else {
            for (const ReceivedRect& r : rects) EXPECT_EQ(r.encoding, rfbEncodingRaw);
        }
        Disconnect(c);
    }
}

// The store as the host reads it back: the records' fields in the header's order.
using StoredRecord = std::tuple<uint32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t,
                                uint32_t, uint16_t, uint16_t>;
StoredRecord FieldsOf(const ContextInfo& e) {
    return {e.app_id,
            e.x,
            e.y,
            e.width,
            e.height,
            e.app_category,
            e.content_category,
            e.app_trust_level,
            e.content_trust_level};
}

TEST(SessionUpdateTest, RecordsStoredWhileAnUpdateRefreshesRecordZeroKeepTheirOwn) {
    const ContextInfo stored = {0x101, 1, 2, 3, 4, 0x10000, 0x20000, 0x80, 0x40};
    const ContextInfo foreground = {0x303, 9, 9, 9, 9, 0x30000, 0x30001, 0x100, 0x7F};
    // The host's newer word on the same application, stored while the first update asks for
    // the foreground application's record: other trust levels and categories.
    const ContextInfo newer = {0x303, 5, 6, 7, 8, 0x50000, 0x50001, 0x200, 0x11};
    ServerSession server;
    {
        std::lock_guard<std::mutex> g(TheApp().lock);
        TheApp().context_at_connect = {stored};
        TheApp().context_in_foreground_info = {newer};
        TheApp().foreground_id = foreground.app_id;
        PutForegroundRecord(TheApp().foreground_record, foreground);
    }
    ClientOptions options;
    options.extension_encodings = {kContextInfo};
    rfbClient* c = ConnectClient(server.port(), options);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    // The first update, and the one libvncclient's own incremental request gets.
    ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 2; }));
    const std::vector<ReceivedRect>& rects = Log(c).rects;
    ASSERT_GE(rects.size(), 4u);
    // The first went out with the record it started with, refreshed. The refresh is older than
    // the host's store, which keeps its own record 0 and goes out next.
    ExpectContextRectangle(rects[0], foreground);
    ExpectContextRectangle(rects[2], newer);
    EXPECT_EQ(rects[3].encoding, rfbEncodingRaw);
    ContextInfo read[VDSRV_MAX_CONTEXT_RECORDS];
    uint32_t count = 0;
    ASSERT_EQ(vdsrv_rfb_context_info_get_str(server.handle(), read, &count), VDSRV_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(FieldsOf(read[0]), FieldsOf(newer));
    Disconnect(c);
}

// Requests in this order, each after the previous one's answer; no client display is known,
// so the server keeps its 800 x 480 until a request outgrows the previous one on both sides.
struct CutCase {
    uint16_t x, y, w, h;      // as the client asks
    uint32_t ax, ay, aw, ah;  // what the application is asked to fill
};
const CutCase kCutCases[] = {
    {0, 0, 1000, 480, 0, 0, 800, 480},       // wider than the framebuffer
    {100, 40, 800, 480, 100, 40, 700, 440},  // reaching past the right and bottom edges
    {900, 500, 50, 50, 800, 480, 0, 0},      // outside altogether: an empty area at the corner
    {10, 20, 30, 40, 10, 20, 30, 40},        // inside: unchanged
};

TEST(SessionUpdateTest, RequestsAreCutToTheAnnouncedSizeUnlessADesktopSizeResized) {
    ServerSession server;
    rfbClient* c = ConnectClient(server.port());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(server.result(), VDSRV_OK);
    StopAutomaticRequests(c);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished >= 1; }));
    for (const CutCase& k : kCutCases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " " << k.w << "x" << k.h);
        const int before = Log(c).updates_finished;
        RequestUpdate(c, k.x, k.y, k.w, k.h, false);
        ASSERT_TRUE(Pump(c, [&] { return Log(c).updates_finished > before; }));
        const FbDataRequest asked = FbRequests().back();
        EXPECT_EQ(asked.x, k.ax);
        EXPECT_EQ(asked.y, k.ay);
        EXPECT_EQ(asked.width, k.aw);
        EXPECT_EQ(asked.height, k.ah);
        const ReceivedRect& got = Log(c).rects.back();
        EXPECT_EQ(got.encoding, rfbEncodingRaw);
        if (k.aw) {
            EXPECT_EQ(HeaderOf(got), (Header{rfbEncodingRaw, int32_t(k.ax), int32_t(k.ay),
                                             int32_t(k.aw), int32_t(k.ah)}));
        }
    }
    // Larger than the previous request on both sides: a DesktopSize resizes the frame buffers
    // first, and the same request then fills the new size uncut.
    const size_t asked_before = FbRequests().size();
    RequestUpdate(c, 0, 0, 1000, 600, false);
    ASSERT_TRUE(Pump(
        c, [&] { return !Log(c).rects.empty() && Log(c).rects.back().encoding == kDesktopSize; }));
    EXPECT_EQ(Log(c).rects.back().w, 1000);
    EXPECT_EQ(Log(c).rects.back().h, 600);
    EXPECT_EQ(FbRequests().size(), asked_before);  // no pixels were asked for the resize
    RequestUpdate(c, 0, 0, 1000, 600, false);
    ASSERT_TRUE(Pump(c, [&] { return Log(c).rects.back().encoding == rfbEncodingRaw; }));
    const FbDataRequest asked = FbRequests().back();
    EXPECT_EQ(asked.x, 0u);
    EXPECT_EQ(asked.y, 0u);
    EXPECT_EQ(asked.width, 1000u);
    EXPECT_EQ(asked.height, 600u);
    EXPECT_TRUE(FrameMatches(c, 0));
    Disconnect(c);
}

}  // namespace
}  // namespace vdsrv_test
