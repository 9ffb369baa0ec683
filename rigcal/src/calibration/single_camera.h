// Single-camera calibration: intrinsics, three radial distortion terms and the board poses of
// one camera slot, from the boards its detection stored in the calibration record.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "cv_mat_ptr.h"
#include "rigcal/lmtc.h"
#include "target_points.h"

// Calibrates camera slot `slot` (0, 1 or 2) of the record from its detected boards; only the
// configuration's squareSize is read. On success (0) the record holds the slot's intrinsic and
// distortion blocks (alpha, p1, p2 = 0), its per-board rvecs/tvecs and its target-plane arrays.
// Results:
//   RIGCAL_ERR_INCONSISTENT  the slot's board counter differs from boardNum, or its grid sizes
//                            do not fit the record; nothing is computed or written;
//   RIGCAL_ERR_CALIBRATION   the calibration error is above 20.0 or not finite, or the
//                            calibration could not be carried out (an OpenCV error, no memory).
//                            The results computed so far stay in the record, and the
//                            target-plane arrays of slots 0 to `slot` are released.
int chessboardCalibration(_tagParameters* record, _allConfigureParameters config, int slot);

// Builds the boards' object points and target-plane arrays (replacing the slot's earlier ones)
// and calibrates; returns the calibration error (mean squared pixel distance per point).
double runCalibrationAndSave(_tagParameters* record, double* intrinsic, double* distortion,
                             const rigcal::ImagePoints& imagePoints,
                             std::vector<rigcal::MatPtr>& rotations,
                             std::vector<rigcal::MatPtr>& translations, double squareSize,
                             int slot);

// Homographies, closed-form start and joint Levenberg-Marquardt refinement. Fills
// intrinsic[0..3] (fx, fy, cx, cy) and distortion[0..2] (k1, k2, k3), appends one 3x1 CV_64FC1
// rotation vector and translation per board, and returns the final sum of squared residuals
// over totalPoints. The principal-point seed comes from the slot's image size in the record.
double my_calibrate_camera(_tagParameters* record, const rigcal::ObjectPoints& objectPoints,
                           const rigcal::ImagePoints& imagePoints, double* intrinsic,
                           double* distortion, std::vector<rigcal::MatPtr>& rotations,
                           std::vector<rigcal::MatPtr>& translations, int totalPoints, int slot);

// Rows 2j and 2j + 1 of the closed-form constraint matrix V (2n x 6) from homography j, in
// parallel over the boards.
void my_calibrate_camera_ompBody1(const std::vector<const double*>& homographies, CvMat* V);

// Solver model of the joint refinement (adata: const rigcal::ObjectPoints*): p = fx, fy, cx, cy,
// k1, k2, k3, then per board its rotation vector and translation; hx receives every board's
// projected points as (u, v) pairs. Does nothing for fewer than 13 parameters.
void paraFunc(double* p, double* hx, int m, int n, void* adata);
