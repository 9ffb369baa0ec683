// The pure part of a revocation step: the 90% limits and the state move.
#pragma once

#include <stdint.h>

namespace mlcert {

// 90% of a period of hours, in seconds, through 32-bit floats as the schedule has always
// computed it (168 h: 544,320 s). Periods whose seconds do not fit 32 bits are taken at full
// width instead of wrapping.
int64_t NinetyPercentSeconds(uint32_t hours);

struct Limits {
    int64_t query;
    int64_t rgrace;
    int64_t nrgrace;
};

// The state after `elapsed` seconds since the current revocation period began.
uint32_t NextRevocationState(uint32_t state, int64_t elapsed, const Limits& limits);

}  // namespace mlcert
