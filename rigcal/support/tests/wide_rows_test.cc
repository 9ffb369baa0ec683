// The converters whose vector blocks take a whole vector of bytes at a time
// (64 pixels per block on AVX-512): each target's bytes against the per-pixel
// kernels' bytes, over widths that run several blocks and end in every kind
// of tail, odd and even heights, tight and padded pitches, guard bytes
// included. The sweeps cover every value of the arithmetic; this covers the
// block edges, the chroma order and the channel layouts.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "compare.h"
#include "conversion_cases.h"
#include "image_buffer.h"
#include "mcv_image.h"
#include "simd_control.h"
#include "target_param.h"

namespace mcv_test {
namespace {

#define F(name) MCV_PIXEL_FORMAT_##name
const std::pair<uint32_t, uint32_t> kWideBlockPairs[] = {
    {F(NV21), F(RGB888)},      {F(NV21), F(RGBA8888)}, {F(NV21), F(BGRA8888)},
    {F(NV12), F(RGBA8888)},    {F(NV12), F(BGRA8888)}, {F(LPI422H), F(RGBA8888)},
    {F(LPI422H), F(BGRA8888)}, {F(YUYV), F(NV21)},     {F(YUYV), F(NV12)},
};
#undef F

const int kWidths[] = {2, 62, 63, 64, 65, 66, 127, 128, 129, 130, 191, 255, 257, 1001};
const int kHeights[] = {1, 2, 3, 5};

class WideRows : public ByTarget {};

TEST_P(WideRows, VectorBlocksMatchPerPixelKernels) {
    for (auto [sf, df] : kWideBlockPairs) {
        const ConversionCase* c = CaseForPair(sf, df);
        ASSERT_NE(c, nullptr);
        for (int w : kWidths) {
            for (int h : kHeights) {
                if (h < c->min_h) continue;
                for (int pad : {0, 13}) {
                    SCOPED_TRACE(c->name + " " + std::to_string(w) + "x" + std::to_string(h) +
                                 " pad " + std::to_string(pad));
                    const int src_pad = c->src_packed_rows ? 0 : pad;
                    const int dst_pad = c->dst_packed_rows ? 0 : pad;
                    const uint32_t seed = static_cast<uint32_t>(w * 7 + h);
                    const TestImage src(c->src_format, w, h, src_pad, seed);
                    TestImage got(c->dst_format, w, h, dst_pad, seed + 1);
                    TestImage want = got;
                    mcv::SetVectorPath(false);
                    ASSERT_EQ(c->call(src.desc(), want.desc(), 0x5A), 0);
                    mcv::SetVectorPath(true);
                    ASSERT_EQ(c->call(src.desc(), got.desc(), 0x5A), 0);
                    ASSERT_TRUE(SameBytes(got, want));
                }
            }
        }
    }
}

// The per-pixel kernels are the oracle: every vector target, and only those.
INSTANTIATE_TEST_SUITE_P(Targets, WideRows, ::testing::ValuesIn(VectorTargets()), TargetParamName);

}  // namespace
}  // namespace mcv_test
