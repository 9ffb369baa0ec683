/*
 * Builds a synthetic target of tilted chessboards, finds each board's corner positions on its own
 * plane, projects them through a pinhole camera with radial distortion using OpenCV, and writes
 * the results into a calibration record slot. boardPlanePoints feeds renderBoard, and
 * storeDetection calls renderBoard for the boards in order. The points of each board follow the
 * previous board's with no gap. configurationFor gives the settings that match the same target:
 * its nominal grid, board count and square size.
 */
#include "synthetic_target.h"

#include <opencv2/calib3d.hpp>

#include <random>

#include "record.h"

namespace rigcal_test {

Target fourTiltedBoards(int cols, int rows, double square) {
    Target target{cols, rows, square, false, {}};
    // w and h span the outer corners of a full grid. Offsetting tvec by them puts the left and top
    // boards' far edges a few units past the optical axis. With 9 columns of 25, w is 200 and
    // board 0's x runs from -230 to -30.
    const double w = square * (cols - 1), h = square * (rows - 1);
    // Boards 0-3: top-left, top-right, bottom-left, bottom-right of the target, each tilted.
    target.boards = {
        {{{0.35, -0.25, 0.05}, {-w - 30, -h - 20, 700}}, cols, rows},
        {{{0.30, 0.35, -0.04}, {40, -h - 25, 720}}, cols, rows},
        {{{-0.30, -0.30, 0.10}, {-w - 35, 30, 690}}, cols, rows},
        {{{-0.35, 0.28, -0.08}, {35, 25, 710}}, cols, rows},
    };
    return target;
}

std::vector<cv::Point3d> boardPlanePoints(const Target& target, int index) {
    const Board& board = target.boards[index];
    const int missingCols = target.nominalCols - board.cols;
    const int missingRows = target.nominalRows - board.rows;
    int firstCol = 0, firstRow = 0;
    // A part grid keeps its nominal positions. With 9 nominal columns and 7 detected, boards 0 and
    // 1 start at column 2, so x begins at 2 * square.
    if (index == 0 || index == 1) firstCol = missingCols;
    if (index == 0 || index == 2) firstRow = missingRows;
    std::vector<cv::Point3d> points;
    for (int v = 0; v < board.rows; ++v)
        for (int u = 0; u < board.cols; ++u)
            points.emplace_back(target.square * (firstCol + u), target.square * (firstRow + v), 0);
    // The (rows - 1) * (cols - 1) square centres come after all corners, each at half a square
    // from its top-left corner.
    if (target.withCentres) {
        for (int v = 0; v < board.rows - 1; ++v)
            for (int u = 0; u < board.cols - 1; ++u)
                points.emplace_back(target.square * (firstCol + u + 0.5),
                                    target.square * (firstRow + v + 0.5), 0);
    }
    return points;
}

std::vector<cv::Point2d> renderBoard(const Camera& camera, const Target& target, int index) {
    const std::vector<cv::Point3d> points = boardPlanePoints(target, index);
    const cv::Matx33d K(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
    // OpenCV's order is k1, k2, p1, p2, k3; the tangential terms stay zero.
    const std::vector<double> dist = {camera.k1, camera.k2, 0, 0, camera.k3};
    std::vector<cv::Point2d> image;
    cv::projectPoints(points, target.boards[index].pose.rvec, target.boards[index].pose.tvec, K,
                      dist, image);
    return image;
}

void storeDetection(_tagParameters* record, int slot, const Camera& camera, const Target& target,
                    double noiseSigma, unsigned seed) {
    rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    std::mt19937 random(seed);
    // The distribution needs a positive sigma, so it gets 1.0 when noise is off; it is never
    // sampled then.
    std::normal_distribution<double> noise(0.0, noiseSigma > 0 ? noiseSigma : 1.0);
    // The pointer runs on across boards, so the slot's corner array must have room for every
    // board's points together.
    cv::Point_<double>* out = fields.corners;
    for (size_t i = 0; i < target.boards.size(); ++i) {
        for (const cv::Point2d& p : renderBoard(camera, target, static_cast<int>(i))) {
            *out++ = noiseSigma > 0 ? cv::Point2d(p.x + noise(random), p.y + noise(random)) : p;
        }
        // Grid sizes are stored as interleaved pairs: columns at 2i, rows at 2i + 1.
        fields.gridSizes[2 * i] = target.boards[i].cols;
        fields.gridSizes[2 * i + 1] = target.boards[i].rows;
    }
    fields.detected = static_cast<int>(target.boards.size());
    fields.width = camera.width;
    fields.height = camera.height;
    // The flag tells the reader that centre points follow each board's corners.
    record->markerFlag = target.withCentres ? 1 : 0;
}

_allConfigureParameters configurationFor(const Target& target) {
    // Value-initialised, so every field left unset here is zero.
    _allConfigureParameters config{};
    config.passNum = 1;
    config.cornerCols = target.nominalCols;
    config.cornerRows = target.nominalRows;
    config.boardNum = static_cast<int>(target.boards.size());
    config.squareSize = target.square;
    return config;
}

}  // namespace rigcal_test
