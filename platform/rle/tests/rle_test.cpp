#include "rle/rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

namespace {

struct Context {
    RleContext* ptr = rle_init();
    ~Context() { rle_destroy(ptr); }
};

std::vector<uint8_t> Bytes(const RleRectangle& r) {
    return {*r.data, *r.data + r.size};
}

TEST(RleTest, EncodesTheDocumentedExampleExactly) {
    // One row of five 16-bit pixels A A A B C.
    const uint8_t frame[] = {0xA1, 0xA2, 0xA1, 0xA2, 0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2};
    Context c;
    ASSERT_EQ(rle_encode_frame_buffer(c.ptr, frame, nullptr, 1, 5, 0, 0, 1, 5, 16, 1, 0, -525), 0);
    ASSERT_EQ(c.ptr->count, 1);
    const RleRectangle& r = *c.ptr->rectangles[0];
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.width, 5u);
    EXPECT_EQ(r.height, 1u);
    EXPECT_EQ(r.encoding, -525);
    EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x82, 0xA1, 0xA2, 0x01, 0xB1, 0xB2, 0xC1, 0xC2}));
}

// A frame of width x height at bpp bits, changed in a few places inside the region (x, y,
// w x h), encoded with changed-only 1 and decoded over the previous frame: the result equals
// the current frame, and every rectangle lies inside the region.
struct RoundTripCase {
    const char* name;
    uint32_t width, height, bpp;
    int changes;
    uint32_t x, y, w, h;  // the region encoded
};

// What ctest lists beside the case's name.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " at " << c.bpp << " bits, region (" << c.x << ", " << c.y
         << ") " << c.w << "x" << c.h << ", " << c.changes << " changes";
}

class RleRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RleRoundTrip, ChangedRectanglesDecodeOntoThePreviousFrameToTheCurrentOne) {
    const RoundTripCase& p = GetParam();
    const uint32_t B = p.bpp / 8;
    std::mt19937 rng(p.width * 31 + p.height);
    std::vector<uint8_t> previous(size_t(p.width) * p.height * B);
    for (size_t i = 0; i < previous.size(); ++i) {
        previous[i] = uint8_t((i / (B * 7)) & 0xff);
    }
    std::vector<uint8_t> current = previous;
    // Each change is a row piece of up to 20 pixels inside the region.
    for (int k = 0; k < p.changes; ++k) {
        const uint32_t row = p.y + rng() % p.h, column = p.x + rng() % p.w;
        const uint32_t length = std::min<uint32_t>(20, p.x + p.w - column);
        uint8_t* at = current.data() + (size_t(row) * p.width + column) * B;
        for (size_t j = 0; j < size_t(length) * B; ++j) at[j] = uint8_t(~at[j] ^ rng());
    }
    Context c;
    ASSERT_EQ(rle_encode_frame_buffer(c.ptr, current.data(), previous.data(), p.height, p.width,
                                      p.x, p.y, p.h, p.w, p.bpp, 0, 1, -525),
              0);
    if (p.changes == 0) {
        EXPECT_EQ(c.ptr->count, 0);
    }
    std::vector<uint8_t> decoded = previous;
    for (int i = 0; i < c.ptr->count; ++i) {
        const RleRectangle& r = *c.ptr->rectangles[i];
        ASSERT_GE(r.x, p.x);
        ASSERT_GE(r.y, p.y);
        ASSERT_LE(r.x + r.width, p.x + p.w);
        ASSERT_LE(r.y + r.height, p.y + p.h);
        size_t used = 0;
        uint8_t* at = decoded.data() + (size_t(r.y) * p.width + r.x) * B;
        ASSERT_EQ(
            rle_decode_rectangle(*r.data, r.size, r.width, r.height, B, at, p.width * B, &used), 0);
        EXPECT_EQ(used, r.size);  // the encoding ends exactly where the rectangle does
    }
    EXPECT_EQ(decoded, current);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RleRoundTrip,
    ::testing::Values(RoundTripCase{"Whole800x480Rgb565", 800, 480, 16, 5, 0, 0, 800, 480},
                      RoundTripCase{"Whole800x480Rgb32", 800, 480, 32, 3, 0, 0, 800, 480},
                      RoundTripCase{"WholeOdd33x17Rgb565", 33, 17, 16, 2, 0, 0, 33, 17},
                      RoundTripCase{"Whole64x40Bytes", 64, 40, 8, 4, 0, 0, 64, 40},
                      RoundTripCase{"Whole64x40Rgb32Unchanged", 64, 40, 32, 0, 0, 0, 64, 40},
                      // Away from the origin, crossing band edges: offsets must be kept.
                      RoundTripCase{"Region10x5In64x40Rgb565", 64, 40, 16, 6, 10, 5, 40, 30},
                      RoundTripCase{"Region10x5In64x40Rgb32", 64, 40, 32, 3, 10, 5, 23, 20}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

TEST(RleTest, UnchangedOnlyFalseGivesOneRectangleOfTheRegionEvenWithoutChange) {
    std::vector<uint8_t> frame(20 * 10 * 2, 7);
    Context c;
    ASSERT_EQ(rle_encode_frame_buffer(c.ptr, frame.data(), frame.data(), 10, 20, 2, 3, 5, 6, 16, 0,
                                      0, -525),
              0);
    ASSERT_EQ(c.ptr->count, 1);
    const RleRectangle& r = *c.ptr->rectangles[0];
    EXPECT_EQ((std::vector<uint32_t>{r.x, r.y, r.width, r.height}),
              (std::vector<uint32_t>{2, 3, 6, 5}));
    // 30 equal pixels: one repeat of 30.
    EXPECT_EQ(Bytes(r), (std::vector<uint8_t>{0x80 | 29, 7, 7}));
}

TEST(RleTest, DecoderTellsShortInputAndRefusesBadArguments) {
    uint8_t out[8];
    size_t used;
    const uint8_t literal_cut[] = {0x03, 1, 2, 3};  // four pixels announced, three given
    EXPECT_EQ(rle_decode_rectangle(literal_cut, sizeof literal_cut, 4, 1, 1, out, 8, &used), -1);
    EXPECT_EQ(rle_decode_rectangle(literal_cut, 0, 4, 1, 1, out, 8, &used), -1);
    EXPECT_EQ(rle_decode_rectangle(literal_cut, 4, 4, 1, 3, out, 12, &used), -2);
    EXPECT_EQ(rle_decode_rectangle(literal_cut, 4, 4, 1, 1, out, 2, &used), -2);
    // A repeat longer than the rectangle fills it and stops there.
    const uint8_t long_repeat[] = {0xFF, 9};
    ASSERT_EQ(rle_decode_rectangle(long_repeat, 2, 2, 2, 1, out, 2, &used), 0);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(out[3], 9);
}

TEST(RleTest, EncoderRefusesBadArguments) {
    uint8_t frame[64] = {};
    Context c;
    EXPECT_EQ(rle_encode_frame_buffer(nullptr, frame, frame, 4, 4, 0, 0, 4, 4, 16, 0, 0, 0), -1);
    EXPECT_EQ(rle_encode_frame_buffer(c.ptr, frame, nullptr, 4, 4, 0, 0, 4, 4, 16, 0, 1, 0), -1);
    EXPECT_EQ(rle_encode_frame_buffer(c.ptr, frame, frame, 4, 4, 0, 0, 4, 4, 24, 0, 0, 0), -1);
    EXPECT_EQ(rle_encode_frame_buffer(c.ptr, frame, frame, 4, 4, 1, 0, 4, 4, 16, 0, 0, 0), -1);
}

}  // namespace
