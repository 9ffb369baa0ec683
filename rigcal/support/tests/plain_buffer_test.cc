// The plain-buffer converters: contiguous layouts, exact-size buffers, even
// sizes only for the repackers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mcv_color.h"
#include "reference.h"
#include "target_param.h"

namespace mcv_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The same seed always yields the same bytes, so a failure reproduces.
Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// The contiguous layouts as descriptors.
McvImage Contiguous(uint32_t f, uint8_t* p, int w, int h) {
    // YUYV is one plane of 2w bytes per row. NV12 and NV21 are a luma plane followed by an
    // interleaved chroma plane, both w bytes per row. Anything else is a luma plane followed by
    // two quarter planes of w / 2 bytes per row: for 4x2, plane 1 starts at byte 8 and plane 2 at
    // byte 10.
    McvImage im{f, w, h, {}, {}};
    im.plane[0] = p;
    if (f == MCV_PIXEL_FORMAT_YUYV) {
        im.pitch[0] = 2 * w;
    } else if (f == MCV_PIXEL_FORMAT_NV21 || f == MCV_PIXEL_FORMAT_NV12) {
        im.pitch[0] = im.pitch[1] = w;
        im.plane[1] = p + w * h;
    } else {
        im.pitch[0] = w;
        im.pitch[1] = im.pitch[2] = w / 2;
        im.plane[1] = p + w * h;
        im.plane[2] = p + w * h + (w / 2) * (h / 2);
    }
    return im;
}

size_t Bytes420(int w, int h) {
    // Luma plus a quarter each for two chroma planes: 4x2 needs 12 bytes.
    return static_cast<size_t>(w) * h * 3 / 2;
}

struct PlainCase {
    const char* name;
    int (*fn)(const uint8_t*, uint8_t*, int, int);
    uint32_t src, dst;
};

const PlainCase kPlain[] = {
    {"mcvColorYUYVtoNV21u8", mcvColorYUYVtoNV21u8, MCV_PIXEL_FORMAT_YUYV, MCV_PIXEL_FORMAT_NV21},
    {"mcvColorYUYVtoNV12u8", mcvColorYUYVtoNV12u8, MCV_PIXEL_FORMAT_YUYV, MCV_PIXEL_FORMAT_NV12},
    {"mcvColorYUYVtoI420u8", mcvColorYUYVtoI420u8, MCV_PIXEL_FORMAT_YUYV, MCV_PIXEL_FORMAT_I420},
    {"mcvColorYV12toNV21u8", mcvColorYV12toNV21u8, MCV_PIXEL_FORMAT_YV12, MCV_PIXEL_FORMAT_NV21},
};

class PlainBuffers : public ByTarget {};

TEST_P(PlainBuffers, RepackersMatchReference) {
    for (const PlainCase& c : kPlain) {
        for (int w : {2, 4, 6, 16, 30, 34, 66, 130}) {
            for (int h : {2, 4, 6}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" +
                             std::to_string(h));
                const size_t src_bytes =
                    c.src == MCV_PIXEL_FORMAT_YUYV ? 2u * w * h : Bytes420(w, h);
                // The destination is pre-filled with random bytes and copied to expected. Any byte
                // the reference does not write must therefore come out unchanged.
                Bytes src = Random(src_bytes, w * 7 + h), dst = Random(Bytes420(w, h), 3);
                Bytes expected = dst;
                ASSERT_EQ(c.fn(src.data(), dst.data(), w, h), 0);
                McvImage s = Contiguous(c.src, src.data(), w, h);
                McvImage e = Contiguous(c.dst, expected.data(), w, h);
                // Source and destination have the same size, so chroma_from keeps each block's own
                // position.
                ref::RepackImage(s, e, ref::Every(), [](int*, int*) {});
                ASSERT_EQ(dst, expected);
            }
        }
    }
}

TEST_P(PlainBuffers, SwapConvertsWholeRowsOnly) {
    // Odd widths and heights are accepted here, unlike the repackers.
    for (int w : {1, 2, 17, 33, 100}) {
        for (int h : {1, 3}) {
            // The destination is one byte longer than the image to catch a write past the last
            // pixel.
            Bytes src = Random(3u * w * h, w), dst = Random(3u * w * h + 1, 9);
            const uint8_t after = dst.back();
            ASSERT_EQ(mcvColorRGB888toBGR888u8(src.data(), dst.data(), w, h), 0);
            for (int i = 0; i < w * h; ++i) {
                ASSERT_EQ(dst[3 * i], src[3 * i + 2]);
                ASSERT_EQ(dst[3 * i + 1], src[3 * i + 1]);
                ASSERT_EQ(dst[3 * i + 2], src[3 * i]);
            }
            EXPECT_EQ(dst.back(), after) << "the byte after the last pixel is untouched";
        }
    }
}

MCV_INSTANTIATE_BY_TARGET(PlainBuffers);

TEST(PlainBuffersContract, BadArguments) {
    Bytes src(64, 1), dst(64, 2);
    const Bytes before = dst;
    for (const PlainCase& c : kPlain) {
        // A null buffer returns -1 for every repacker.
        EXPECT_EQ(c.fn(nullptr, dst.data(), 4, 4), -1);
        EXPECT_EQ(c.fn(src.data(), nullptr, 4, 4), -1);
        // The contiguous layouts are defined for even sizes only.
        for (auto [w, h] : {std::pair{1, 4}, {4, 1}, {3, 4}, {4, 3}, {5, 5}, {0, 4}, {-2, 4}}) {
            EXPECT_EQ(c.fn(src.data(), dst.data(), w, h), -2) << c.name << " " << w << "x" << h;
        }
    }
    EXPECT_EQ(mcvColorRGB888toBGR888u8(nullptr, dst.data(), 2, 2), -1);
    EXPECT_EQ(mcvColorRGB888toBGR888u8(src.data(), dst.data(), 0, 2), -2);
    EXPECT_EQ(mcvColorRGB888toBGR888u8(src.data(), dst.data(), 2, -1), -2);
    // None of the failing calls may touch the destination.
    EXPECT_EQ(dst, before);
}

}  // namespace
}  // namespace mcv_test
