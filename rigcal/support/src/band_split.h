// How the multi-thread converter splits an image into bands of row pairs.
#pragma once

namespace mcv {

// Splits `height` rows into `bands` bands (bands >= 1). Band b covers rows
// [first[b], end[b]); every band starts on an even row, band 0 takes
// floor(P / B) of the P = height / 2 row pairs, each next band an equal share
// of what remains, and the last band the remaining pairs plus an odd last
// row. Bands can be empty when there are fewer pairs than bands.
void SplitBands(int height, int bands, int* first, int* end);

}  // namespace mcv
