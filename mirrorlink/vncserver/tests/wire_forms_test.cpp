// Handshake texts, ServerInit and the server's messages, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "extension_payloads.h"
#include "handshake.h"
#include "writer.h"

namespace vdsrv {
namespace {

// Copies the bytes into a std::string so expectations can compare against text literals and print
// readable mismatches.
std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(HandshakeTest, VersionTextAndAcceptance) {
    EXPECT_EQ(Text(ProtocolVersion()), "RFB 003.008\n");
    // Besides the three usual versions, the table fixes that "013.008" is accepted while
    // "004.001", "003.005" and "003.889" are refused.
    struct Case {
        const char* version;
        bool accepted;
    } cases[] = {{"RFB 003.003\n", true}, {"RFB 003.007\n", true},  {"RFB 003.008\n", true},
                 {"RFB 013.008\n", true}, {"RFB 004.001\n", false}, {"RFB 003.005\n", false},
                 {"RFB 003.889\n", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ClientVersionAccepted(reinterpret_cast<const uint8_t*>(c.version)), c.accepted)
            << c.version;
    }
}

TEST(HandshakeTest, FailureTexts) {
    // RFB 3.8 layout: one zero byte for no security types, then the big-endian 32-bit length 15,
    // which is the length of "Invalid Version".
    EXPECT_EQ(InvalidVersionFailure(), (Bytes{0,   0,   0,   0,   15,  'I', 'n', 'v', 'a', 'l',
                                              'i', 'd', ' ', 'V', 'e', 'r', 's', 'i', 'o', 'n'}));
    Bytes refusal = SecurityTypeFailure();
    // A big-endian result of 1 (failed) followed by length 0x19 = 25, the length of the reason
    // text checked next.
    EXPECT_EQ(Bytes(refusal.begin(), refusal.begin() + 8), (Bytes{0, 0, 0, 1, 0, 0, 0, 0x19}));
    EXPECT_EQ(Text(Bytes(refusal.begin() + 8, refusal.end())), "Unsupported security type");
    // One security type offered: type 1, None in RFB.
    EXPECT_EQ(SecurityTypes(), (Bytes{1, 1}));
}

TEST(HandshakeTest, ServerInitForBothFormats) {
    Bytes rgb565 = ServerInit(800, 480, ServerPixelFormat(VDSRV_PIXEL_FORMAT_RGB565));
    // 38 = 4 size bytes + 16 pixel-format bytes + 4 name-length bytes + the 14-byte name.
    ASSERT_EQ(rgb565.size(), 38u);
    // 800 = 0x0320 and 480 = 0x01E0, then 16 bpp, depth 16, big-endian and true-colour flags,
    // maxima 31/63/31, shifts 11/5/0, three padding bytes and the name length 14.
    EXPECT_EQ(Bytes(rgb565.begin(), rgb565.begin() + 24),
              (Bytes{0x03, 0x20, 0x01, 0xE0, 16, 16, 1, 1, 0, 31, 0, 63,
                     0,    31,   11,   5,    0,  0,  0, 0, 0, 0,  0, 14}));
    EXPECT_EQ(Text(Bytes(rgb565.begin() + 24, rgb565.end())), "ZEV VNC Server");
    Bytes argb = ServerInit(800, 480, ServerPixelFormat(VDSRV_PIXEL_FORMAT_32BPP));
    // From byte 4: 32 bpp, depth 32, both flags, maxima 255 as 16-bit values, shifts 16/8/0 and
    // the first padding byte.
    EXPECT_EQ(Bytes(argb.begin() + 4, argb.begin() + 17),
              (Bytes{32, 32, 1, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0}));
}

TEST(HandshakeTest, DisplayConfigurationIsSettled) {
    VncDisplayConfig portrait{};
    portrait.width = 480;
    portrait.height = 800;
    // A portrait 480x800 is returned as 800x480 with true.
    EXPECT_TRUE(SettleDisplayConfig(&portrait, true));
    EXPECT_EQ(portrait.width, 800u);
    EXPECT_EQ(portrait.height, 480u);
    EXPECT_EQ(portrait.pixel_format, 0u);  // a caller's record is taken as it is

    VncDisplayConfig empty{};
    // A zeroed record makes it return false and fill in 800x480, RGB565 and both flags set to 1.
    EXPECT_FALSE(SettleDisplayConfig(&empty, false));
    EXPECT_EQ(empty.width, 800u);
    EXPECT_EQ(empty.height, 480u);
    EXPECT_EQ(empty.pixel_format, VDSRV_PIXEL_FORMAT_RGB565);
    EXPECT_EQ(empty.incremental, 1);
    EXPECT_EQ(empty.rle, 1);
    EXPECT_TRUE(PixelFormatSupported(1));
    EXPECT_TRUE(PixelFormatSupported(0x10000));
    EXPECT_FALSE(PixelFormatSupported(0x10008));
    EXPECT_FALSE(PixelFormatSupported(0));
}

TEST(WriterTest, UpdateRectangles) {
    // Message type 0, padding, one rectangle at 0,0 sized 0x0500 = 1280 by 0x02D0 = 720, encoding
    // 0xFFFFFF21 = -223 (kDesktopSize).
    EXPECT_EQ(DesktopSizeUpdate(1280, 720),
              (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0x05, 0x00, 0x02, 0xD0, 0xFF, 0xFF, 0xFF, 0x21}));
    Bytes h264;
    // Expected: the 16-bit position and size, the encoding spelled "H264" (kH264), then 1000 =
    // 0x03E8 and 2 as big-endian 32-bit values, and 800 and 480 again as 32-bit values, 28 bytes
    // in all.
    PutH264Header(&h264, 0, 0, 800, 480, 1000, 2);
    EXPECT_EQ(h264,
              (Bytes{0,    0,    0, 0, 0x03, 0x20, 0x01, 0xE0, 'H',  '2',  '6', '4', 0,    0,
                     0x03, 0xE8, 0, 0, 0,    2,    0,    0,    0x03, 0x20, 0,   0,   0x01, 0xE0}));
    Bytes context;
    // The header takes 1, 2, 3, 4 from the arguments; the record's leading 9s never appear. The
    // encoding 0xFFFFFDF4 is -524 (kContextInfo).
    PutContextRectangle(&context, 1, 2, 3, 4, {9, 9, 9, 9, {}, 0x11223344, 0x55, 0x66, 7, 8, 0});
    EXPECT_EQ(context,
              (Bytes{0, 1,    0, 2,    0, 3, 0, 4, 0xFF, 0xFF, 0xFD, 0xF4, 0x11, 0x22, 0x33, 0x44,
                     0, 0x55, 0, 0x66, 0, 0, 0, 7, 0,    0,    0,    8,    0,    0,    0,    0}));
}

TEST(WriterTest, ExtensionMessages) {
    const uint8_t caps[4] = {0, 1, 1, 0};
    // Extension messages start with 0x80, a type byte and a 16-bit payload length, here 4.
    EXPECT_EQ(KeyEventListingMessage(caps, false, nullptr, 0),
              (Bytes{0x80, 0x07, 0x00, 0x04, 0x06, 0x00, 0x02, 0x01}));
    const uint32_t keys[] = {0x30000001, 0x30000400};
    // Two keys add 8 bytes (length 0x0C = 12), the second payload byte becomes the count 2, and
    // each key follows big-endian.
    EXPECT_EQ(KeyEventListingMessage(caps, false, keys, 2),
              (Bytes{0x80, 0x07, 0x00, 0x0C, 0x06, 0x02, 0x02, 0x01, 0x30, 0x00, 0x00, 0x01, 0x30,
                     0x00, 0x04, 0x00}));
    // With true, the last two payload bytes become 0.
    EXPECT_EQ(KeyEventListingMessage(caps, true, nullptr, 0),
              (Bytes{0x80, 0x07, 0x00, 0x04, 0x06, 0x00, 0x00, 0x00}));
    const uint8_t key[4] = {0x30, 0x00, 0x02, 0x05};
    EXPECT_EQ(EventMappingMessage(key, 0x30000210),
              (Bytes{0x80, 0x05, 0x00, 0x08, 0x30, 0x00, 0x02, 0x05, 0x30, 0x00, 0x02, 0x10}));
    Bytes events = ServerEventConfiguration();
    // The length field 0x1C = 28 counts the bytes after the 4-byte header.
    ASSERT_EQ(events.size(), 32u);
    EXPECT_EQ(Bytes(events.begin(), events.begin() + 4), (Bytes{0x80, 0x03, 0x00, 0x1C}));
    EXPECT_EQ(Text(Bytes(events.begin() + 4, events.begin() + 12)), "enINenIN");
    EXPECT_EQ(Bytes(events.begin() + 28, events.end()), (Bytes{0xFF, 0x02, 0x0F, 0x03}));
    EXPECT_EQ(ServerDisplayConfiguration(),
              (Bytes{0x80, 0x01, 0x00, 0x0C, 0x01, 0x02, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x01, 0x00,
                     0x01, 0x00, 0x01}));
    EXPECT_EQ(ByeBye(), (Bytes{0x80, 0x00, 0x00, 0x00}));
    // The status word goes out big-endian as a 4-byte payload of type 0x0B.
    EXPECT_EQ(DeviceStatusMessage(0x0C000E00),
              (Bytes{0x80, 0x0B, 0x00, 0x04, 0x0C, 0x00, 0x0E, 0x00}));
}

TEST(ExtensionPayloadTest, DeviceStatusWordBothWays) {
    // Fields not listed here are not checked; the point is that the word survives a round trip.
    DeviceStatus s = SplitDeviceStatus(0x0C000E00);
    EXPECT_EQ(s.rotation, 4);
    EXPECT_EQ(s.orientation, 1);
    EXPECT_EQ(s.voice_input, 2);
    EXPECT_EQ(s.microphone, 3);
    EXPECT_EQ(DeviceStatusWord(s), 0x0C000E00u);
    // Every field set, so the packed word 0x1F030BBB pins the position of each field.
    DeviceStatus all{3, 0, 2, 3, 2, 3, 2, 3, 7, 3};
    EXPECT_EQ(SplitDeviceStatus(DeviceStatusWord(all)).drive_mode, 3);
    EXPECT_EQ(DeviceStatusWord(all), 0x1F030BBBu);
}

TEST(ExtensionPayloadTest, TouchEventsAreLimitedToThePayload) {
    // The cases fit one count byte followed by 6 bytes per event: 1 + 18 holds three, 1 + 12 only
    // two of the 255 claimed, 1 + 11 one whole event, and an empty payload none.
    EXPECT_EQ(TouchEventsHeld(3, 1 + 18), 3u);
    EXPECT_EQ(TouchEventsHeld(255, 1 + 12), 2u);
    EXPECT_EQ(TouchEventsHeld(2, 1 + 11), 1u);
    EXPECT_EQ(TouchEventsHeld(5, 0), 0u);
}

}  // namespace
}  // namespace vdsrv
