// Verification of a stored stereo parameter array on the detected corners of a new image pair,
// without resampling the images: the corners are undistorted, checked against their epipolar
// lines and rectified. The exported entry point, LMSC_ModeVerificationRemap, is declared in
// rigcal/lmtc.h; this is its measuring part.
#pragma once

#include "rigcal/lmtc.h"

namespace rigcal {

// Measures of a working record whose slot 0 holds image A's detection (a part grid of each of
// the four boards; sizes in width0/height0) and slot 2 image B's (every board whole, cols x rows
// corners; sizes in width2/height2), each board's square centres after its corners when
// markerFlag is set. measures[0] = summed symmetric epipolar distances / (2 pairs),
// measures[1] = mean absolute cross-baseline offset after rectification, measures[2] = largest
// absolute offset (-1e10 without pairs). A corner of A whose place would lie outside B's whole
// board (a part grid larger than the board) is not paired.
void remapVerificationMeasures(const double* params, const _tagParameters* work, int cols, int rows,
                               double measures[3]);

}  // namespace rigcal
