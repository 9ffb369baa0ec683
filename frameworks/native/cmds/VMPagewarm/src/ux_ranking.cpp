/*
 * Stores the row at index count, then swaps it upward up to kMaxRankClimb times while the
 * predecessor's slot count leads by at most 2 and the row's bind duration is larger.
 */
#include "ux_ranking.h"

#include <utility>

namespace preload {

int RankAppend(_pkg_ux_top_details* list, int count, const _pkg_ux_top_details& row) {
    int k = count;
    list[k] = row;
    for (int climbed = 0; climbed < kMaxRankClimb && k > 0; ++climbed, --k) {
        const _pkg_ux_top_details& above = list[k - 1];
        const _pkg_ux_top_details& here = list[k];
        if (above.slot_count - here.slot_count > 2 || here.bindApp_dur <= above.bindApp_dur) break;
        std::swap(list[k - 1], list[k]);
    }
    return k;
}

}  // namespace preload
