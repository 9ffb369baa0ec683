// Renderer of the multi-board chessboard target for tests and benchmarks: boards on their own
// planes seen through a pinhole camera with radial distortion, supersampled at edges, with
// seeded noise, together with the true image positions of the corners and square centres.
//
// Pixel (x, y) covers [x - 0.5, x + 0.5] x [y - 0.5, y + 0.5], so integer coordinates are pixel
// centres, as the detector measures them.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace rigcal_render {

// Pinhole camera with radial distortion: a point (x, y, z) maps to
// (cx + fx g D, cy + fy f D), g = x / z, f = y / z, D = 1 + k1 r^2 + k2 r^4 + k3 r^6.
struct Camera {
    double fx, fy, cx, cy;
    double k1, k2, k3;
    int width, height;
};

// One chessboard: cols x rows inner corners, so (cols + 1) x (rows + 1) squares, on white paper
// reaching `paper` squares beyond the outer squares. Board coordinates: inner corner (column u,
// row v) at (u square, v square, 0); the pose maps board to camera coordinates. The square
// whose top-left corner is inner corner (i, j) is square (i, j); squares (i, j) with i + j even
// are dark.
struct Board {
    int cols, rows;
    double square;
    cv::Vec3d rvec, tvec;
    double paper = 1.0;
};

struct Scene {
    std::vector<Board> boards;
    bool markers = false;        // a circle of the other colour in the middle of every square
    double markerRadius = 0.25;  // in squares
    std::vector<cv::Vec3i> missingMarkers;  // (board, square row, square column) without a circle
};

struct Options {
    int supersample = 4;      // samples per pixel side where a pixel straddles an edge
    double blurSigma = 0.6;   // optical blur in pixels (0: none)
    double noiseSigma = 2.0;  // grey levels
    unsigned seed = 1;
    int dark = 35, light = 215, background = 120;
};

// True image positions per board: the inner corners row by row, and the centres of the
// (rows - 1)(cols - 1) squares between them row by row.
struct Truth {
    std::vector<std::vector<cv::Point2d>> corners;
    std::vector<std::vector<cv::Point2d>> centres;
};

// Image of a board-plane point through the camera.
cv::Point2d project(const Camera& camera, const Board& board, cv::Point2d planePoint);

Truth groundTruth(const Camera& camera, const Scene& scene);

// 8-bit grey image of the scene.
cv::Mat render(const Camera& camera, const Scene& scene, const Options& options);

// Layout of the target: four boards in two columns of two, in the order top-left, bottom-left,
// top-right, bottom-right, each with its own tilt, filling most of the camera's view; the whole
// target rolled by rollDegrees about the optical axis.
struct TargetLayout {
    int cols = 9, rows = 7;
    double rollDegrees = 0;
    double tilt = 0.25;  // rad, the size of each board's own tilt
    double gap = 1.5;    // squares between neighbouring boards' outer squares
    double fill = 0.85;  // share of the image the target spans
};
Scene fourBoardTarget(const Camera& camera, const TargetLayout& layout);

}  // namespace rigcal_render
