// OpenCV's way through the same rig: its own chessboard detection of each board (the other
// boards painted over), calibrateCamera per camera and stereoCalibrate per pair, with the
// tangential distortion held at zero as the engine holds it.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "rig_client.h"
#include "stereo_rendered_rig.h"

namespace rigcal_render {

// Corners per board, row by row from the board's first corner.
using BoardCorners = std::vector<std::vector<cv::Point2f>>;

struct OpenCvRig {
    cv::Mat K[3], D[3];  // per camera; D is k1, k2, p1, p2, k3
    cv::Vec3d om[2], T[2];
    double rms[3];  // calibrateCamera's reprojection error per camera
};

// findChessboardCorners and cornerSubPix on each board of camera `slot`'s render; false when a
// board is not found. The corners keep the rendered board's order.
bool openCvDetection(const RenderedRig& rig, int slot, int cols, int rows, BoardCorners& boards);

// Calibrates the three cameras from their corners (whole cols x rows boards of unit squares)
// and then both pairs from the cameras' results.
OpenCvRig openCvCalibration(const RenderedRig& rig, const BoardCorners corners[3], int cols,
                            int rows);

// OpenCV's whole way: its detection in each camera's render, then openCvCalibration of those
// corners. False, with `out` untouched, when a board is not found.
bool openCvPipeline(const RenderedRig& rig, int cols, int rows, OpenCvRig& out);

}  // namespace rigcal_render
