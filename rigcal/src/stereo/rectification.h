// Geometry shared by the stereo quality check and the two verifications: the rectifying
// rotations of a pair, point undistortion, the symmetric epipolar distance, the corner pairing
// of part-grid boards, and the pieces their rectified camera matrices are made of.
//
// Matrices are row-major arrays of 9 doubles. The pair's motion maps left camera coordinates to
// right ones: X_right = R(om) X_left + T.
#pragma once

#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>

#include <vector>

namespace rigcal {

// Rodrigues conversions in double precision (myCvRodrigues2).
cv::Matx33d rotationFromVector(const double om[3]);
cv::Vec3d vectorFromRotation(const cv::Matx33d& R);

struct RectifyingRotations {
    double left[9];   // R_L
    double right[9];  // R_R
    double t[3];      // the baseline rotated half way, r_r T
    bool horizontal;  // |t[0]| > |t[1]|
};

// The rotations that make both cameras' image planes parallel to the baseline: half the
// relative rotation each, then the rotation taking the half-rotated baseline onto the x axis
// (horizontal) or the y axis (vertical, also when |t[0]| equals |t[1]|).
RectifyingRotations rectifyingRotations(const double om[3], const double T[3]);

// Undistorts a normalised point: 20 fixed-point steps of the inverse of the radial and
// tangential model (k1, k2, k3, p1, p2), each computing both coordinates from the previous
// ones.
cv::Point2d undistortPoint(cv::Point2d distorted, const double k[5]);

// Symmetric epipolar distance in pixels of a left and a right pixel point under F (row-major):
// the distances of each point from the epipolar line of the other, combined as a root of the
// summed squares.
double epipolarDistance(const double F[9], cv::Point2d left, cv::Point2d right);

// F = K_R^-T [T]x R K_L^-1 from the two camera matrices, R(om) and T.
void fundamentalMatrix(const double KL[9], const double KR[9], const double om[3],
                       const double T[3], double F[9]);

// The camera matrix [fx, alpha, cx; 0, fy, cy; 0, 0, 1] of an intrinsic block (the skew value
// itself stands in row 0, column 1).
void cameraMatrix(const double intrinsic[5], double K[9]);

// H = K' R K^-1.
void rectifyingHomography(const double Knew[9], const double R[9], const double K[9], double H[9]);

// H (u, v, 1) as a point, divided by its third coordinate.
cv::Point2d applyHomography(const double H[9], cv::Point2d p);

// The principal point that centres the four given rays (the normalised image corners of a
// w x h image, (x, y, 1) each) after rotation R and projection with focal lengths (fx, fy) and
// no distortion: ((w - 1) / 2, (h - 1) / 2) minus the mean of the four projections.
cv::Point2d centringPrincipalPoint(const std::vector<cv::Point3d>& rays, const double R[9],
                                   double fx, double fy, int w, int h);

// The four image corners (0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1), in that order.
std::vector<cv::Point2d> imageCorners(int w, int h);

// Which corners of board k pair up when the left camera found cL x rL corners of it and the
// right camera cR x rR: the common min(rL, rR) x min(cL, cR) block, aligned to the board's
// corner (board 0 bottom-right, 1 top-right, 2 bottom-left, later boards top-left) in each
// grid, less one corner of the block ((0, 0), (last row, 0), (0, last column) and (last row,
// last column) respectively). Each pair holds the point numbers within the board's own block
// (row-major, left grid and right grid), rows outermost.
std::vector<std::pair<int, int>> boardCorrespondences(int k, int cL, int rL, int cR, int rR);

}  // namespace rigcal
