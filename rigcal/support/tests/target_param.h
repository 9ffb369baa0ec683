// Runs a parameterised test once per vector target this machine supports,
// and once with the vector path switched off (the per-pixel kernels alone).
#pragma once

#include <gtest/gtest.h>
#include <hwy/highway.h>

#include <string>
#include <vector>

#include "simd_control.h"

namespace mcv_test {

constexpr int64_t kPerPixel = 0;

// The vector targets compiled in and supported here. Without run-time
// dispatch (32-bit ARM) Highway lists none, yet the kernels run on the one
// target they were compiled for.
inline std::vector<int64_t> VectorTargets() {
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    if (targets.empty()) targets.push_back(HWY_STATIC_TARGET);
    return targets;
}

// The target the library picks by itself here (taken before any test
// narrows the supported targets).
inline int64_t BestTarget() {
    static const int64_t best = VectorTargets().front();
    return best;
}

inline std::vector<int64_t> TargetsUnderTest() {
    BestTarget();
    std::vector<int64_t> targets = VectorTargets();
    targets.push_back(kPerPixel);
    return targets;
}

inline std::string TargetParamName(const ::testing::TestParamInfo<int64_t>& info) {
    return info.param == kPerPixel ? "PerPixel" : hwy::TargetName(info.param);
}

class ByTarget : public ::testing::TestWithParam<int64_t> {
  protected:
    void SetUp() override {
        if (GetParam() == kPerPixel) {
            mcv::SetVectorPath(false);
        } else {
            hwy::SetSupportedTargetsForTest(GetParam());
        }
    }
    void TearDown() override {
        mcv::SetVectorPath(true);
        hwy::SetSupportedTargetsForTest(0);
    }
    bool IsBestTarget() const { return GetParam() == BestTarget(); }
};

// Runs `body` once per target of TargetsUnderTest(), for tests whose set-up
// is too costly to repeat per target.
template <typename Body>
void ForEachTarget(Body body) {
    for (int64_t target : TargetsUnderTest()) {
        SCOPED_TRACE(target == kPerPixel ? "PerPixel" : hwy::TargetName(target));
        if (target == kPerPixel) {
            mcv::SetVectorPath(false);
        } else {
            hwy::SetSupportedTargetsForTest(target);
        }
        body();
        mcv::SetVectorPath(true);
        hwy::SetSupportedTargetsForTest(0);
    }
}

#define MCV_INSTANTIATE_BY_TARGET(suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Targets, suite, ::testing::ValuesIn(::mcv_test::TargetsUnderTest()), \
                             ::mcv_test::TargetParamName)

}  // namespace mcv_test
