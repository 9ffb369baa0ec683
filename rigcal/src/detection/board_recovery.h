// Grouping of oriented chessboard corners into boards: seed a 3 x 3 grid around a corner, grow
// it side by side while its energy falls, keep the grids whose energy is low enough.
//
// A board is a CV_32SC1 CvMat of corner indices with at least 3 rows and 3 columns, each corner
// at most once. Corner sequences are taken by const reference and never changed; a corner is
// named by its index. Energies are doubles, lower is better; a null board has 1e10.
#pragma once

#include <opencv2/core/core_c.h>

#include <atomic>
#include <functional>
#include <vector>

#include "detection/corner_primitives.h"

using BoardList = std::vector<CvMat*>;

// Recovers boards from the corners into the caller's list (which must start empty, with count
// 0). The list owns clones; the caller releases every entry with cvReleaseMat. The count always
// equals the list's length. Seeds run in two parallel sweeps (the upper half of the indices
// upward, then the lower half downward); on several threads the boards kept and their order may
// differ from run to run. Returns 0.
int chessboardsFromCornersUsingMask(const CornerPoints& p, const CornerPoints& v1,
                                    const CornerPoints& v2, BoardList& boards, int& count);

// Seed grid in the image frame (columns left to right, rows top to bottom) around `seed`.
// Corners whose entry in the shared mask is non-zero belong to stored boards and are never
// picked as neighbours. Sets `board` to a new 3 x 3 board, or leaves it untouched.
void initChessboardUsingMask(const CornerPoints& p, const CornerPoints& v1, const CornerPoints& v2,
                             CvMat*& board, const std::atomic<int>* mask, int seed);

// Seed grid in the seed's own (v1, v2) frame: rows along v2, columns along v1.
void initChessboard(const CornerPoints& p, const CornerPoints& v1, const CornerPoints& v2,
                    CvMat*& board, int seed);

// Nearest corner from `start` along `direction` (distance along plus 5 times the distance off
// the line; corners behind the start and corners marked 1 are skipped, the lowest index wins a
// tie). Returns the distance, 1e15 with index 0 when no corner qualifies.
double directionalNeighbor(int start, cv::Point_<double> direction, const int* marks,
                           const CornerPoints& p, int& found);

// Grows the board by one line on `side` (0 new first column, 1 new last column, 2 new first
// row, 3 new last row) into a new proposal, or leaves the proposal untouched.
void growChessboard(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal);

// out[k] = p3[k] + 0.75 s3 (cos a3, sin a3), extrapolating the step from p1 to p2 to p3.
void predictCorners(const cv::Point_<double>* p1, const cv::Point_<double>* p2,
                    const cv::Point_<double>* p3, cv::Point_<double>* out, int m);

// Assigns to each of the m predictions a distinct unmarked corner (mark not 1), the globally
// closest pair first. When fewer unmarked corners exist than predictions, out[0] = -1 and
// nothing else is written. The candidates are counted from the marks themselves, so a `marked`
// count that overstates them never lets the candidate array overflow.
void assignClosestCorners(const CornerPoints& p, const int* marks, const cv::Point_<double>* pred,
                          int* out, int m, int marked);

// growChessboard with the caller's marks (1 for every corner that may not be taken) and their
// count.
void growBoardLine(const CvMat* board, const CornerPoints& p, int side, CvMat*& proposal,
                   const int* marks, int marked);

// One growth step: sets `proposal` to `board` grown on `side` (0-3), or leaves it null.
using GrowStep = std::function<void(const CvMat* board, int side, CvMat*& proposal)>;

// Replaces `board` by the best of its four proposals (sides 0-3, the lower side winning a tie)
// while that proposal's energy is strictly lower than the board's.
void growWhileBetter(CvMat*& board, const CornerPoints& p, const GrowStep& grow);

// -(rows cols) + rows cols S, S the worst straightness ratio of three consecutive corners of a
// row or column; 1e10 for a null board.
double chessboardEnergy(const CvMat* board, const CornerPoints& p);

// Element (i, j) of a board.
inline int boardAt(const CvMat* board, int i, int j) {
    return CV_MAT_ELEM(*board, int, i, j);
}
