// Detection of one camera image into the calibration record, with the circular-marker option.
#pragma once

#include <opencv2/core/core_c.h>

#include "rigcal/lmtc.h"

// Detects the target in `image` (8-bit grey, full resolution) and stores the result under the
// camera slot (0, 1 or 2) of `record`, which must come from LMTC_TriLocateMemory. Corners are
// found on a copy scaled by `scale` (0 < scale <= 1) and refined at full resolution.
//
// Slot 0 also looks for the circular marker in the first square of the first board and sets
// record->markerFlag when it holds exactly one circular blob (it never clears the flag). With
// markerFlag set, each board's corners (row by row) are followed by the centres of the circles
// in its squares, and every square must hold exactly one.
//
// Results: 0; a code of initialCorners (0xB0000001, 0xB0000002) with the slot's corners and
// counter unchanged; 0xB0000002 when the corners with their square centres would not fit the
// record; 0xB0000005 when a square of some board holds no circular blob or more than one, or
// the target does not have the four boards the marker layout is made for (the corners are then
// stored, with the centres that were found). Allocation failures raise cv::Exception or
// std::bad_alloc for the calling entry point to turn into a result code.
int chessboardInitialization(IplImage* image, _tagParameters* record, double scale, int slot);

// Detection for verification: the corners of initialCornersForVer refined at full resolution
// and written into the slot's corners; no marker test. Returns 0 or a code of
// initialCornersForVer.
int chessboardInitializationForVer(IplImage* image, _tagParameters* record, double scale, int slot);
