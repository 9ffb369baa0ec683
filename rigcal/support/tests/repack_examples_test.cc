// Worked examples of the YUV repacking converters.
#include <gtest/gtest.h>
#include <string.h>

#include "compare.h"
#include "image_buffer.h"
#include "mcv_color.h"

namespace mcv_test {
namespace {

// Reads one byte of plane k at byte column x and row y through that plane's pitch. For interleaved
// or packed planes x is a byte offset, not a pixel index. There is no bounds check, so callers
// must keep x and y inside the plane.
uint8_t At(const TestImage& im, int k, int x, int y) {
    const McvImage* d = im.desc();
    return d->plane[k][y * d->pitch[k] + x];
}

// On a 3 x 3 image only the even 2 x 2-sized part of each row is converted. Luma columns 0 and 1
// are copied in all three rows, and one VU pair is written per chroma row. Column 2 of the luma
// and chroma planes keeps its fill.
TEST(Repack, I422HtoNv21OnThreeByThree) {
    TestImage src(MCV_PIXEL_FORMAT_I422H, 3, 3, 4, 1), dst(MCV_PIXEL_FORMAT_NV21, 3, 3, 4, 2);
    // A copy taken before the call, so bytes the converter must not write can be checked against
    // their original fill.
    const TestImage before = dst;
    ASSERT_EQ(mcvColorI422HtoNV21u8(src.desc(), dst.desc()), 0);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(At(dst, 0, 0, y), At(src, 0, 0, y));
        EXPECT_EQ(At(dst, 0, 1, y), At(src, 0, 1, y));
        EXPECT_EQ(At(dst, 0, 2, y), At(before, 0, 2, y)) << "column 2 untouched";
    }
    for (int cy = 0; cy < 2; ++cy) {  // chroma rows 0 and 1 from source rows 0 and 2
        // I422H keeps full-height chroma, so NV21 chroma row cy reads source chroma row 2 * cy.
        // Plane 2 supplies V and plane 1 supplies U.
        EXPECT_EQ(At(dst, 1, 0, cy), At(src, 2, 0, 2 * cy));  // V
        EXPECT_EQ(At(dst, 1, 1, cy), At(src, 1, 0, 2 * cy));  // U
        EXPECT_EQ(At(dst, 1, 2, cy), At(before, 1, 2, cy));
    }
}

// For 21 x 5 I420 only the 20 x 4 even part is converted. Luma row 4 and luma column 20 keep their
// fill while column 19 is copied. Chroma row 2 (which would come from row 4) is left alone.
TEST(Repack, I420toNv21LeavesOddEdges) {
    TestImage src(MCV_PIXEL_FORMAT_I420, 21, 5, 3, 1), dst(MCV_PIXEL_FORMAT_NV21, 21, 5, 3, 2);
    const TestImage before = dst;
    ASSERT_EQ(mcvColorI420toNV21u8(src.desc(), dst.desc()), 0);
    for (int x = 0; x < 21; ++x) EXPECT_EQ(At(dst, 0, x, 4), At(before, 0, x, 4));
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(At(dst, 0, 20, y), At(before, 0, 20, y));
        EXPECT_EQ(At(dst, 0, 19, y), At(src, 0, 19, y));
    }
    EXPECT_EQ(At(dst, 1, 20, 2), At(before, 1, 20, 2)) << "the last chroma row is untouched";
}

// The v2 YUYV form covers odd edges too: all 21 x 5 luma bytes are taken from the even source
// bytes 2 * x.
TEST(Repack, YuyvToNv21EveryPixel) {
    TestImage src(MCV_PIXEL_FORMAT_YUYV, 21, 5, 0, 1), dst(MCV_PIXEL_FORMAT_NV21, 21, 5, 0, 2);
    ASSERT_EQ(mcvColorYUYVtoNV21u8_v2(src.desc(), dst.desc()), 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 21; ++x) EXPECT_EQ(At(dst, 0, x, y), At(src, 0, 2 * x, y));
    }
    // Chroma row 2 comes from source row 4; its last pair from the single last pixel.
    EXPECT_EQ(At(dst, 1, 20, 2), At(src, 0, 43, 4));  // V
    // A 21-pixel YUYV row ends in the 4-byte group at bytes 40 to 43. Byte 41 is its U and byte 43
    // its V, even though that group holds only one real pixel.
    EXPECT_EQ(At(dst, 1, 21, 2), At(src, 0, 41, 4));  // U
}

// The chroma bytes alternate 10, 20, so the swapped NV21 pairs must read 20, 10. The source must
// come out byte-identical after the copy.
TEST(Repack, Nv12toNv21SwapsPairsAlsoInPlace) {
    TestImage src(MCV_PIXEL_FORMAT_NV12, 6, 4, 0, 1), dst(MCV_PIXEL_FORMAT_NV21, 6, 4, 0, 2);
    McvImage* s = src.desc();
    for (int cy = 0; cy < 2; ++cy) {
        for (int i = 0; i < 6; ++i) s->plane[1][cy * s->pitch[1] + i] = i % 2 ? 20 : 10;
    }
    const TestImage src_before = src;
    ASSERT_EQ(mcvColorNV12toNV21u8(src.desc(), dst.desc()), 0);
    EXPECT_TRUE(SameBytes(src, src_before));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(dst, 1, i, 1), i % 2 ? 10 : 20);
    // In place: the destination describes the source's own buffers.
    McvImage same = *src.desc();
    // A descriptor copy that reuses the source's own planes and differs only in format, so the
    // swap runs in place.
    same.format = MCV_PIXEL_FORMAT_NV21;
    ASSERT_EQ(mcvColorNV12toNV21u8(src.desc(), &same), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(src, 1, i, 0), i % 2 ? 10 : 20);
    // Luma is untouched by the in-place call; only the interleaved chroma bytes are swapped.
    EXPECT_EQ(At(src, 0, 5, 3), At(src_before, 0, 5, 3));
}

// For 2 x 2 I444, both YUYV rows take U and V from source pixel (0,0). The odd row's chroma and
// the second pixel's chroma are not used. Luma lands at bytes 0 and 2 of each group.
TEST(Repack, I444toYuyvUsesTheEvenRowsChroma) {
    TestImage src(MCV_PIXEL_FORMAT_I444, 2, 2, 0, 1), dst(MCV_PIXEL_FORMAT_YUYV, 2, 2, 0, 2);
    ASSERT_EQ(mcvColorI444toYUYVu8(src.desc(), dst.desc()), 0);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(At(dst, 0, 1, y), At(src, 1, 0, 0));
        EXPECT_EQ(At(dst, 0, 3, y), At(src, 2, 0, 0));
        EXPECT_EQ(At(dst, 0, 0, y), At(src, 0, 0, y));
        EXPECT_EQ(At(dst, 0, 2, y), At(src, 0, 1, y));
    }
}

TEST(Repack, OddWidthYuyvDestinationRepeatsTheLastLuma) {
    TestImage src(MCV_PIXEL_FORMAT_NV21, 3, 2, 0, 1), dst(MCV_PIXEL_FORMAT_YUYV, 3, 2, 0, 2);
    ASSERT_EQ(mcvColorNV21toYUYVu8(src.desc(), dst.desc()), 0);
    // Pixel 2 opens a second pair, so its luma goes to byte 4 of row 1.
    EXPECT_EQ(At(dst, 0, 4, 1), At(src, 0, 2, 1));
    EXPECT_EQ(At(dst, 0, 6, 1), At(src, 0, 2, 1))
        << "the absent pixel's slot repeats its pair's luma";
}

// A width-1 destination and a source one row shorter than the destination both return -2 from both
// converters. Neither call writes any destination byte.
TEST(Repack, TooSmallOrSmallerSourceIsRefused) {
    TestImage src(MCV_PIXEL_FORMAT_I420, 4, 4, 0, 1), dst(MCV_PIXEL_FORMAT_NV21, 4, 4, 0, 2);
    const TestImage before = dst;
    dst.desc()->width = 1;
    EXPECT_EQ(mcvColorI420toNV21u8(src.desc(), dst.desc()), -2);
    EXPECT_EQ(mcvColorYV12toNV21u8_2(src.desc(), dst.desc()), -2);
    dst.desc()->width = 4;
    src.desc()->height = 3;  // a source smaller than the destination
    EXPECT_EQ(mcvColorI420toNV21u8(src.desc(), dst.desc()), -2);
    EXPECT_EQ(mcvColorYV12toNV21u8_2(src.desc(), dst.desc()), -2);
    EXPECT_TRUE(SameBytes(dst, before));
    // The *_2 forms take any format codes.
    src.desc()->height = 4;
    // Arbitrary format codes: accepted by the *_2 form but refused by YUYVtoNV12 v2.
    src.desc()->format = 0x1;
    dst.desc()->format = 0x2;
    EXPECT_EQ(mcvColorYV12toNV21u8_2(src.desc(), dst.desc()), 0);
    EXPECT_EQ(mcvColorYUYVtoNV12u8_v2(src.desc(), dst.desc()), -2) << "this one tests its pair";
}

}  // namespace
}  // namespace mcv_test
