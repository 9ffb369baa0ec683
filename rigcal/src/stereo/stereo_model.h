// Camera model of the stereo stage and the joint Gauss-Newton refinement of one camera pair.
//
// Model: a board point X goes through the board's rigid motion Y = R(om) X + T, then
// x = Y0 / Y2, y = Y1 / Y2, r2 = x^2 + y^2,
// x_d2 = x (1 + k1 r2 + k2 r2^2 + k3 r2^3) + 2 p1 x y + p2 (r2 + 2 x^2),
// y_d2 = y (1 + k1 r2 + k2 r2^2 + k3 r2^3) + p1 (r2 + 2 y^2) + 2 p2 x y,
// skew x_d = x_d2 + alpha y_d2, y_d = y_d2, and pixels (fx x_d + cx, fy y_d + cy).
// Distortion blocks are ordered k1, k2, k3, p1, p2. Wherever a derivative refers to the nine
// elements of a 3 x 3 matrix they are taken in column-major order (m00, m10, m20, m01, ...).
// Every matrix an operation creates for its caller is CV_64FC1 and is released by the caller
// with cvReleaseMat.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

#include <vector>

#include "rigcal/lmtc.h"

// Projects n planar board points X (x, y pairs; z = 0) into xp (2n doubles, x and y per point)
// and creates the derivatives of xp, each with 2n rows (row 2i the x of point i, 2i + 1 its y):
// dxpdom and dxpdT (3 columns: the board's rotation vector and translation), dxpdf (2: fx, fy),
// dxpdc (2: cx, cy), dxpdk (5: k1, k2, k3, p1, p2) and dxpdalpha (1).
void project_points(const double* X, int n, const double* om, const double* T, const double* f,
                    const double* c, const double* k, double alpha, double* xp, CvMat*& dxpdom,
                    CvMat*& dxpdT, CvMat*& dxpdf, CvMat*& dxpdc, CvMat*& dxpdk, CvMat*& dxpdalpha);

// Projects the first n points of X (3-D) into xp (2n doubles); no derivatives.
void project_points(std::vector<cv::Point3_<double>> X, const double* om, const double* T,
                    const double* f, const double* c, const double* k, double alpha, double* xp,
                    int n);

// Appends R(om) (x, y, 0) + T for the n planar points X to Y and writes the derivatives of the
// 3n coordinates: dYdom (3n x 3, row-major) and dYdT (3n x 3, row-major), whose off-diagonal
// elements the caller must have zeroed (only each point's 3 x 3 diagonal is written).
void rigid_motion(const double* X, int n, const double* om, const double* T,
                  std::vector<cv::Point3_<double>>& Y, double* dYdom, double* dYdT);

// Appends R(om) X + T for every point of X to Y.
void rigid_motion(std::vector<cv::Point3_<double>> X, const double* om, const double* T,
                  std::vector<cv::Point3_<double>>& Y);

// The motion (om1, T1) followed by (om2, T2): R3 = R2 R1, T3 = R2 T1 + T2, with om3 the
// rotation vector of R3. Creates the eight 3 x 3 derivatives of (om3, T3) with respect to
// om1, T1, om2 and T2.
void compose_motion(const double* om1, const double* T1, const double* om2, const double* T2,
                    double* om3, double* T3, CvMat*& dom3dom1, CvMat*& dom3dT1, CvMat*& dom3dom2,
                    CvMat*& dom3dT2, CvMat*& dT3dom1, CvMat*& dT3dT1, CvMat*& dT3dom2,
                    CvMat*& dT3dT2);

// Derivatives of C = A B (A p x q, B q x m, both CV_64FC1) with every matrix vectorised
// column-major: dABdA is (p m) x (p q), dABdB is (p m) x (q m).
void dAB(const CvMat* A, const CvMat* B, CvMat*& dABdA, CvMat*& dABdB);

// Parameter vector of a pair: 26 values, then 6 per board.
enum StereoVectorIndex {
    kStereoLeftFocal = 0,    // fx, fy
    kStereoLeftCentre = 2,   // cx, cy
    kStereoLeftSkew = 4,     // alpha
    kStereoLeftDist = 5,     // k1, k2, k3, p1, p2
    kStereoRightFocal = 10,  // and so on as for the left camera
    kStereoRightCentre = 12,
    kStereoRightSkew = 14,
    kStereoRightDist = 15,
    kStereoRotation = 20,     // relative rotation vector (right = R left + T)
    kStereoTranslation = 23,  // relative translation
    kStereoBoards = 26,       // board j: rotation vector at 26 + 6j, translation at 29 + 6j
};
constexpr int stereoVectorSize(int boards) {
    return kStereoBoards + 6 * boards;
}

// Takes exactly `iterations` undamped Gauss-Newton steps on the parameters whose mask entry is
// 1.0 (the others keep their values exactly), fitting the left and right observations xL and
// xR (nL and nR coordinates, board after board) of record->boardNum boards. Board j has
// gridL[2j] x gridL[2j + 1] points in the left camera, plus the square centres when
// record->markerFlag is set, with target-plane points XL[j]; likewise on the right. The step is
// A^-1 J^T e + A^-1 g with A = J^T J over the active columns (a singular A gives a zero step)
// and g zero except -weight param[7] and -weight param[17] at active positions 6 and 13.
// The caller guarantees that the counts, grids and target-plane arrays agree.
// Returns 0, or RIGCAL_ERR_INCONSISTENT after the step in which the Gauss-Newton increment held
// a NaN (param then holds that step's values).
int myNewtonOptimization(double* param, const double* xL, const double* xR, const double* mask,
                         int nParam, int nL, int nR, _tagParameters* record, const int* gridL,
                         const int* gridR, double* const* XL, double* const* XR, int iterations,
                         double weight);
