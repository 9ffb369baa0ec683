// The element-wise steps of the corner likelihood on the best vector unit of the machine: one
// template set's case maximum and its fold into the likelihood. Each lane does what the scalar
// element rules of the toolbox (elementMinimum, elementMaximum) do, in the same order, so the
// results equal the plain loops bit for bit, NaN, ties and signed zeros included.
#pragma once

#include <cstddef>

namespace rigcal {

// out[i] = the larger case map of the responses a1[i], a2[i], b1[i], b2[i] for i < n:
// mu = (((a1 + a2) + b1) + b2) * 0.25, case1 = min(min(a1 - mu, a2 - mu), min(mu - b1, mu - b2)),
// case2 = min(min(mu - a1, mu - a2), min(b1 - mu, b2 - mu)), out = max(case1, case2), with the
// toolbox's elementMinimum and elementMaximum. out may not overlap the inputs.
void caseMaximumRow(const float* a1, const float* a2, const float* b1, const float* b2, float* out,
                    size_t n);

// likelihood[i] = elementMaximum(m[i], likelihood[i]) for i < n.
void foldRow(const float* m, float* likelihood, size_t n);

}  // namespace rigcal
