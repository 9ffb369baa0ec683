// Board placement in the target plane.
#include "target_points.h"

namespace rigcal {

// With centres a 9 x 6 board gives 54 corners plus 8 * 5 = 40 centres, 94 points.
int boardPointCount(int cols, int rows, bool withCentres) {
    return cols * rows + (withCentres ? (cols - 1) * (rows - 1) : 0);
}

cv::Point2d boardOrigin(int board, int nominalCols, int nominalRows, int cols, int rows,
                        double square) {
    // The shift is whole squares of columns or rows lost: nominal 9 columns, 7 found, square 25
    // gives 50, so board 0's first detected corner lies two squares in.
    const double missingCols = square * (nominalCols - cols);
    const double missingRows = square * (nominalRows - rows);
    switch (board) {
        case 0:
            return {missingCols, missingRows};
        case 1:
            return {missingCols, 0.0};
        case 2:
            return {0.0, missingRows};
        default:
            return {0.0, 0.0};
    }
}

BoardObjectPoints boardObjectPoints(cv::Point2d origin, int cols, int rows, double square,
                                    bool withCentres) {
    BoardObjectPoints points;
    points.reserve(static_cast<size_t>(boardPointCount(cols, rows, withCentres)));
    // Index v * cols + u must match the detector's corner order in ImagePoints, since points are
    // paired by position.
    for (int v = 0; v < rows; ++v)
        for (int u = 0; u < cols; ++u)
            points.emplace_back(origin.x + square * u, origin.y + square * v, 0.0);
    if (withCentres) {
        const double half = square / 2;
        // Centres sit half a square inside each square, (cols - 1)(rows - 1) of them, so the
        // reserve above is exact.
        for (int v = 0; v < rows - 1; ++v)
            for (int u = 0; u < cols - 1; ++u)
                points.emplace_back(origin.x + half + square * u, origin.y + half + square * v,
                                    0.0);
    }
    return points;
}

}  // namespace rigcal
