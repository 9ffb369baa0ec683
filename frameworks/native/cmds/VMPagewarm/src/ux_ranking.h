// Local re-ranking of the app-usage candidates: a row whose slot count is at
// most 2 below its predecessor's but whose bind duration is larger moves up,
// at most four places.
#pragma once

#include "preload/preload.h"

namespace preload {

inline constexpr int kMaxRankClimb = 4;

// Stores `row` as record `count` of `list` (room for count + 1 records) and
// lets it climb. Returns the index where it ended.
int RankAppend(_pkg_ux_top_details* list, int count, const _pkg_ux_top_details& row);

}  // namespace preload
