// Outside cross-checks against OpenCV where it computes the same thing
// exactly: 565 packing (COLOR_RGB2BGR565), and the 14-bit YUV to RGB step of
// the I420 to HSL path (COLOR_YCrCb2RGB uses the same coefficients and
// rounding), over every triple.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mcv_color.h"
#include "reference.h"

namespace {

constexpr int kSide = 4096;

TEST(OpenCv, Rgb565MatchesCvtColor) {
    cv::Mat rgb(kSide, kSide, CV_8UC3);
    for (int i = 0; i < kSide * kSide; ++i) {
        uint8_t* p = rgb.data + 3 * i;
        p[0] = static_cast<uint8_t>(i >> 16), p[1] = static_cast<uint8_t>(i >> 8),
        p[2] = static_cast<uint8_t>(i);
    }
    cv::Mat theirs;
    cv::cvtColor(rgb, theirs, cv::COLOR_RGB2BGR565);  // R in bits 15-11: our RGB565
    cv::Mat ours(kSide, kSide, CV_8UC2);
    McvImage s{MCV_PIXEL_FORMAT_RGB888, kSide, kSide, {rgb.data}, {3 * kSide}};
    McvImage d{MCV_PIXEL_FORMAT_RGB565, kSide, kSide, {ours.data}, {2 * kSide}};
    ASSERT_EQ(mcvColorRGB888toRGB565u8(&s, &d), 0);
    ASSERT_TRUE(theirs.isContinuous());
    EXPECT_EQ(0, memcmp(theirs.data, ours.data, 2u * kSide * kSide));
}

// Every YUV triple as 2 x 2 blocks of one chroma pair (as I420) and the same
// pixels as a YCrCb image: OpenCV's RGB through the HSL reference must give
// the library's I420 to HSL bytes.
TEST(OpenCv, I420ToHslMatchesYCrCbThroughHsl) {
    const int half = kSide / 2;
    std::vector<uint8_t> luma(kSide * kSide), u(half * half), v(half * half);
    cv::Mat ycrcb(kSide, kSide, CV_8UC3);
    for (int by = 0; by < half; ++by) {
        for (int bx = 0; bx < half; ++bx) {
            const int b = by * half + bx, pair = b >> 6;
            u[b] = static_cast<uint8_t>(pair & 255);
            v[b] = static_cast<uint8_t>(pair >> 8);
            for (int k = 0; k < 4; ++k) {
                const int x = 2 * bx + k % 2, y = 2 * by + k / 2;
                luma[y * kSide + x] = static_cast<uint8_t>(4 * (b & 63) + k);
                uint8_t* p = ycrcb.ptr<uint8_t>(y) + 3 * x;
                p[0] = luma[y * kSide + x], p[1] = v[b], p[2] = u[b];
            }
        }
    }
    cv::Mat rgb;
    cv::cvtColor(ycrcb, rgb, cv::COLOR_YCrCb2RGB);
    std::vector<uint8_t> ours(3u * kSide * kSide), want(ours.size());
    ASSERT_EQ(mcvColorI420toHSL888u8(luma.data(), u.data(), v.data(), kSide, kSide, ours.data(),
                                     kSide, half, 3 * kSide),
              0);
    for (int i = 0; i < kSide * kSide; ++i) {
        const uint8_t* p = rgb.data + 3 * i;
        ref::RgbToHsl({p[0], p[1], p[2]}, &want[3 * i]);
    }
    EXPECT_EQ(ours, want);
}

}  // namespace
