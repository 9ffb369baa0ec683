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

// Writes the residual rows of one camera's board and the Jacobian columns of its intrinsic
// block (fx, fy, cx, cy, alpha, k1..p2 starting at `firstIntrinsic`).
void placeCamera(const Projection& p, const double* observed, int row, int firstIntrinsic,
                 cv::Mat& J, cv::Mat& e) {
    const int rows = static_cast<int>(p.xp.size());
    for (int i = 0; i < rows; ++i) e.at<double>(row + i) = observed[i] - p.xp[i];
    const cv::Range band(row, row + rows);
    view(p.df).copyTo(J(band, cv::Range(firstIntrinsic, firstIntrinsic + 2)));
    view(p.dc).copyTo(J(band, cv::Range(firstIntrinsic + 2, firstIntrinsic + 4)));
    view(p.dalpha).copyTo(J(band, cv::Range(firstIntrinsic + 4, firstIntrinsic + 5)));
    view(p.dk).copyTo(J(band, cv::Range(firstIntrinsic + 5, firstIntrinsic + 10)));
}

// One Gauss-Newton step; returns false when the increment held a NaN.
bool step(double* param, const double* xL, const double* xR, const std::vector<int>& active,
          int nParam, int nL, int nR, const _tagParameters* record, const int* gridL,
          const int* gridR, double* const* XL, double* const* XR, double weight) {
    const int boards = record->boardNum;
    const bool withCentres = record->markerFlag != 0;
    cv::Mat J = cv::Mat::zeros(nL + nR, nParam, CV_64F);
    cv::Mat e = cv::Mat::zeros(nL + nR, 1, CV_64F);

    int row = 0, left = 0, right = 0;
    for (int j = 0; j < boards; ++j) {
        double* om = param + kStereoBoards + 6 * j;
        double* T = om + 3;
        const cv::Range boardPose(kStereoBoards + 6 * j, kStereoBoards + 6 * j + 3);
        const cv::Range boardShift(kStereoBoards + 6 * j + 3, kStereoBoards + 6 * j + 6);

        const int pointsL = rigcal::boardPointCount(gridL[2 * j], gridL[2 * j + 1], withCentres);
        const Projection pl =
            project(XL[j], pointsL, om, T, param + kStereoLeftFocal, param + kStereoLeftDist);
        placeCamera(pl, xL + left, row, kStereoLeftFocal, J, e);
        const cv::Range bandL(row, row + 2 * pointsL);
        view(pl.dom).copyTo(J(bandL, boardPose));
        view(pl.dT).copyTo(J(bandL, boardShift));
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
        placeCamera(pr, xR + right, row, kStereoRightFocal, J, e);
        const cv::Range bandR(row, row + 2 * pointsR);
        const cv::Mat dom3 = view(pr.dom), dT3 = view(pr.dT);
        auto chained = [&](const MatPtr& dom3dX, const MatPtr& dT3dX) {
            return cv::Mat(dom3 * view(dom3dX) + dT3 * view(dT3dX));
        };
        chained(dom3dom2, dT3dom2)
            .copyTo(J(bandR, cv::Range(kStereoRotation, kStereoRotation + 3)));
        chained(dom3dT2, dT3dT2)
            .copyTo(J(bandR, cv::Range(kStereoTranslation, kStereoTranslation + 3)));
        chained(dom3dom1, dT3dom1).copyTo(J(bandR, boardPose));
        chained(dom3dT1, dT3dT1).copyTo(J(bandR, boardShift));
        row += 2 * pointsR;
        right += 2 * pointsR;
    }

    const int m = static_cast<int>(active.size());
    cv::Mat Ja(nL + nR, m, CV_64F);
    for (int a = 0; a < m; ++a) J.col(active[a]).copyTo(Ja.col(a));
    cv::Mat A, Ainv;
    cv::mulTransposed(Ja, A, true);
    // A singular normal matrix leaves a zero inverse, so the step is zero.
    cv::invert(A, Ainv, cv::DECOMP_LU);
    const cv::Mat gaussNewton = Ainv * (Ja.t() * e);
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
    for (int it = 0; it < iterations; ++it) {
        if (!step(param, xL, xR, active, nParam, nL, nR, record, gridL, gridR, XL, XR, weight))
            return RIGCAL_ERR_INCONSISTENT;
    }
    return RIGCAL_OK;
}
