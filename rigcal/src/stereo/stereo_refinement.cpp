// Joint Gauss-Newton refinement of a camera pair over all boards of the target.
#include <opencv2/core.hpp>

#include <cmath>
#include <vector>

#include "calibration/target_points.h"
#include "cv_mat_ptr.h"
#include "stereo_model.h"

namespace {

using rigcal::MatPtr;

// The six derivative matrices of one projection, released together.
struct Projection {
    std::vector<double> xp;
    MatPtr dom, dT, df, dc, dk, dalpha;
};

Projection project(const double* X, int points, const double* om, const double* T,
                   const double* intrinsics, const double* distortion) {
    Projection p;
    p.xp.resize(2 * static_cast<size_t>(points));
    CvMat *dom, *dT, *df, *dc, *dk, *dalpha;
    const double f[2] = {intrinsics[0], intrinsics[1]};
    const double c[2] = {intrinsics[2], intrinsics[3]};
    project_points(X, points, om, T, f, c, distortion, intrinsics[4], p.xp.data(), dom, dT, df, dc,
                   dk, dalpha);
    p.dom.reset(dom);
    p.dT.reset(dT);
    p.df.reset(df);
    p.dc.reset(dc);
    p.dk.reset(dk);
    p.dalpha.reset(dalpha);
    return p;
}

cv::Mat view(const MatPtr& m) {
    return cv::cvarrToMat(m.get());
}

// The Jacobian of one step over the active parameters only, and the residuals. Kept across the
// steps of one refinement: every step writes the same elements, so the others stay zero from
// the start and the matrix is not rebuilt, cleared or compacted per step.
struct StepSystem {
    std::vector<int> column;  // per parameter its column of J; -1 for a held parameter
    cv::Mat J, e;

    StepSystem(const std::vector<int>& active, int nParam, int rows)
        : column(nParam, -1),
          J(cv::Mat::zeros(rows, static_cast<int>(active.size()), CV_64F)),
          e(cv::Mat::zeros(rows, 1, CV_64F)) {
        for (size_t a = 0; a < active.size(); ++a) column[active[a]] = static_cast<int>(a);
    }

    // Copies the columns of `block` (derivatives by the parameters from `firstParam` on) that
    // belong to active parameters into J from row `row` on. Raises cv::Exception when the
    // rows do not fit, as a view of J out of its bounds would.
    void place(const cv::Mat& block, int row, int firstParam) {
        CV_Assert(row >= 0 && row + block.rows <= J.rows && firstParam >= 0 &&
                  firstParam + block.cols <= static_cast<int>(column.size()));
        for (int c = 0; c < block.cols; ++c) {
            const int a = column[firstParam + c];
            if (a < 0) continue;
            for (int r = 0; r < block.rows; ++r) J.at<double>(row + r, a) = block.at<double>(r, c);
        }
    }
};

// Writes the residual rows of one camera's board and the Jacobian columns of its intrinsic
// block (fx, fy, cx, cy, alpha, k1..p2 starting at `firstIntrinsic`).
void placeCamera(const Projection& p, const double* observed, int row, int firstIntrinsic,
                 StepSystem& system) {
    system.place(view(p.df), row, firstIntrinsic);
    system.place(view(p.dc), row, firstIntrinsic + 2);
    system.place(view(p.dalpha), row, firstIntrinsic + 4);
    system.place(view(p.dk), row, firstIntrinsic + 5);
    // The rows fit: place() has checked them.
    const int rows = static_cast<int>(p.xp.size());
    for (int i = 0; i < rows; ++i) system.e.at<double>(row + i) = observed[i] - p.xp[i];
}

// One Gauss-Newton step; returns false when the increment held a NaN.
bool step(double* param, const double* xL, const double* xR, const std::vector<int>& active,
          const _tagParameters* record, const int* gridL, const int* gridR, double* const* XL,
          double* const* XR, double weight, StepSystem& system) {
    const int boards = record->boardNum;
    const bool withCentres = record->markerFlag != 0;

    int row = 0, left = 0, right = 0;
    for (int j = 0; j < boards; ++j) {
        double* om = param + kStereoBoards + 6 * j;
        double* T = om + 3;
        const int boardPose = kStereoBoards + 6 * j, boardShift = boardPose + 3;

        const int pointsL = rigcal::boardPointCount(gridL[2 * j], gridL[2 * j + 1], withCentres);
        const Projection pl =
            project(XL[j], pointsL, om, T, param + kStereoLeftFocal, param + kStereoLeftDist);
        placeCamera(pl, xL + left, row, kStereoLeftFocal, system);
        system.place(view(pl.dom), row, boardPose);
        system.place(view(pl.dT), row, boardShift);
        row += 2 * pointsL;
        left += 2 * pointsL;

        // The board seen from the right camera: its left pose followed by the pair's motion.
        double om3[3], T3[3];
        CvMat *d1, *d2, *d3, *d4, *d5, *d6, *d7, *d8;
        compose_motion(om, T, param + kStereoRotation, param + kStereoTranslation, om3, T3, d1, d2,
                       d3, d4, d5, d6, d7, d8);
        const MatPtr dom3dom1(d1), dom3dT1(d2), dom3dom2(d3), dom3dT2(d4), dT3dom1(d5), dT3dT1(d6),
            dT3dom2(d7), dT3dT2(d8);

        const int pointsR = rigcal::boardPointCount(gridR[2 * j], gridR[2 * j + 1], withCentres);
        const Projection pr =
            project(XR[j], pointsR, om3, T3, param + kStereoRightFocal, param + kStereoRightDist);
        placeCamera(pr, xR + right, row, kStereoRightFocal, system);
        const cv::Mat dom3 = view(pr.dom), dT3 = view(pr.dT);
        auto chained = [&](const MatPtr& dom3dX, const MatPtr& dT3dX) {
            return cv::Mat(dom3 * view(dom3dX) + dT3 * view(dT3dX));
        };
        system.place(chained(dom3dom2, dT3dom2), row, kStereoRotation);
        system.place(chained(dom3dT2, dT3dT2), row, kStereoTranslation);
        system.place(chained(dom3dom1, dT3dom1), row, boardPose);
        system.place(chained(dom3dT1, dT3dT1), row, boardShift);
        row += 2 * pointsR;
        right += 2 * pointsR;
    }

    const int m = static_cast<int>(active.size());
    const cv::Mat& J = system.J;
    cv::Mat A, Ainv;
    cv::mulTransposed(J, A, true);
    // A singular normal matrix leaves a zero inverse, so the step is zero.
    cv::invert(A, Ainv, cv::DECOMP_LU);
    const cv::Mat gaussNewton = Ainv * (J.t() * system.e);
    cv::Mat g = cv::Mat::zeros(m, 1, CV_64F);
    if (m > 6) g.at<double>(6) = -weight * param[7];
    if (m > 13) g.at<double>(13) = -weight * param[17];
    const cv::Mat delta = gaussNewton + Ainv * g;

    bool finite = true;
    for (int a = 0; a < m; ++a) {
        if (std::isnan(gaussNewton.at<double>(a))) finite = false;
        param[active[a]] += delta.at<double>(a);
    }
    return finite;
}

}  // namespace

int myNewtonOptimization(double* param, const double* xL, const double* xR, const double* mask,
                         int nParam, int nL, int nR, _tagParameters* record, const int* gridL,
                         const int* gridR, double* const* XL, double* const* XR, int iterations,
                         double weight) {
    std::vector<int> active;
    for (int i = 0; i < nParam; ++i)
        if (mask[i] == 1.0) active.push_back(i);
    StepSystem system(active, nParam, nL + nR);
    for (int it = 0; it < iterations; ++it) {
        if (!step(param, xL, xR, active, record, gridL, gridR, XL, XR, weight, system))
            return RIGCAL_ERR_INCONSISTENT;
    }
    return RIGCAL_OK;
}
