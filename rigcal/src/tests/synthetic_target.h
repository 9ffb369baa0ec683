// A synthetic chessboard target seen by a known camera, written into a calibration record the way
// detection stores it. Projection goes through OpenCV's calib3d, apart from the engine's model.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "rigcal/lmtc.h"

namespace rigcal_test {

struct Camera {
    double fx, fy, cx, cy;
    double k1, k2, k3;
    int width, height;
};

struct Pose {
    cv::Vec3d rvec;
    cv::Vec3d tvec;
};

struct Board {
    Pose pose;
    int cols;  // detected corner columns (at most the nominal)
    int rows;  // detected corner rows
};

struct Target {
    int nominalCols;
    int nominalRows;
    double square;
    bool withCentres;
    std::vector<Board> boards;
};

// Four tilted boards in front of the camera, fully detected.
Target fourTiltedBoards(int cols, int rows, double square);

// Plane points of board `index` in detection order. A part grid keeps the nominal places of
// its corners: board 0 lost its first columns and rows, board 1 its first columns and last rows,
// board 2 its last columns and first rows, later boards their last columns and rows.
std::vector<cv::Point3d> boardPlanePoints(const Target& target, int index);

// Image points of board `index` through the camera (pinhole, k1, k2, k3).
std::vector<cv::Point2d> renderBoard(const Camera& camera, const Target& target, int index);

// Writes the rendered boards into the record's slot as detection does (corners, grid sizes,
// counter, image size, marker flag), adding Gaussian noise of the given sigma (pixels).
void storeDetection(_tagParameters* record, int slot, const Camera& camera, const Target& target,
                    double noiseSigma = 0.0, unsigned seed = 1);

_allConfigureParameters configurationFor(const Target& target);

}  // namespace rigcal_test
