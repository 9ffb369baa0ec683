// Exhaustive sweeps: every RGB triple (or YUV triple, or 565 word) through a
// converter's fast path, against the per-pixel reference, for every vector
// target. Built with optimisation and without sanitizers (see CMakeLists).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <vector>

#include "mcv_color.h"
#include "reference.h"
#include "target_param.h"

namespace mcv_test {
namespace {

// 2^24 pixels as a 4096 x 4096 image. MCV_SWEEP_STEP > 1 checks every
// step-th row only (for slow emulated runs).
constexpr int kSide = 4096;

// An unset variable, zero, a negative value or non-numeric text (for which atoi gives 0) all fall
// back to 1, so every row is checked.
int RowStep() {
    const char* s = getenv("MCV_SWEEP_STEP");
    int step = s != nullptr ? atoi(s) : 1;
    return step > 0 ? step : 1;
}

// Pixel i of the sweep: its triple is (i >> 16, (i >> 8) & 255, i & 255).
int Hi(int i) {
    return i >> 16;
}
int Mid(int i) {
    return (i >> 8) & 255;
}
int Lo(int i) {
    return i & 255;
}

using Bytes = std::vector<uint8_t>;

// Compares row by row so a failure names the first differing pixel.
void ExpectRowsEqual(const uint8_t* got, const uint8_t* want, int pitch, int bytes_per_pixel,
                     int rows, int step) {
    // Each row is compared with one memcmp. Only a row that differs is walked byte by byte, and
    // ASSERT_EQ stops at its first differing byte, reported as pixel b / bytes_per_pixel.
    for (int y = 0; y < rows; y += step) {
        const uint8_t* g = got + static_cast<size_t>(y) * pitch;
        const uint8_t* w = want + static_cast<size_t>(y) * pitch;
        if (memcmp(g, w, pitch) != 0) {
            for (int b = 0; b < pitch; ++b) {
                ASSERT_EQ(int(g[b]), int(w[b])) << "row " << y << " pixel " << b / bytes_per_pixel;
            }
        }
    }
}

// Every RGB triple once, as RGB888 (or BGR888 with swap).
Bytes AllTriples(bool bgr) {
    // Pixel i holds the same colour in both layouts; only the byte order flips. For example, i =
    // 70000 gives Hi 1, Mid 17, Lo 112, stored as 1, 17, 112 for RGB and 112, 17, 1 for BGR.
    Bytes b(3u * kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) {
        b[3 * i] = static_cast<uint8_t>(bgr ? Lo(i) : Hi(i));
        b[3 * i + 1] = static_cast<uint8_t>(Mid(i));
        b[3 * i + 2] = static_cast<uint8_t>(bgr ? Hi(i) : Lo(i));
    }
    return b;
}

TEST(Sweep, RgbToYuvStandard) {
    Bytes src = AllTriples(false);
    const size_t n = static_cast<size_t>(kSide) * kSide;
    // The Y, V, U order matches the YV24 descriptor below: plane 1 (at offset n) receives want[n +
    // i] = v.
    Bytes want(3 * n);  // Y plane, V plane, U plane
    for (size_t i = 0; i < n; ++i) {
        int y, u, v;
        ref::RgbToYuv({Hi(i), Mid(i), Lo(i)}, ref::ChromaConsts::kStandard, &y, &u, &v);
        want[i] = y, want[n + i] = v, want[2 * n + i] = u;
    }
    ForEachTarget([&] {
        Bytes got(want.size());
        McvImage s{MCV_PIXEL_FORMAT_RGB888, kSide, kSide, {src.data()}, {3 * kSide}};
        McvImage d{MCV_PIXEL_FORMAT_YV24,
                   kSide,
                   kSide,
                   {got.data(), got.data() + n, got.data() + 2 * n},
                   {kSide, kSide, kSide}};
        ASSERT_EQ(mcvColorRGB888toYV24u8(&s, &d), 0);
        // The three planes sit back to back with pitch kSide, so 3 * kSide rows of one byte per
        // pixel compare all of them at once.
        ExpectRowsEqual(got.data(), want.data(), kSide, 1, 3 * kSide, RowStep());
    });
}

// The LPI422H constants: each triple at an even pixel, so it gives chroma.
void SweepLpi(bool from_bgra) {
    // The width is doubled, so triple i sits at pixels 2i and 2i + 1. Byte 3 of each pixel is the
    // low byte of p, giving varied alpha that must not affect the result.
    const int w = 2 * kSide, h = kSide;
    const size_t pixels = static_cast<size_t>(w) * h;
    Bytes src(4 * pixels);
    for (size_t p = 0; p < pixels; ++p) {
        const int i = static_cast<int>(p / 2);
        uint8_t* q = &src[4 * p];
        q[from_bgra ? 2 : 0] = static_cast<uint8_t>(Hi(i));
        q[1] = static_cast<uint8_t>(Mid(i));
        q[from_bgra ? 0 : 2] = static_cast<uint8_t>(Lo(i));
        q[3] = static_cast<uint8_t>(p);
    }
    // The BGRA fill places Hi at byte 2, so both layouts hold R = Hi. The reference therefore
    // always gets (Hi, Mid, Lo) as R, G, B, and only the constant set differs.
    const auto k = from_bgra ? ref::ChromaConsts::kLpiOfBgra : ref::ChromaConsts::kLpiOfRgba;
    Bytes want(2 * pixels);  // luma plane, then chroma rows of w bytes
    for (size_t p = 0; p < pixels; ++p) {
        const int i = static_cast<int>(p / 2);
        int y, u, v;
        ref::RgbToYuv({Hi(i), Mid(i), Lo(i)}, k, &y, &u, &v);
        want[p] = static_cast<uint8_t>(y);
        // The chroma plane has h rows of w bytes: for each even pixel p, U is stored at byte p and
        // V at byte p + 1.
        if (p % 2 == 0)
            want[pixels + p] = static_cast<uint8_t>(u),
                          want[pixels + p + 1] = static_cast<uint8_t>(v);
    }
    ForEachTarget([&] {
        Bytes got(want.size());
        McvImage s{from_bgra ? MCV_PIXEL_FORMAT_BGRA8888 : MCV_PIXEL_FORMAT_RGBA8888,
                   w,
                   h,
                   {src.data()},
                   {4 * w}};
        // The chroma plane starts right after the luma plane, so 2 * h rows of pitch w cover both
        // planes.
        McvImage d{MCV_PIXEL_FORMAT_LPI422H, w, h, {got.data(), got.data() + pixels}, {w, w}};
        ASSERT_EQ(
            from_bgra ? mcvColorBGRA8888toLPI422Hu8(&s, &d) : mcvColorRGBA8888toLPI422Hu8(&s, &d),
            0);
        ExpectRowsEqual(got.data(), want.data(), w, 1, 2 * h, RowStep());
    });
}

TEST(Sweep, RgbaToLpi422h) {
    SweepLpi(false);
}
TEST(Sweep, BgraToLpi422h) {
    SweepLpi(true);
}

// Every YUV triple: each 2 x 2 block shares one chroma pair and carries four
// luma values; 64 blocks run through the 256 luma values of a pair.
struct YuvSweep {
    // The sweep image has 2048 x 2048 blocks. Pair = b >> 6 runs over 0 to 65535, so each (U, V)
    // covers 64 consecutive blocks whose luma values 4 * (b & 63) + k run from 0 to 255. For
    // example, block 70000 gives pair 1093, so U = 69, V = 4, and the luma values are 192 to 195.
    Bytes luma, vu, u, v;  // NV21 chroma, and the same as I420 planes
    YuvSweep()
        : luma(static_cast<size_t>(kSide) * kSide),
          vu(luma.size() / 2),
          u(luma.size() / 4),
          v(luma.size() / 4) {
        const int blocks_per_row = kSide / 2;
        for (int by = 0; by < kSide / 2; ++by) {
            for (int bx = 0; bx < blocks_per_row; ++bx) {
                const int b = by * blocks_per_row + bx, pair = b >> 6;
                for (int k = 0; k < 4; ++k) {
                    // k / 2 selects the block's row and k % 2 its column, so k = 0 to 3 run
                    // top-left, top-right, bottom-left, bottom-right.
                    luma[(2 * by + k / 2) * kSide + 2 * bx + k % 2] =
                        static_cast<uint8_t>(4 * (b & 63) + k);
                }
                const uint8_t cu = static_cast<uint8_t>(pair & 255),
                              cv = static_cast<uint8_t>(pair >> 8);
                // NV21 rows are kSide bytes for kSide / 2 blocks, with V at the even byte and U
                // after it. The I420 planes hold the same pair at quarter size.
                vu[by * kSide + 2 * bx] = cv;
                vu[by * kSide + 2 * bx + 1] = cu;
                u[by * blocks_per_row + bx] = cu;
                v[by * blocks_per_row + bx] = cv;
            }
        }
    }
    int Y(int x, int y) const { return luma[y * kSide + x]; }
    // Each of the four pixels of a block reads that block's pair at (x / 2, y / 2).
    int U(int x, int y) const { return u[(y / 2) * (kSide / 2) + x / 2]; }
    int V(int x, int y) const { return v[(y / 2) * (kSide / 2) + x / 2]; }
};

// A function-local static, built on the first call and shared by every YUV sweep so the 16M-pixel
// fill runs only once.
const YuvSweep& Yuv() {
    static const YuvSweep s;
    return s;
}

// The rounded reference writes its result in B, G, R order to match the BGR888 destination. The
// standard reference writes R, G, B for RGB888.
void SweepYuvToRgb(bool rounded) {
    const YuvSweep& s = Yuv();
    Bytes want(3u * kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint8_t* o = &want[3 * (static_cast<size_t>(y) * kSide + x)];
            if (rounded) {
                ref::Rgb c = ref::YuvToRgbRounded(s.Y(x, y), s.U(x, y), s.V(x, y));
                o[0] = c.b, o[1] = c.g, o[2] = c.r;
            } else {
                ref::Rgb c = ref::YuvToRgb(s.Y(x, y), s.U(x, y), s.V(x, y));
                o[0] = c.r, o[1] = c.g, o[2] = c.b;
            }
        }
    }
    ForEachTarget([&] {
        Bytes got(want.size());
        // McvImage holds non-const plane pointers, so the shared read-only sweep buffers are cast
        // to fit.
        McvImage src{MCV_PIXEL_FORMAT_NV21,
                     kSide,
                     kSide,
                     {const_cast<uint8_t*>(s.luma.data()), const_cast<uint8_t*>(s.vu.data())},
                     {kSide, kSide}};
        McvImage dst{rounded ? MCV_PIXEL_FORMAT_BGR888 : MCV_PIXEL_FORMAT_RGB888,
                     kSide,
                     kSide,
                     {got.data()},
                     {3 * kSide}};
        ASSERT_EQ(rounded ? mcvColorNV21toBGR888u8(&src, &dst) : mcvColorNV21toRGB888u8(&src, &dst),
                  0);
        ExpectRowsEqual(got.data(), want.data(), 3 * kSide, 3, kSide, RowStep());
    });
}

TEST(Sweep, YuvToRgbStandard) {
    SweepYuvToRgb(false);
}
TEST(Sweep, YuvToRgbRounded) {
    SweepYuvToRgb(true);
}

// AllTriples(true) stores B first, so each pixel's red is Hi, and the reference gets (Hi, Mid, Lo)
// as R, G, B. Both pitches passed to the converter are 3 * kSide.
TEST(Sweep, BgrToHsl) {
    const Bytes src = AllTriples(true);
    Bytes want(3u * kSide * kSide);
    for (int i = 0; i < kSide * kSide; ++i) ref::RgbToHsl({Hi(i), Mid(i), Lo(i)}, &want[3 * i]);
    ForEachTarget([&] {
        Bytes got(want.size());
        ASSERT_EQ(
            mcvColorBGR888toHSL888u8(src.data(), got.data(), kSide, kSide, 3 * kSide, 3 * kSide),
            0);
        ExpectRowsEqual(got.data(), want.data(), 3 * kSide, 3, kSide, RowStep());
    });
}

TEST(Sweep, I420ToHsl) {
    const YuvSweep& s = Yuv();
    Bytes want(3u * kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The HSL reference is fed YuvToRgb14's RGB, not the standard YuvToRgb.
            ref::RgbToHsl(ref::YuvToRgb14(s.Y(x, y), s.U(x, y), s.V(x, y)),
                          &want[3 * (static_cast<size_t>(y) * kSide + x)]);
        }
    }
    ForEachTarget([&] {
        Bytes got(want.size());
        // The pitches kSide, kSide / 2 and 3 * kSide match the luma plane, the quarter-size U and
        // V planes, and the 3-byte output rows.
        ASSERT_EQ(mcvColorI420toHSL888u8(s.luma.data(), s.u.data(), s.v.data(), kSide, kSide,
                                         got.data(), kSide, kSide / 2, 3 * kSide),
                  0);
        ExpectRowsEqual(got.data(), want.data(), 3 * kSide, 3, kSide, RowStep());
    });
}

TEST(Sweep, RgbTo565) {
    const Bytes rgb = AllTriples(false), bgr = AllTriples(true);
    for (uint32_t format : {MCV_PIXEL_FORMAT_RGB565, MCV_PIXEL_FORMAT_BGR565}) {
        // Built once per destination format. RGB888 and BGR888 sources hold the same colour at
        // each pixel, so all four converters are checked against this one buffer.
        Bytes want(2u * kSide * kSide);
        McvImage o{format, kSide, kSide, {want.data()}, {2 * kSide}};
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                int i = y * kSide + x;
                ref::WriteRgb(o, x, y, {Hi(i), Mid(i), Lo(i)}, 0);
            }
        }
        ForEachTarget([&] {
            for (bool from_bgr : {false, true}) {
                Bytes got(want.size());
                McvImage s{from_bgr ? MCV_PIXEL_FORMAT_BGR888 : MCV_PIXEL_FORMAT_RGB888,
                           kSide,
                           kSide,
                           {const_cast<uint8_t*>((from_bgr ? bgr : rgb).data())},
                           {3 * kSide}};
                McvImage d{format, kSide, kSide, {got.data()}, {2 * kSide}};
                int rc = format == MCV_PIXEL_FORMAT_RGB565
                             ? (from_bgr ? mcvColorBGR888toRGB565u8(&s, &d)
                                         : mcvColorRGB888toRGB565u8(&s, &d))
                             : (from_bgr ? mcvColorBGR888toBGR565u8(&s, &d)
                                         : mcvColorRGB888toBGR565u8(&s, &d));
                ASSERT_EQ(rc, 0);
                ExpectRowsEqual(got.data(), want.data(), 2 * kSide, 2, kSide, RowStep());
            }
        });
    }
}

TEST(Sweep, Words565ToHsl) {
    // All 65536 words form a 256 x 256 image with a 512-byte source pitch and a 768-byte output
    // pitch. Every row is checked, so the step is fixed at 1.
    std::vector<uint16_t> words(65536);
    for (int i = 0; i < 65536; ++i) words[i] = static_cast<uint16_t>(i);
    for (bool r_high : {true, false}) {
        Bytes want(3 * 65536);
        for (int i = 0; i < 65536; ++i) {
            // Fields are widened by shifting without bit replication. For example, word 0xFFFF
            // gives 248, 252 and 248.
            int hi = (i >> 11) << 3, g = ((i >> 5) & 63) << 2, lo = (i & 31) << 3;
            // The top five bits are red when r_high is true, which is the case passed to the
            // BGR565 function; otherwise they are blue.
            ref::RgbToHsl(r_high ? ref::Rgb{hi, g, lo} : ref::Rgb{lo, g, hi}, &want[3 * i]);
        }
        ForEachTarget([&] {
            Bytes got(3 * 65536);
            auto fn = r_high ? mcvColorBGR565toHSL888u8 : mcvColorRGB565toHSL888u8;
            ASSERT_EQ(fn(words.data(), got.data(), 256, 256, 512, 768), 0);
            ExpectRowsEqual(got.data(), want.data(), 768, 3, 256, 1);
        });
    }
}

}  // namespace
}  // namespace mcv_test
