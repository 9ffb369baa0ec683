// Worked examples of the RGB to YUV converters and of their contract.
#include <gtest/gtest.h>

#include <vector>

#include "image_buffer.h"
#include "mcv_color.h"

namespace {

using mcv_test::TestImage;

struct Colour {
    uint8_t r, g, b;
    uint8_t y, u, v;
};

// Luma and chroma of one R, G, B pixel, written from the converter's integer formulas.
int lumaOf(const uint8_t* p) {
    return (19 * p[0] + 38 * p[1] + 7 * p[2]) >> 6;
}
int clampByte(int x) {
    return x < 0 ? 0 : x > 255 ? 255 : x;
}
int uOf(const uint8_t* p) {
    return clampByte(((9 * (p[2] - lumaOf(p))) >> 4) + 128);
}
int vOf(const uint8_t* p) {
    return clampByte(((91 * (p[0] - lumaOf(p))) >> 7) + 128);
}

// A 2 x 2 image of one colour gives one luma value and one chroma pair.
TEST(RgbToNv21, PrimaryColours) {
    const Colour colours[] = {
        {255, 0, 0, 75, 85, 255}, {0, 255, 0, 151, 43, 20},       {0, 0, 255, 27, 255, 108},
        {0, 0, 0, 0, 128, 128},   {255, 255, 255, 255, 128, 128},
    };
    for (const Colour& c : colours) {
        uint8_t rgb[12], bgr[12];
        for (int i = 0; i < 4; ++i) {
            rgb[3 * i] = c.r, rgb[3 * i + 1] = c.g, rgb[3 * i + 2] = c.b;
            bgr[3 * i] = c.b, bgr[3 * i + 1] = c.g, bgr[3 * i + 2] = c.r;
        }
        for (bool from_bgr : {false, true}) {
            uint8_t out[6] = {};
            McvImage src{from_bgr ? 0x201u : 0x204u, 2, 2, {from_bgr ? bgr : rgb}, {6}};
            McvImage dst{0x802, 2, 2, {out, out + 4}, {2, 2}};
            ASSERT_EQ(
                from_bgr ? mcvColorBGR888toNV21u8(&src, &dst) : mcvColorRGB888toNV21u8(&src, &dst),
                0);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.y);
            EXPECT_EQ(out[4], c.v) << "V first in NV21";
            EXPECT_EQ(out[5], c.u);
        }
    }
}

TEST(RgbToNv21, ContractResults) {
    TestImage src(0x204, 4, 4, 0, 1), dst(0x802, 4, 4, 0, 2);
    const TestImage untouched = dst;
    EXPECT_EQ(mcvColorRGB888toNV21u8(nullptr, dst.desc()), -1);
    EXPECT_EQ(mcvColorRGB888toNV21u8(src.desc(), nullptr), -1);
    src.desc()->format = 0x201;
    EXPECT_EQ(mcvColorRGB888toNV21u8(src.desc(), dst.desc()), -2);
    src.desc()->format = 0x204;
    dst.desc()->height = 1;
    src.desc()->height = 1;
    EXPECT_EQ(mcvColorRGB888toNV21u8(src.desc(), dst.desc()), -2) << "one row is below 2 x 2";
    EXPECT_EQ(dst.buffers(), untouched.buffers());
    // One row is enough for a packed 4:2:2 destination.
    TestImage row(0x204, 4, 1, 0, 3), packed(0x501, 4, 1, 0, 4);
    EXPECT_EQ(mcvColorRGB888toYUYVu8(row.desc(), packed.desc()), 0);
}

// 3 x 3 to NV21: chroma row 0 from pixels (0,0) and (2,0), row 1 from (0,2)
// and (2,2); every luma byte written.
TEST(RgbToNv21, OddSizePicksTopLeftPixels) {
    uint8_t rgb[27];
    for (int i = 0; i < 27; ++i) rgb[i] = static_cast<uint8_t>(i * 9);
    uint8_t out[9 + 8];
    for (auto& o : out) o = 0xEE;
    McvImage src{0x204, 3, 3, {rgb}, {9}};
    McvImage dst{0x802, 3, 3, {out, out + 9}, {3, 4}};
    ASSERT_EQ(mcvColorRGB888toNV21u8(&src, &dst), 0);
    auto px = [&](int x, int y) { return rgb + y * 9 + x * 3; };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = px(x, y);
            EXPECT_EQ(out[y * 3 + x], lumaOf(p));
        }
    }
    const int picks[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = px(picks[i][0], picks[i][1]);
        EXPECT_EQ(out[9 + 4 * (i / 2) + 2 * (i % 2)], vOf(p));
        EXPECT_EQ(out[9 + 4 * (i / 2) + 2 * (i % 2) + 1], uOf(p));
    }
}

// An NV21 image needs w * h luma bytes and ceil(h / 2) chroma rows of
// 2 * ceil(w / 2) bytes, more than (unsigned)(h * 1.5 * w) for odd sizes. The
// conversion writes every one of those bytes and nothing past them: run twice
// over buffers pre-filled with 0x00 and 0xFF, a written byte comes out the
// same both times and the guard bytes after the image keep their fill.
TEST(RgbToNv21, WritesExactlyTheBytesOfOddImages) {
    constexpr size_t kGuard = 16;
    const int sizes[][2] = {{2, 2}, {4, 6}, {3, 3}, {5, 4}, {4, 5}, {7, 7}};
    for (auto [w, h] : sizes) {
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const size_t needed = static_cast<size_t>(w * h + 2 * cw * ch);
        std::vector<uint8_t> rgb(3u * w * h);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(37 * i + 11);
        std::vector<uint8_t> outputs[2];
        for (int fill : {0x00, 0xFF}) {
            std::vector<uint8_t>& nv21 = outputs[fill == 0 ? 0 : 1];
            nv21.assign(needed + kGuard, static_cast<uint8_t>(fill));
            McvImage src{0x204, w, h, {rgb.data()}, {3 * w}};
            McvImage dst{0x802, w, h, {nv21.data(), nv21.data() + w * h}, {w, 2 * cw}};
            ASSERT_EQ(mcvColorRGB888toNV21u8(&src, &dst), 0);
            for (size_t i = needed; i < nv21.size(); ++i)
                ASSERT_EQ(nv21[i], fill) << w << "x" << h << ": byte " << i << " past the image";
        }
        for (size_t i = 0; i < needed; ++i)
            ASSERT_EQ(outputs[0][i], outputs[1][i]) << w << "x" << h << ": byte " << i << " unset";
        // The last chroma pair comes from the top-left pixel of the last 2 x 2 block.
        const uint8_t* p = rgb.data() + 3 * ((h - 1) / 2 * 2 * w + (w - 1) / 2 * 2);
        EXPECT_EQ(outputs[0][needed - 2], vOf(p)) << w << "x" << h;
        EXPECT_EQ(outputs[0][needed - 1], uOf(p)) << w << "x" << h;
    }
}

}  // namespace
