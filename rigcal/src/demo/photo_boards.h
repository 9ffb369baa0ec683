// The shipped chessboard photographs (640 x 480, 9 x 6 inner corners of 25 mm squares) as the
// photo demonstration and the real-photo test both feed them: OpenCV's corners of each photo,
// one board each, calibrated by the engine's single-camera calibration and by OpenCV's
// calibrateCamera. Demonstration input, so that neither restates the other's setup.
#pragma once

#include <opencv2/core.hpp>

#include <cfloat>
#include <string>
#include <vector>

#include "rigcal/lmtc.h"

namespace rigcal_photos {

constexpr int kCols = 9, kRows = 6;
constexpr double kSquare = 25.0;

using Boards = std::vector<std::vector<cv::Point2f>>;

// One photograph: where it is, its size (empty when it cannot be read) and the corners OpenCV
// found, refined by cornerSubPix (empty when it found no board).
struct Photo {
    std::string name;  // left01 ... left06
    std::string path;
    cv::Size size;
    std::vector<cv::Point2f> corners;
};

// left01.jpg ... left06.jpg of `folder`, read in grey and searched for the board.
std::vector<Photo> detectBoards(const std::string& folder);

// The engine's calibration of slot 2 from the boards (one pass, images of `size`). Returns the
// record, which the caller releases with LMTC_TriReleaseMemory (null when it cannot be had), and
// the calibration's result in *result.
_tagParameters* engineCalibration(const Boards& boards, cv::Size size, int* result);

// calibrateCamera on the same corners, the tangential distortion held at zero as the engine
// holds it; returns its reprojection error.
double openCvCalibration(const Boards& boards, cv::Size size, cv::Mat& K, cv::Mat& dist,
                         std::vector<cv::Mat>& rvecs, std::vector<cv::Mat>& tvecs,
                         const cv::TermCriteria& criteria = cv::TermCriteria(
                             cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON));

}  // namespace rigcal_photos
