/*
 * Splits rows into bands of whole row pairs. Example: height 9, 4 bands gives 4 pairs, bands
 * [0,2), [2,4), [4,6) and a last band [6,9) that takes the odd row.
 */
#include "band_split.h"

namespace mcv {

void SplitBands(int height, int bands, int* first, int* end) {
    const int pairs = height >> 1;
    int row = 0;
    int share = pairs / bands;
    int remaining = pairs - share;
    first[0] = 0;
    end[0] = 2 * share;
    row = end[0];
    for (int k = 1; k < bands - 1; ++k) {
        share = remaining / (bands - k);
        first[k] = row;
        end[k] = row + 2 * share;
        row = end[k];
        remaining -= share;
    }
    if (bands > 1) {
        first[bands - 1] = row;
        end[bands - 1] = height;
    } else {
        // A single band covers every row.
        end[0] = height;
    }
}

}  // namespace mcv
