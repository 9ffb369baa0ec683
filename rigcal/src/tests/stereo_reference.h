// Reference computations of both verifications' measures, written from OpenCV's calib3d and
// imgproc (stereoRectify, undistortPoints, computeCorrespondEpilines, initUndistortRectifyMap,
// remap), for the tests to hold the engine's results against.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace rigcal_test {

// One camera of a stored pair array.
struct StoredCamera {
    double intrinsic[5];   // fx, fy, cx, cy, alpha
    double distortion[5];  // k1, k2, k3, p1, p2
    cv::Size size;         // as stored
    cv::Matx33d K() const;
    std::vector<double> openCvDistortion() const;  // k1, k2, p1, p2, k3
};

struct StoredPair {
    StoredCamera left, right;
    cv::Vec3d om, T;
};

StoredPair decodePair(const double* params);

// The principal point that centres a camera's undistorted image corners of `size` after the
// rotation Rrect and projection with focal lengths f.
cv::Point2d centringReference(const StoredCamera& cam, const cv::Matx33d& Rrect, cv::Point2d f,
                              cv::Size size);

// Remap verification measures of corner pairs (a[i] in image A of sizeA, b[i] in image B of
// sizeB) under the stored array.
void remapReference(const double* params, cv::Size sizeA, cv::Size sizeB,
                    const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b,
                    double measures[3]);

// Stereo verification of two luma images under the stored array, with OpenCV's maps and remap
// and the engine's detector. Returns the detection result; measures are written on 0.
int stereoVerificationReference(const double* params, const cv::Mat& left, const cv::Mat& right,
                                int cols, int rows, double measures[6]);

}  // namespace rigcal_test
