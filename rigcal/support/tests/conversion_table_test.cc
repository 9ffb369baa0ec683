// Every descriptor converter, the dispatcher over its 79 pairs and the
// multi-thread converter over its 44, against the per-pixel reference: odd
// and even sizes, tight, padded and exact-size pitches, guard bytes around
// every plane, compared byte for byte, for every vector target.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "compare.h"
#include "conversion_cases.h"
#include "image_buffer.h"
#include "mcv_color_cvt.h"
#include "target_param.h"
#include "test_root.h"

namespace mcv_test {
namespace {

// Widths, and on the best target also heights: every size from 1 to 7, plus values just below, at
// and above 16 and 32, and 65, so both multiples and non-multiples of 16 are run.
const int kSizes[] = {1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 31, 32, 33, 65};
// Heights used on targets other than the best one, which keeps the full width sweep but cuts the
// number of rows tried.
const int kFewHeights[] = {1, 2, 3, 4, 5};

// Pitch modes: tight rows, rows padded by an odd count, and exact-size heap
// blocks without guards (over-reads then hit AddressSanitizer).
enum Pitch { kTight = 0, kPadded = 13, kExact = -1 };

// rc is the converter's return value; src and dst are the images after the call; expected holds
// the bytes dst must match.
struct Outcome {
    int rc;
    TestImage src, dst, expected;
};

// Converts one image with `call` and builds the expected destination.
Outcome Convert(const ConversionCase& c, int w, int h, Pitch pitch, uint32_t seed,
                const std::function<int(const McvImage*, McvImage*)>& call) {
    // Packed-row images ignore the odd padding, but still take the exact-size mode. For example,
    // kPadded (13) gives 0 for a packed side, while kExact (-1) fails pitch > 0 and is passed
    // through unchanged.
    const int src_pad = c.src_packed_rows && pitch > 0 ? 0 : pitch;
    const int dst_pad = c.dst_packed_rows && pitch > 0 ? 0 : pitch;
    TestImage src(c.src_format, w, h, src_pad, seed), dst(c.dst_format, w, h, dst_pad, seed + 1);
    // expected starts as a copy of dst, so when the size is below the minimum and the reference
    // does not run, Check demands that dst was left untouched.
    TestImage expected = dst;
    // Kept so the converter can be checked for writing into its source.
    const TestImage src_before = src;
    int rc = call(src.desc(), dst.desc());
    EXPECT_TRUE(SameBytes(src, src_before)) << "the source was modified";
    // The reference gets 0x5A, the low 8 bits of the 0x15A that the callers pass, because
    // converters reduce alpha to 8 bits before use.
    if (w >= c.min_w && h >= c.min_h) c.reference(*src.desc(), *expected.desc(), 0x5A);
    return Outcome{rc, std::move(src), std::move(dst), std::move(expected)};
}

void Check(const ConversionCase& c, int w, int h, const Outcome& r) {
    // Sizes under the case's minimum must be rejected with -2, and all others must succeed with 0.
    const bool accepted = w >= c.min_w && h >= c.min_h;
    EXPECT_EQ(r.rc, accepted ? 0 : -2);
    // This holds in both outcomes: either the reference output, or the untouched seeded bytes
    // after a rejection.
    EXPECT_TRUE(SameBytes(r.dst, r.expected));
}

// Runs once per vector target through the ByTarget parameter.
class ConversionTable : public ByTarget {};

TEST_P(ConversionTable, EveryConverterMatchesReference) {
    // Only the best target sweeps every height and the tight pitch; other targets use kFewHeights
    // and only the padded and exact pitches.
    const bool full = IsBestTarget();
    for (const ConversionCase& c : AllConversionCases()) {
        for (int w : kSizes) {
            std::vector<int> heights(std::begin(kFewHeights), std::end(kFewHeights));
            if (full) heights.assign(std::begin(kSizes), std::end(kSizes));
            for (int h : heights) {
                for (Pitch pitch : {kTight, kPadded, kExact}) {
                    if (!full && pitch == kTight) continue;
                    SCOPED_TRACE(c.name + " " + std::to_string(w) + "x" + std::to_string(h) +
                                 " pad " + std::to_string(pitch));
                    // The seed differs per size, e.g. 17x3 gives 17*131+3 = 2230, so each size
                    // converts different pixel data.
                    Outcome r = Convert(
                        c, w, h, pitch, static_cast<uint32_t>(w * 131 + h),
                        [&](const McvImage* s, McvImage* d) { return c.call(s, d, 0x15A); });
                    Check(c, w, h, r);
                    // Stops at the first failing size so one broken converter does not flood the
                    // log.
                    if (HasFailure()) return;
                }
            }
        }
    }
}

MCV_INSTANTIATE_BY_TARGET(ConversionTable);

// The dispatcher's pairs, as the conversion front end lists them.
const std::pair<uint32_t, uint32_t> kDispatcherPairs[] = {
#define P(a, b) \
    { MCV_PIXEL_FORMAT_##a, MCV_PIXEL_FORMAT_##b }
    P(BGR888, BGR565),   P(BGR888, RGB565),    P(BGR888, ARGB8888),  P(BGR888, YUYV),
    P(BGR888, YVYU),     P(BGR888, UYVY),      P(BGR888, VYUY),      P(BGR888, I420),
    P(BGR888, I422H),    P(BGR888, NV12),      P(BGR888, NV21),      P(RGB888, BGR565),
    P(RGB888, RGB565),   P(RGB888, BGR888),    P(RGB888, ARGB8888),  P(RGB888, YUYV),
    P(RGB888, YVYU),     P(RGB888, UYVY),      P(RGB888, VYUY),      P(RGB888, I420),
    P(RGB888, I422H),    P(RGB888, YV24),      P(RGB888, NV12),      P(RGB888, NV21),
    P(BGRA8888, I420),   P(BGRA8888, NV12),    P(BGRA8888, NV21),    P(BGRA8888, LPI422H),
    P(RGBA8888, BGR888), P(RGBA8888, YUYV),    P(RGBA8888, I420),    P(RGBA8888, NV12),
    P(RGBA8888, NV21),   P(RGBA8888, LPI422H), P(YUV, NV21),         P(YUYV, BGR888),
    P(YUYV, RGB888),     P(YUYV, RGBA8888),    P(YUYV, I420),        P(YUYV, NV12),
    P(YUYV, NV21),       P(I420, BGR888),      P(I420, RGB888),      P(I420, BGRA8888),
    P(I420, RGBA8888),   P(I420, YUYV),        P(I420, NV21),        P(I422V, YUYV),
    P(I422V, I420),      P(I422V, NV12),       P(I422V, NV21),       P(I422V, LPI422H),
    P(I422H, YUYV),      P(I422H, I420),       P(I422H, NV12),       P(I422H, NV21),
    P(I422H, LPI422H),   P(I444, YUYV),        P(I444, I420),        P(I444, NV12),
    P(I444, NV21),       P(I444, LPI422H),     P(YV12, BGR888),      P(YV12, RGB888),
    P(YV12, NV21),       P(NV12, BGRA8888),    P(NV12, RGBA8888),    P(NV12, YUYV),
    P(NV12, I420),       P(NV12, NV21),        P(NV21, BGR888),      P(NV21, RGB888),
    P(NV21, BGRA8888),   P(NV21, RGBA8888),    P(NV21, YUV),         P(NV21, YUYV),
    P(NV21, I420),       P(LPI422H, BGRA8888), P(LPI422H, RGBA8888),
};

// The multi-thread converter's band callbacks, in index order.
const std::pair<uint32_t, uint32_t> kBandPairs[] = {
    P(NV21, RGBA8888),    P(NV21, RGB888),      P(NV21, BGR888),      P(NV21, I420),
    P(NV21, BGRA8888),    P(NV12, I420),        P(NV12, RGBA8888),    P(NV12, BGRA8888),
    P(I420, RGBA8888),    P(I420, RGB888),      P(I420, NV21),        P(I420, YUYV),
    P(I420, BGRA8888),    P(I420, BGR888),      P(RGBA8888, NV21),    P(RGBA8888, NV12),
    P(RGBA8888, I420),    P(BGRA8888, NV21),    P(BGRA8888, NV12),    P(BGRA8888, I420),
    P(RGB888, I420),      P(BGR888, I420),      P(BGR888, NV21),      P(I422H, I420),
    P(I422H, NV21),       P(I422H, NV12),       P(I422H, YUYV),       P(I422H, LPI422H),
    P(I422V, I420),       P(I422V, NV21),       P(I422V, NV12),       P(I422V, YUYV),
    P(I422V, LPI422H),    P(I444, I420),        P(I444, NV21),        P(I444, NV12),
    P(I444, YUYV),        P(I444, LPI422H),     P(BGRA8888, LPI422H), P(LPI422H, BGRA8888),
    P(RGBA8888, LPI422H), P(LPI422H, RGBA8888), P(YUYV, BGR888),      P(BGR888, YUYV),
#undef P
};

TEST(Dispatcher, EveryPairRunsItsConverter) {
    // Guards the table's length against the 79 pairs of the dispatcher.
    ASSERT_EQ(std::size(kDispatcherPairs), 79u);
    for (auto [sf, df] : kDispatcherPairs) {
        const ConversionCase* c = CaseForPair(sf, df);
        // Every dispatcher pair must map to a case; otherwise the loop below would dereference
        // null.
        ASSERT_NE(c, nullptr);
        for (int w : {1, 3, 16, 33}) {
            for (int h : {1, 2, 5}) {
                SCOPED_TRACE("mcvColorCvt as " + c->name + " " + std::to_string(w) + "x" +
                             std::to_string(h));
                // Alpha 0x15A reaches the converters as 0x5A.
                Outcome r = Convert(*c, w, h, kPadded, 99, [](const McvImage* s, McvImage* d) {
                    // mcvColorCvt receives 0x15A and must mask it the same way the direct calls
                    // do, since Convert hands the reference 0x5A.
                    return mcvColorCvt(s, d, 0x15A);
                });
                Check(*c, w, h, r);
            }
        }
    }
}

TEST(Dispatcher, UnknownPairsAndNullPointers) {
    // RGB565 to RGB888 is not a dispatcher pair; neither are RGB565 to NV21 or NV21 to NV21, tried
    // next. All three must give -2.
    TestImage src(MCV_PIXEL_FORMAT_RGB565, 4, 4, 0, 1), dst(MCV_PIXEL_FORMAT_RGB888, 4, 4, 0, 2);
    const TestImage before = dst;
    EXPECT_EQ(mcvColorCvt(src.desc(), dst.desc(), 0), -2);
    dst.desc()->format = MCV_PIXEL_FORMAT_NV21;
    EXPECT_EQ(mcvColorCvt(src.desc(), dst.desc(), 0), -2);
    src.desc()->format = MCV_PIXEL_FORMAT_NV21;
    dst.desc()->format = MCV_PIXEL_FORMAT_NV21;
    EXPECT_EQ(mcvColorCvt(src.desc(), dst.desc(), 0), -2);
    // None of the rejected calls may write into the destination.
    EXPECT_TRUE(SameBytes(dst, before));
    // A null image is reported as -1, distinct from the -2 of an unknown pair.
    EXPECT_EQ(mcvColorCvt(nullptr, dst.desc(), 0), -1);
    EXPECT_EQ(mcvColorCvt(src.desc(), nullptr, 0), -1);
}

TEST(Dispatcher, BandIndices) {
    for (size_t i = 0; i < std::size(kBandPairs); ++i) {
        // Images with empty plane arrays are enough here; the returned index must equal the pair's
        // position in kBandPairs.
        McvImage s{kBandPairs[i].first, 2, 2, {}, {}}, d{kBandPairs[i].second, 2, 2, {}, {}};
        EXPECT_EQ(mcvColorCvtFunc(&s, &d), static_cast<int>(i));
    }
    McvImage bgr{MCV_PIXEL_FORMAT_BGR888, 2, 2, {}, {}}, rgb{MCV_PIXEL_FORMAT_RGB888, 2, 2, {}, {}},
        nv21{MCV_PIXEL_FORMAT_NV21, 2, 2, {}, {}};
    // BGR888 to NV21 sits at position 22 of kBandPairs (rows of four: 20 RGB888/I420, 21
    // BGR888/I420, 22). RGB888 to NV21 is a dispatcher pair with no band, so it gives -1.
    EXPECT_EQ(mcvColorCvtFunc(&bgr, &nv21), 22);
    EXPECT_EQ(mcvColorCvtFunc(&rgb, &nv21), -1);
    int with_band = 0;
    for (auto [sf, df] : kDispatcherPairs) {
        McvImage s{sf, 2, 2, {}, {}}, d{df, 2, 2, {}, {}};
        // Adds 1 for each dispatcher pair that has a band index of 0 or more.
        with_band += mcvColorCvtFunc(&s, &d) >= 0;
    }
    // 44 matches the length of kBandPairs, so exactly 44 of the 79 dispatcher pairs must be served
    // by a band.
    EXPECT_EQ(with_band, 44);
}

// The multi-thread converter gives the single-call bytes for every band pair.
class MultiThread : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must be set up before the init call, which then sees 4 CPUs; kept alive until the
        // fixture is destroyed.
        counts_ = std::make_unique<FakeCpuCounts>(4, 4);  // 4 workers, 16 bands
        handle_ = mcvColorCvtInit_MultiThreads(nullptr);
        ASSERT_NE(handle_, nullptr);
        // 4 workers give 16 bands; the heights tested below fall both under and over that count.
        ASSERT_EQ(handle_->band_count, 16);
    }
    // Teardown also runs after a failed SetUp; uninit must return 0.
    void TearDown() override { EXPECT_EQ(mcvColorCvtUnInit_MultiThreads(nullptr, handle_), 0); }
    // Declared first, so it is constructed before counts_ and destroyed after it.
    TempRoot root_;
    std::unique_ptr<FakeCpuCounts> counts_;
    McvColorCvtMT* handle_ = nullptr;
};

TEST_F(MultiThread, EveryBandPairMatchesReference) {
    // Passed by pointer and already 8 bits, equal to the 0x5A that Convert gives the reference.
    const uint8_t alpha = 0x5A;
    for (auto [sf, df] : kBandPairs) {
        const ConversionCase* c = CaseForPair(sf, df);
        ASSERT_NE(c, nullptr);
        for (int w : {1, 2, 3, 17, 33}) {
            // Heights from 1 to 65 give both fewer and more rows than the 16 bands.
            for (int h : {1, 2, 3, 7, 20, 33, 65}) {
                SCOPED_TRACE("bands of " + c->name + " " + std::to_string(w) + "x" +
                             std::to_string(h));
                // A fixed seed and padded pitches; the banded result must equal the single-call
                // reference byte for byte, guard bytes included.
                Outcome r = Convert(*c, w, h, kPadded, 5, [&](const McvImage* s, McvImage* d) {
                    return mcvColorCvtProcess_MultiThreads(handle_, s, d, &alpha);
                });
                Check(*c, w, h, r);
            }
        }
    }
}

}  // namespace
}  // namespace mcv_test
