/*
 * Runs OpenCV's own calibration on a rendered three-camera rig. Each camera's render is searched
 * one board at a time, with everything outside that board's paper painted the background grey. The
 * corners found are put back into the board's own order. calibrateCamera then runs on each
 * camera's corners, and stereoCalibrate runs on pairs (0, 1) and (1, 2), starting from those
 * per-camera intrinsics. openCvPipeline chains the two steps and stops at the first camera in
 * which a board is not found.
 */
#include "stereo_opencv_rig.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace rigcal_render {

bool openCvDetection(const RenderedRig& rig, int slot, int cols, int rows, BoardCorners& boards) {
    const rigcal_render::Camera& camera = rig.cameras[slot];
    const cv::Mat& image = rig.grey[slot];
    // A default Options is built only for its background grey. That grey blends with the render's
    // surroundings when the rig was rendered with default grey levels.
    const rigcal_render::Options background;
    boards.clear();
    for (const rigcal_render::Board& board : rig.scenes[slot].boards) {
        // Keep the board's paper, paint the rest with the background.
        const double s = board.square, margin = (1 + board.paper) * s;
        const double right = board.cols * s + board.paper * s;
        const double bottom = board.rows * s + board.paper * s;
        std::vector<cv::Point> outline;
        for (const cv::Point2d& c : {cv::Point2d(-margin, -margin), cv::Point2d(right, -margin),
                                     cv::Point2d(right, bottom), cv::Point2d(-margin, bottom)})
            outline.push_back(rigcal_render::project(camera, board, c));
        // The mask covers this board's paper quadrilateral. The other boards fall outside it and
        // take the background value, so the detector sees a single chessboard.
        cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(0));
        cv::fillConvexPoly(mask, outline, cv::Scalar(255));
        cv::Mat masked(image.size(), CV_8UC1, cv::Scalar(background.background));
        image.copyTo(masked, mask);

        std::vector<cv::Point2f> corners;
        // A single missed board fails the whole camera. `boards` may then hold the corners of the
        // boards found before it.
        if (!cv::findChessboardCorners(masked, cv::Size(cols, rows), corners,
                                       cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
            return false;
        // Size(11, 11) is the half-size of the refinement window, so each corner is searched in a
        // 23 x 23 window.
        cv::cornerSubPix(
            masked, corners, cv::Size(11, 11), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        // OpenCV may start from the opposite corner of the board; the order must match the
        // board's own for the pairs.
        const cv::Point2d first = rigcal_render::project(camera, board, {0, 0});
        const cv::Point2d last =
            rigcal_render::project(camera, board, {(cols - 1) * s, (rows - 1) * s});
        // If the first detected corner lies nearer the projected last corner than the projected
        // first one, the grid is taken as fully reversed and the list is flipped.
        if (cv::norm(cv::Point2d(corners.front()) - first) >
            cv::norm(cv::Point2d(corners.front()) - last))
            std::reverse(corners.begin(), corners.end());
        boards.push_back(corners);
    }
    return true;
}

OpenCvRig openCvCalibration(const RenderedRig& rig, const BoardCorners corners[3], int cols,
                            int rows) {
    std::vector<std::vector<cv::Point3f>> object;
    // There is one object grid per board, counted from camera 0. Every camera's corner set must
    // therefore hold the same number of boards, in the same order.
    for (size_t b = 0; b < corners[0].size(); ++b) {
        std::vector<cv::Point3f> points;
        for (int v = 0; v < rows; ++v)
            for (int u = 0; u < cols; ++u) points.emplace_back(float(u), float(v), 0.f);
        object.push_back(points);
    }
    OpenCvRig out;
    for (int slot = 0; slot < 3; ++slot) {
        std::vector<cv::Mat> rvecs, tvecs;
        const cv::Size size(rig.cameras[slot].width, rig.cameras[slot].height);
        // Each camera is calibrated on its own, with an image size taken from the rendered camera.
        out.rms[slot] = cv::calibrateCamera(object, corners[slot], size, out.K[slot], out.D[slot],
                                            rvecs, tvecs, cv::CALIB_ZERO_TANGENT_DIST);
    }
    for (int p = 0; p < 2; ++p) {
        cv::Mat R, T, E, F;
        // Clones are used because stereoCalibrate, with CALIB_USE_INTRINSIC_GUESS, may refine the
        // intrinsics it is given. Cloning keeps out.K and out.D as calibrateCamera left them.
        cv::Mat KL = out.K[p].clone(), DL = out.D[p].clone();
        cv::Mat KR = out.K[p + 1].clone(), DR = out.D[p + 1].clone();
        cv::stereoCalibrate(object, corners[p], corners[p + 1], KL, DL, KR, DR, cv::Size(), R, T, E,
                            F, cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_ZERO_TANGENT_DIST);
        // R becomes a rotation vector. Together with T it maps camera p's frame to camera p + 1's
        // frame.
        cv::Rodrigues(R, out.om[p]);
        out.T[p] = cv::Vec3d(T);
    }
    return out;
}

bool openCvPipeline(const RenderedRig& rig, int cols, int rows, OpenCvRig& out) {
    BoardCorners corners[3];
    for (int slot = 0; slot < 3; ++slot)
        if (!openCvDetection(rig, slot, cols, rows, corners[slot])) return false;
    // `out` is assigned only here, after all three detections have succeeded.
    out = openCvCalibration(rig, corners, cols, rows);
    return true;
}

}  // namespace rigcal_render
