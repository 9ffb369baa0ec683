// HSL converters: worked colour values and every size against the reference,
// with strides, guard bytes and every vector target.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "hsl_rows.h"
#include "mcv_color.h"
#include "reference.h"
#include "target_param.h"

namespace mcv_test {
namespace {

// Arguments follow the order source, destination, height, width, source stride, destination
// stride, as in EverySizeMatchesReference.
std::vector<uint8_t> Hsl1(uint8_t b, uint8_t g, uint8_t r) {
    // A 3 x 3 image of one colour; every pixel must agree.
    uint8_t bgr[27], out[27];
    for (int i = 0; i < 9; ++i) bgr[3 * i] = b, bgr[3 * i + 1] = g, bgr[3 * i + 2] = r;
    EXPECT_EQ(mcvColorBGR888toHSL888u8(bgr, out, 3, 3, 9, 9), 0);
    // Every pixel must equal the first, so position plays no part in a uniform image.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(0, memcmp(out, out + 3 * i, 3));
    return {out[0], out[1], out[2]};
}

TEST(Hsl, WorkedColours) {
    using V = std::vector<uint8_t>;
    // Hue is on a 0..255 circle, so red, green and blue land at 0, 85 and 170, thirds of 255; grey
    // has saturation 0 and hue 170.
    EXPECT_EQ(Hsl1(100, 100, 100), (V{170, 0, 100}));
    EXPECT_EQ(Hsl1(0, 0, 255), (V{0, 255, 128})) << "red";
    EXPECT_EQ(Hsl1(0, 255, 0), (V{85, 255, 128})) << "green";
    EXPECT_EQ(Hsl1(255, 0, 0), (V{170, 255, 128})) << "blue";
    // This colour's hue comes out below zero and is clamped to 0 rather than wrapping.
    EXPECT_EQ(Hsl1(128, 0, 255)[0], 0) << "magenta towards red clamps to 0";
    uint8_t y[9], u[4], v[4], out[27];
    memset(y, 128, 9), memset(u, 128, 4), memset(v, 128, 4);
    // The I420 form takes width before height, then the luma, chroma and output strides; all-128
    // planes decode to grey 128.
    ASSERT_EQ(mcvColorI420toHSL888u8(y, u, v, 3, 3, out, 3, 2, 9), 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[3 * i], 170);
        EXPECT_EQ(out[3 * i + 1], 0);
        EXPECT_EQ(out[3 * i + 2], 128);
    }
}

TEST(Hsl, ReciprocalTable) {
    // Entries for n of 2 and above equal 65536 / n truncated (3 gives 21845, 255 gives 257);
    // entries 0 and 1 are held at 65535.
    EXPECT_EQ(mcv::kReciprocal[0], 65535);
    EXPECT_EQ(mcv::kReciprocal[1], 65535);
    EXPECT_EQ(mcv::kReciprocal[2], 32768);
    EXPECT_EQ(mcv::kReciprocal[3], 21845);
    EXPECT_EQ(mcv::kReciprocal[255], 257);
    // The 32-bit table must hold the same values as the 16-bit one.
    for (int n = 0; n < 256; ++n) EXPECT_EQ(mcv::kReciprocal32[n], mcv::kReciprocal[n]);
}

TEST(Hsl, BadArguments) {
    uint8_t buf[64] = {};
    const uint16_t* words = reinterpret_cast<const uint16_t*>(buf);
    // Null pointers give -1; a height or width below 3 gives -2.
    EXPECT_EQ(mcvColorBGR888toHSL888u8(nullptr, buf, 3, 3, 9, 9), -1);
    EXPECT_EQ(mcvColorBGR888toHSL888u8(buf, buf, 2, 3, 9, 9), -2);
    EXPECT_EQ(mcvColorBGR888toHSL888u8(buf, buf, 3, 2, 9, 9), -2);
    EXPECT_EQ(mcvColorBGR565toHSL888u8(words, nullptr, 3, 3, 6, 9), -1);
    EXPECT_EQ(mcvColorRGB565toHSL888u8(words, buf, 3, 2, 6, 9), -2);
    EXPECT_EQ(mcvColorI420toHSL888u8(buf, buf, nullptr, 3, 3, buf, 3, 2, 9), -1);
    EXPECT_EQ(mcvColorI420toHSL888u8(buf, buf, buf, 2, 3, buf, 3, 2, 9), -2);
}

struct Image {
    std::vector<uint8_t> bytes;
    int stride;
};

Image RandomImage(int row_bytes, int rows, int pad, uint32_t seed) {
    std::mt19937 rng(seed);
    // Each row is followed by pad random bytes and the buffer by 64 more, so writes into padding
    // or past the end show up in a whole-buffer compare.
    Image im{std::vector<uint8_t>(static_cast<size_t>(row_bytes + pad) * rows + 64),
             row_bytes + pad};
    for (auto& b : im.bytes) b = static_cast<uint8_t>(rng());
    return im;
}

class HslTable : public ByTarget {};

TEST_P(HslTable, EverySizeMatchesReference) {
    const int sizes[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 65};
    for (int w : sizes) {
        for (int h : {3, 4, 5}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const int pad = 7;
            // out and expected start with the same random bytes; check writes reference values
            // only at pixel positions of expected, so any converter write into padding breaks the
            // equality.
            Image out = RandomImage(3 * w, h, pad, 1), expected = out;
            auto check = [&](auto ref_pixel) {
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        ref::RgbToHsl(ref_pixel(x, y), &expected.bytes[y * out.stride + 3 * x]);
                    }
                }
                ASSERT_EQ(out.bytes, expected.bytes);
            };
            Image bgr = RandomImage(3 * w, h, pad, w);
            ASSERT_EQ(mcvColorBGR888toHSL888u8(bgr.bytes.data(), out.bytes.data(), h, w, bgr.stride,
                                               out.stride),
                      0);
            check([&](int x, int y) {
                const uint8_t* p = &bgr.bytes[y * bgr.stride + 3 * x];
                // Bytes are stored B, G, R, so the reference colour is built from them in reverse.
                return ref::Rgb{p[2], p[1], p[0]};
            });
            // A pixel row of 2w bytes plus pad 14 keeps the stride even, so each row's uint16
            // words stay 2-byte aligned.
            Image words = RandomImage(2 * w, h, 2 * pad, w + 1);  // even stride: aligned words
            for (bool r_high : {true, false}) {
                auto fn = r_high ? mcvColorBGR565toHSL888u8 : mcvColorRGB565toHSL888u8;
                ASSERT_EQ(fn(reinterpret_cast<const uint16_t*>(words.bytes.data()),
                             out.bytes.data(), h, w, words.stride, out.stride),
                          0);
                check([&](int x, int y) {
                    const uint8_t* p = &words.bytes[y * words.stride + 2 * x];
                    // The word is read little-endian: bits 15-11 and 4-0 are the 5-bit ends and
                    // bits 10-5 the 6-bit green, each shifted up to 8 bits.
                    int word = p[0] | p[1] << 8, hi = (word >> 11) << 3,
                        g = ((word >> 5) & 63) << 2, lo = (word & 31) << 3;
                    // BGR565 keeps red in the high bits and RGB565 in the low bits.
                    return r_high ? ref::Rgb{hi, g, lo} : ref::Rgb{lo, g, hi};
                });
            }
            // Chroma planes have (w+1)/2 columns and (h+1)/2 rows, so odd sizes keep a last
            // sample.
            Image luma = RandomImage(w, h, pad, 5),
                  cu = RandomImage((w + 1) / 2, (h + 1) / 2, pad, 6),
                  cv = RandomImage((w + 1) / 2, (h + 1) / 2, pad, 7);
            ASSERT_EQ(
                mcvColorI420toHSL888u8(luma.bytes.data(), cu.bytes.data(), cv.bytes.data(), w, h,
                                       out.bytes.data(), luma.stride, cu.stride, out.stride),
                0);
            check([&](int x, int y) {
                // Each chroma sample covers a 2x2 block of luma.
                return ref::YuvToRgb14(luma.bytes[y * luma.stride + x],
                                       cu.bytes[(y / 2) * cu.stride + x / 2],
                                       cv.bytes[(y / 2) * cv.stride + x / 2]);
            });
        }
    }
}

MCV_INSTANTIATE_BY_TARGET(HslTable);

}  // namespace
}  // namespace mcv_test
