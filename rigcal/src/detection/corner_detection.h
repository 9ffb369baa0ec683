// Chessboard corners and boards of the multi-board target in one grey image.
#pragma once

#include <opencv2/core/core_c.h>

#include "detection/corner_primitives.h"
#include "rigcal/lmtc.h"

// Finds the corners of `image` (8-bit, one channel), groups them into boards, orients and
// orders the boards (top-left, bottom-left, top-right, bottom-right for four boards), regrows
// them from the target's centre and appends their corners to `corners` (which the caller passes
// empty): board after board, each row by row from its top-left corner.
//
// Results:
//  0                     every board delivered; boardCount = boards; the slot's grid sizes
//                        (slot 0, 1 or 2; other slots write none) hold {columns, rows} per board.
//  0xB0000001            fewer than 10 corners, or a board count other than record->boardNum
//                        (boardCount then unwritten).
//  0xB0000002            without the marker, a board with fewer than 20 corners (the boards
//                        before it stay appended); or a board with more corners than
//                        cornerCols x cornerRows, or more boards or points than the record was
//                        made for (nothing appended, no grid size written).
int initialCorners(_tagParameters* record, IplImage* image, CornerPoints& corners, int& boardCount,
                   int slot);

// The same with a suppression margin of 5 pixels, for verification images.
int initialCornersForVer(_tagParameters* record, IplImage* image, CornerPoints& corners,
                         int& boardCount, int slot);
