// Skin whitening (reference, vector and per-pair forms) and the merge weight
// map, against a reference written from the algorithm.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "mcv_enhance.h"
#include "target_param.h"

namespace mcv_test {
namespace {

// An NV21 image with a packed luma plane, its chroma right after, and a mask.
struct SkinScene {
    // mask_stride is wider than the width, so mask rows are padded while luma rows are packed.
    int w, h, mask_stride;
    std::vector<uint8_t> pixels, mask;
    std::vector<int32_t> curve;
    SkinImageDesc desc{};

    SkinScene(int width, int height, uint32_t seed) : w(width), h(height) {
        std::mt19937 rng(seed);
        mask_stride = w + 3;
        // The chroma pitch rounds the width up to even: w = 5 gives 6 bytes, three VU pairs.
        const int chroma_pitch = 2 * ((w + 1) / 2);
        // Luma w*h bytes, then (h+1)/2 chroma rows, plus 16 spare bytes past the end.
        pixels.resize(static_cast<size_t>(w) * h + chroma_pitch * ((h + 1) / 2) + 16);
        mask.resize(static_cast<size_t>(mask_stride) * h);
        for (auto& p : pixels) p = static_cast<uint8_t>(rng());
        // About a third of the mask bytes are zero; the rest are random.
        for (auto& m : mask) m = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        curve.resize(256);
        for (auto& c : curve) c = static_cast<int32_t>(rng() % 256);
        desc.width = w;
        desc.height = h;
        desc.pitch[0] = w;
        desc.pitch[1] = chroma_pitch;
        // Only plane[0] is set; the chroma is expected right after the luma, at plane[0] + w*h.
        desc.plane[0] = pixels.data();
    }
};

// Floor division by 2^n that also rounds negatives down: FloorShift(-1, 8) is -1, while -1 / 256
// in C++ is 0.
int64_t FloorShift(int64_t v, int n) {
    const int64_t d = int64_t{1} << n;
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// The algorithm, block by block, for the blocks of columns >= first_column.
void ReferenceSkin(SkinScene& s, int strength, int first_column) {
    uint8_t* luma = s.pixels.data();
    uint8_t* chroma = luma + s.w * s.h;
    // Whole 2x2 blocks only: for odd h or w the last row or column is left unchanged.
    for (int i = 0; i < s.h / 2; ++i) {
        for (int j = 0; j < s.w / 2; ++j) {
            const int x = 2 * j;
            if (x < first_column) continue;
            const uint8_t* m0 = &s.mask[2 * i * s.mask_stride];
            const uint8_t* m1 = m0 + s.mask_stride;
            // m is the sum of four mask bytes (0 to 1020); w is their mean (0 to 255), and k =
            // floor(m * strength / 1024) in 64 bits, so even INT_MIN and INT_MAX strengths do not
            // overflow.
            const int64_t m = m0[x] + m0[x + 1] + m1[x] + m1[x + 1];
            const int64_t w = m / 4, k = FloorShift(m * strength, 10);
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    uint8_t& y = luma[(2 * i + dy) * s.w + x + dx];
                    // Blends y towards curve[y] with weight w/256, in 64 bits because curve values
                    // may be near the int32 limits.
                    const int64_t sum = y * (256 - w) + w * static_cast<int64_t>(s.curve[y]);
                    // Only the low byte is kept, so an out-of-range blend wraps rather than
                    // saturating.
                    y = static_cast<uint8_t>(FloorShift(sum, 8) & 0xFF);
                }
            }
            // The block's VU pair sits in chroma row i at column x: V at x, U at x+1.
            uint8_t* vu = chroma + i * s.desc.pitch[1] + x;
            // V moves only when at least 129: V = 200 gives vp = 72, v = floor(23904 / 256) - 72 =
            // 21; with a large k the rise is capped at 4 (giving 204) and the sum at 255.
            if (vu[0] >= 129) {
                const int64_t vp = vu[0] - 128, v = FloorShift(332 * vp, 8) - vp;
                const int64_t e = std::max<int64_t>(FloorShift(v * k, 8), 0);
                vu[0] =
                    static_cast<uint8_t>(std::min<int64_t>(vu[0] + std::min<int64_t>(e, 4), 255));
            }
            // U moves only when at most 127: U = 100 gives up = -28, a = floor(-1428 / 128) + 28 =
            // 16; with a large positive k the rise is capped at 9, giving 109.
            if (vu[1] <= 127) {
                const int64_t up = vu[1] - 128, a = FloorShift(51 * up, 7) - up;
                const int64_t g = FloorShift(k * a, 8);
                vu[1] = static_cast<uint8_t>(vu[1] + std::min<int64_t>(std::max<int64_t>(g, 0), 9));
            }
        }
    }
}

using SkinFn = int (*)(SkinImageDesc*, const uint8_t*, int, const int32_t*, int);

class Skin : public ByTarget {};

TEST_P(Skin, AllFormsMatchTheReference) {
    // The strengths include zero, a negative and both int extremes, which push k and its products
    // far from the usual range.
    const int strengths[] = {0,
                             1,
                             300,
                             1024,
                             5000,
                             -700,
                             std::numeric_limits<int>::max(),
                             std::numeric_limits<int>::min()};
    // Widths around multiples of 16 exercise both the 16-column vector blocks and the columns left
    // over after them.
    for (int w : {1, 2, 3, 5, 15, 16, 17, 33, 64, 65}) {
        for (int h : {1, 2, 3, 6}) {
            for (int strength : strengths) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " strength " +
                             std::to_string(strength));
                SkinScene base(w, h, w * 31 + h);
                // The 5000 case swaps in curve values near INT32_MAX and INT32_MIN, so the luma
                // blend needs more than 32 bits.
                if (strength == 5000) {  // a wild curve: products beyond 32 bits
                    for (int i = 0; i < 256; ++i)
                        base.curve[i] = i % 2 ? INT32_MAX - i : INT32_MIN + i;
                }
                SkinScene want = base;
                ReferenceSkin(want, strength, 0);
                for (SkinFn fn :
                     {_SkinWhitenByMask_YUV420_VUVU, _SkinWhitenByMask_YUV420_VUVU_neon}) {
                    SkinScene got = base;
                    // The copied desc still points into base's pixels, so plane[0] must be
                    // re-aimed at the copy's own buffer before the call.
                    got.desc.plane[0] = got.pixels.data();
                    EXPECT_EQ(
                        fn(&got.desc, got.mask.data(), got.mask_stride, got.curve.data(), strength),
                        0);
                    ASSERT_EQ(got.pixels, want.pixels);
                }
                // The per-pair form covers the columns the vector blocks leave over.
                SkinScene tail = base, got = base;
                // The per-pair form must change only the columns from 16 * (w / 16) on; for w = 33
                // that is column 32 alone.
                ReferenceSkin(tail, strength, 16 * (w / 16));
                got.desc.plane[0] = got.pixels.data();
                EXPECT_EQ(
                    _SkinWhitenByMask_YUV420_VUVU_ARMv7(&got.desc, got.mask.data(), got.mask_stride,
                                                        got.curve.data(), strength),
                    0);
                ASSERT_EQ(got.pixels, tail.pixels);
            }
        }
    }
}

MCV_INSTANTIATE_BY_TARGET(Skin);

TEST(SkinExamples, MaskAndStrengthEdges) {
    SkinScene s(6, 3, 4);
    const std::vector<uint8_t> original = s.pixels;
    // An all-zero mask gives w = 0 and k = 0, so luma stays y * 256 >> 8 = y and neither chroma
    // step adds anything.
    std::fill(s.mask.begin(), s.mask.end(), 0);
    _SkinWhitenByMask_YUV420_VUVU(&s.desc, s.mask.data(), s.mask_stride, s.curve.data(), 900);
    EXPECT_EQ(s.pixels, original) << "a zero mask changes nothing";

    // A full mask with strength 0 gives w = 255 and k = 0: luma becomes (y + 255 * curve[y]) >> 8
    // and the chroma additions are all zero.
    std::fill(s.mask.begin(), s.mask.end(), 255);
    _SkinWhitenByMask_YUV420_VUVU(&s.desc, s.mask.data(), s.mask_stride, s.curve.data(), 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            const uint8_t was = original[y * 6 + x];
            const int want = y < 2 ? (was + 255 * s.curve[was]) >> 8 : was;  // row 2 has no pair
            EXPECT_EQ(s.pixels[y * 6 + x], want) << x << "," << y;
        }
    }
    // The chroma starts at byte 6 * 3 = 18, right after the luma.
    EXPECT_TRUE(std::equal(s.pixels.begin() + 18, s.pixels.end(), original.begin() + 18))
        << "strength 0 leaves the chroma";

    SkinScene v(4, 2, 5);
    // For a 4 x 2 scene the single chroma row begins at byte 8.
    uint8_t* vu = v.pixels.data() + 8;
    vu[0] = 255, vu[1] = 0, vu[2] = 200, vu[3] = 100;
    std::fill(v.mask.begin(), v.mask.end(), 255);
    // Strength 2^20 with a full mask gives k = 1020 * 1024, large enough that every chroma step
    // reaches its cap.
    _SkinWhitenByMask_YUV420_VUVU(&v.desc, v.mask.data(), v.mask_stride, v.curve.data(), 1 << 20);
    EXPECT_EQ(vu[0], 255) << "V stays at its maximum";
    EXPECT_EQ(vu[1], 9) << "U rises by at most 9";
    EXPECT_EQ(vu[2], 204) << "V rises by at most 4";
    EXPECT_EQ(vu[3], 109);
}

// Records of 80 bytes whose first int32 is the accumulated value.
std::vector<int32_t> Records(const std::vector<int32_t>& values) {
    // Each record is 20 int32 (80 bytes); the filler makes any read past the first field change
    // the result.
    std::vector<int32_t> r(values.size() * 20, 0x5A5A5A5A);
    for (size_t i = 0; i < values.size(); ++i) r[20 * i] = values[i];
    return r;
}

TEST(MergeWeights, WorkedExamples) {
    auto rec = Records({256, 260, 1276, 2000, 255, -5, INT32_MIN, INT32_MAX});
    uint8_t w[8];
    memset(w, 0xEE, sizeof(w));
    // With 1 frame nothing is written.
    CalcMergeWeightMap_neon(rec.data(), w, 4, 1);
    EXPECT_EQ(w[0], 0xEE) << "frames 1 writes nothing";
    // With 5 frames each weight is (value - 256) / 4, clamped to 0..255: 260 gives 1, 1276 gives
    // 1020 / 4 = 255, 2000 clamps to 255, and 255 and -5 give 0.
    CalcMergeWeightMap_neon(rec.data(), w, 8, 5);
    const uint8_t want[8] = {0, 1, 255, 255, 0, 0, 0, 255};
    EXPECT_EQ(0, memcmp(w, want, 8));
}

class MergeByIndex : public ByTarget {};

// Indices in whole groups of 8 divide in single precision, the rest exactly:
// with 41 frames between, 297 gives 41 * (1 / 41.0f) = 0.99999994 -> 0 in
// float but 1 by integer division.
TEST_P(MergeByIndex, FloatGroupsThenIntegerTail) {
    // Counts just below, at and above multiples of 8, so both the float groups and the integer
    // tail are exercised.
    for (int count : {7, 8, 9, 15, 16, 17, 40, 70, 129}) {
        std::vector<int32_t> values(count, 297);
        auto rec = Records(values);
        // One guard byte past count checks that nothing is written beyond the last index.
        std::vector<uint8_t> w(count + 1, 0xEE);
        CalcMergeWeightMap_neon(rec.data(), w.data(), count, 42);
        for (int t = 0; t < count; ++t) {
            // Indices in whole groups of 8 get the float result 0; the tail gets the exact result
            // 1.
            EXPECT_EQ(w[t], t < count / 8 * 8 ? 0 : 1) << "count " << count << " index " << t;
        }
        EXPECT_EQ(w[count], 0xEE);
    }
    std::mt19937 rng(3);
    std::vector<int32_t> values(203);
    for (auto& v : values) v = static_cast<int32_t>(rng() % 100000) - 1000;
    auto rec = Records(values);
    std::vector<uint8_t> w(203);
    // With 9 frames the divisor is 8; 200 of the 203 indices fall in whole groups of 8, so the
    // last 3 use integer division.
    CalcMergeWeightMap_neon(rec.data(), w.data(), 203, 9);
    const float inv = 1.0f / 8.0f;
    for (int t = 0; t < 203; ++t) {
        // The static_cast truncates towards zero, like the integer division in the tail.
        int q = t < 200 ? static_cast<int>(static_cast<float>(values[t] - 256) * inv)
                        : (values[t] - 256) / 8;
        EXPECT_EQ(w[t], q < 0 ? 0 : q > 255 ? 255 : q) << t;
    }
}

MCV_INSTANTIATE_BY_TARGET(MergeByIndex);

}  // namespace
}  // namespace mcv_test
