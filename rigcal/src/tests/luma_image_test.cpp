// Luma of client images through the image support library's converters.
#include <gtest/gtest.h>

#include <mcv_image.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "luma_image.h"
#include "rigcal/lmtc.h"

namespace {

// A packed three-byte image with a padded pitch and a pattern in every channel.
struct PackedImage {
    std::vector<uint8_t> bytes;
    McvImage image{};
    // Each row is 3*w+5 bytes, so it ends in five padding bytes that a converter must skip by
    // using the pitch. For w=7 that is 26 bytes: 21 bytes of pixels, then 5 of padding.
    PackedImage(uint32_t format, int w, int h) : bytes(static_cast<size_t>(h) * (3 * w + 5)) {
        // The byte pattern comes from the index, padding included, so R, G and B differ within a
        // pixel and between neighbours; i=7 gives (259+1) mod 256 = 4.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
        image.format = format;
        image.width = w;
        image.height = h;
        image.plane[0] = bytes.data();
        image.pitch[0] = 3 * w + 5;
    }
    // Uses the same padded pitch as the constructor, so the test reads each pixel's channels from
    // where the converter must read them.
    const uint8_t* pixel(int x, int y) const {
        return bytes.data() + y * (3 * image.width + 5) + 3 * x;
    }
};

// The weights sum to 64, so the shift divides by 64. White (255,255,255) gives 64*255 >> 6 = 255.
// With 8-bit inputs the sum is therefore at most 255 before the clamp.
int expectedLuma(int r, int g, int b) {
    const int y = (19 * r + 38 * g + 7 * b) >> 6;
    return y > 255 ? 255 : y;
}

TEST(LumaImage, RgbAndBgrImagesAreConvertedWithTheSupportLibraryWeights) {
    // Odd sizes need the chroma room of their last column and row (AddressSanitizer checks).
    for (const auto& [format, w, h] :
         {std::tuple<uint32_t, int, int>{MCV_PIXEL_FORMAT_RGB888, 7, 5},
          {MCV_PIXEL_FORMAT_BGR888, 7, 5},
          {MCV_PIXEL_FORMAT_RGB888, 8, 6},
          {MCV_PIXEL_FORMAT_BGR888, 6, 3}}) {
        // Each case's format and size go into every failure message, so a mismatch names the case
        // that produced it.
        SCOPED_TRACE(::testing::Message() << format << " " << w << "x" << h);
        PackedImage source(format, w, h);
        rigcal::LumaImage luma;
        // take returns 0 on success; the accessors below are only meaningful after that.
        ASSERT_EQ(luma.take(&source.image), 0);
        EXPECT_TRUE(luma.converted());
        // The output is packed: its pitch equals the width, with no row padding.
        EXPECT_EQ(luma.width(), w);
        EXPECT_EQ(luma.height(), h);
        EXPECT_EQ(luma.pitch(), w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = source.pixel(x, y);
                const bool rgb = format == MCV_PIXEL_FORMAT_RGB888;
                const int expected =
                    rgb ? expectedLuma(p[0], p[1], p[2]) : expectedLuma(p[2], p[1], p[0]);
                EXPECT_EQ(luma.data()[y * w + x], expected) << x << "," << y;
            }
    }
}

// NV21 is not converted: its first plane already holds one byte per pixel, so the object points
// straight at it.
TEST(LumaImage, OtherFormatsAreUsedThroughTheirFirstPlane) {
    // The buffer is 16*9*3/2 = 216 bytes, every byte 42; only its address is checked, not its
    // contents.
    std::vector<uint8_t> nv21(16 * 9 * 3 / 2, 42);
    McvImage image{};
    image.format = MCV_PIXEL_FORMAT_NV21;
    image.width = 16;
    image.height = 9;
    image.plane[0] = nv21.data();
    image.pitch[0] = 16;
    rigcal::LumaImage luma;
    ASSERT_EQ(luma.take(&image), 0);
    EXPECT_FALSE(luma.converted());
    // The pointer equals the source's own buffer, which shows no copy was made.
    EXPECT_EQ(luma.data(), nv21.data());
    EXPECT_EQ(luma.pitch(), 16);
}

TEST(LumaImage, ConverterFailuresMapToTheEngineCodes) {
    rigcal::LumaImage luma;
    // A null image is refused with its own code before any conversion is tried.
    EXPECT_EQ(luma.take(nullptr), static_cast<int>(0xB0000008u));
    // One column is too narrow for the converter, so take fails with a different code from the
    // null case.
    PackedImage narrow(MCV_PIXEL_FORMAT_RGB888, 1, 4);  // below the converter's 2 x 2
    EXPECT_EQ(luma.take(&narrow.image), static_cast<int>(0xB0000009u));
    // After a failed take the object holds no image data.
    EXPECT_EQ(luma.data(), nullptr);
    PackedImage good(MCV_PIXEL_FORMAT_BGR888, 4, 4);
    // A successful take leaves a converted buffer owned by the object. The failing take on the
    // next line must release it, or leak checking reports it.
    EXPECT_EQ(luma.take(&good.image), 0);
    EXPECT_EQ(luma.take(&narrow.image), static_cast<int>(0xB0000009u));  // the earlier one is freed
}

}  // namespace
