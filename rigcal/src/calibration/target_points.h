// Geometry of the chessboard target: where each board's detected corners and square centres lie
// in the board's own plane (z = 0).
#pragma once

#include <opencv2/core/types_c.h>
#include <opencv2/core/types.hpp>

#include <vector>

namespace rigcal {

using BoardObjectPoints = std::vector<cv::Point3d>;
using ObjectPoints = std::vector<BoardObjectPoints>;         // per board
using ImagePoints = std::vector<std::vector<CvPoint2D32f>>;  // per board, same order

// Points of a board of cols x rows detected corners: the corners, plus the (cols - 1)(rows - 1)
// square centres when the target carries the circular marker.
int boardPointCount(int cols, int rows, bool withCentres);

// Plane position of the first detected corner of board `board` (its order in the target).
// A board found with fewer columns or rows than nominal is shifted by whole squares so that its
// corners keep their nominal places: board 0 lost its first columns and rows, board 1 its
// first columns and last rows, board 2 its last columns and first rows, later boards their
// last columns and rows.
cv::Point2d boardOrigin(int board, int nominalCols, int nominalRows, int cols, int rows,
                        double square);

// The board's points in detection order: corners row by row, then (with centres) the square
// centres row by row.
BoardObjectPoints boardObjectPoints(cv::Point2d origin, int cols, int rows, double square,
                                    bool withCentres);

}  // namespace rigcal
