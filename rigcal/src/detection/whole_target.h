// Whole-target test and canonical board orientation.
//
// The target carries its boards in two columns; after board recovery each board is brought into
// canonical orientation ([0][0] the top-left corner in the image, the last row starting at the
// bottom-left corner) and the boards are ordered left column top to bottom, then right column
// top to bottom. The whole-target test then regrows each of the first four boards from the
// corner next to the target's centre, away from the boards tested before it.
#pragma once

#include <vector>

#include "detection/board_recovery.h"

// Regrows boards list[order[k]] for positions k = 0..3 (positions beyond 3 keep their board).
// A regrown board replaces the old one, in canonical orientation, unless its energy is more
// than 25 above the old board's. Runs on the calling thread.
void testForWholeChessboard(BoardList& boards, std::vector<int> order, const CornerPoints& p,
                            const CornerPoints& v1, const CornerPoints& v2);

// Growth step of the test: sides 0 new last column, 1 new last row, 2 new first column, 3 new
// first row. Sets the board's corners to 1 in `marks` (kept there) and assigns only corners
// that are unmarked; `marked` is the count of corners marked before the call.
void growChessboardForTest(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal,
                           int* marks, int marked);

// A new board holding `board` in canonical orientation.
CvMat* canonicalBoard(const CvMat* board, const CornerPoints& p);

// Board numbers in target order: sorted by centre x, the first n/2 form the left column and the
// rest the right column, each sorted by centre y; left column first.
std::vector<int> targetOrder(const BoardList& boards, const CornerPoints& p);
