// Case maps and likelihood fold, compiled once per vector target with one dispatch table.
#undef HWY_TARGET_INCLUDE
// Naming this file lets foreach_target include it again once per vector target, so the
// HWY_NAMESPACE block below is compiled once for each target.
#define HWY_TARGET_INCLUDE "detection/case_map_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "detection/case_map_rows.h"
#include "detection/toolbox.h"

HWY_BEFORE_NAMESPACE();
namespace rigcal {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The lanes of elementMinimum and elementMaximum: a NaN difference compares false and gives y.
template <class D, class V>
HWY_INLINE V Minimum(D d, V x, V y) {
    return hn::IfThenElse(hn::Lt(hn::Sub(x, y), hn::Zero(d)), x, y);
}

// Takes x only when x - y is strictly positive; equal values, including +0 against -0, give y, as
// Minimum does.
template <class D, class V>
HWY_INLINE V Maximum(D d, V x, V y) {
    return hn::IfThenElse(hn::Gt(hn::Sub(x, y), hn::Zero(d)), x, y);
}

// Whole vectors first with unaligned loads, then the remaining elements one by one; with 4 lanes
// and n = 10, elements 0 to 7 go through the vector loop and 8 and 9 through the tail.
void CaseMaximumRowSimd(const float* a1, const float* a2, const float* b1, const float* b2,
                        float* out, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    const auto quarter = hn::Set(d, 0.25f);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        const auto va1 = hn::LoadU(d, a1 + i), va2 = hn::LoadU(d, a2 + i);
        const auto vb1 = hn::LoadU(d, b1 + i), vb2 = hn::LoadU(d, b2 + i);
        // The same left-to-right sum as the scalar tail, so mu rounds the same way in both loops.
        const auto mu = hn::Mul(hn::Add(hn::Add(hn::Add(va1, va2), vb1), vb2), quarter);
        const auto case1 = Minimum(d, Minimum(d, hn::Sub(va1, mu), hn::Sub(va2, mu)),
                                   Minimum(d, hn::Sub(mu, vb1), hn::Sub(mu, vb2)));
        const auto case2 = Minimum(d, Minimum(d, hn::Sub(mu, va1), hn::Sub(mu, va2)),
                                   Minimum(d, hn::Sub(vb1, mu), hn::Sub(vb2, mu)));
        hn::StoreU(Maximum(d, case1, case2), d, out + i);
    }
    for (; i < n; ++i) {
        // The scalar tail applies the toolbox rules themselves, so the last elements cannot differ
        // from the vector lanes.
        const float mu = (((a1[i] + a2[i]) + b1[i]) + b2[i]) * 0.25f;
        const float case1 = elementMinimum(elementMinimum(a1[i] - mu, a2[i] - mu),
                                           elementMinimum(mu - b1[i], mu - b2[i]));
        const float case2 = elementMinimum(elementMinimum(mu - a1[i], mu - a2[i]),
                                           elementMinimum(b1[i] - mu, b2[i] - mu));
        out[i] = elementMaximum(case1, case2);
    }
}

// Folds in place: likelihood[i] changes only where m[i] is strictly greater, so a NaN in either
// leaves the likelihood value.
void FoldRowSimd(const float* m, float* likelihood, size_t n) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(Maximum(d, hn::LoadU(d, m + i), hn::LoadU(d, likelihood + i)), d,
                   likelihood + i);
    for (; i < n; ++i) likelihood[i] = elementMaximum(m[i], likelihood[i]);
}

}  // namespace HWY_NAMESPACE
}  // namespace rigcal
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rigcal {

// HWY_EXPORT builds a table with one entry per compiled target; HWY_DYNAMIC_DISPATCH picks the
// best entry for the running CPU at the call.
HWY_EXPORT(CaseMaximumRowSimd);
HWY_EXPORT(FoldRowSimd);

void caseMaximumRow(const float* a1, const float* a2, const float* b1, const float* b2, float* out,
                    size_t n) {
    HWY_DYNAMIC_DISPATCH(CaseMaximumRowSimd)(a1, a2, b1, b2, out, n);
}

void foldRow(const float* m, float* likelihood, size_t n) {
    HWY_DYNAMIC_DISPATCH(FoldRowSimd)(m, likelihood, n);
}

}  // namespace rigcal
#endif
