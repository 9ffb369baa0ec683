// Rectification geometry of a camera pair.
#include "rectification.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "rigcal/rodrigues.h"
#include "stereo_model.h"

namespace rigcal {

namespace {

// The nine values are read row-major.
cv::Matx33d matrixOf(const double m[9]) {
    return cv::Matx33d(m);
}

void store(const cv::Matx33d& m, double out[9]) {
    std::copy(m.val, m.val + 9, out);
}

}  // namespace

// The C-API Rodrigues takes non-const CvMat headers, so the vector is first copied into a local
// buffer. The matrix is written straight into R's storage.
cv::Matx33d rotationFromVector(const double om[3]) {
    cv::Matx33d R;
    double v[3] = {om[0], om[1], om[2]};
    CvMat src = cvMat(3, 1, CV_64FC1, v);
    CvMat dst = cvMat(3, 3, CV_64FC1, R.val);
    myCvRodrigues2(&src, &dst, nullptr);
    return R;
}

cv::Vec3d vectorFromRotation(const cv::Matx33d& R) {
    cv::Matx33d copy = R;
    cv::Vec3d om;
    CvMat src = cvMat(3, 3, CV_64FC1, copy.val);
    CvMat dst = cvMat(3, 1, CV_64FC1, om.val);
    myCvRodrigues2(&src, &dst, nullptr);
    return om;
}

RectifyingRotations rectifyingRotations(const double om[3], const double T[3]) {
    const double half[3] = {-om[0] / 2, -om[1] / 2, -om[2] / 2};
    const cv::Matx33d rr = rotationFromVector(half);
    const cv::Vec3d t = rr * cv::Vec3d(T[0], T[1], T[2]);

    RectifyingRotations out{};
    out.horizontal = std::fabs(t[0]) > std::fabs(t[1]);
    cv::Vec3d u = out.horizontal ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0);
    // Choosing u's sign to match t keeps u . t >= 0, so the angle below lies between 0 and pi / 2.
    if (u.dot(t) < 0) u = -u;
    cv::Vec3d w = t.cross(u);
    // Normalised as an L2 normalisation does it: a vector of (almost) no length becomes zero.
    const double length = cv::norm(w);
    w *= length > DBL_EPSILON ? 1.0 / length : 0.0;
    w *= std::acos(u.dot(t) / cv::norm(t));
    const double wv[3] = {w[0], w[1], w[2]};
    const cv::Matx33d R2 = rotationFromVector(wv);
    store(R2 * rr, out.right);
    store(R2 * rr.t(), out.left);
    for (int i = 0; i < 3; ++i) out.t[i] = t[i];
    return out;
}

// Fixed-point iteration x = (xd - tangential(x)) / radial(x), always run for exactly 20 steps with
// no convergence test. Coordinates are normalised, and k is ordered k1, k2, k3, p1, p2.
cv::Point2d undistortPoint(cv::Point2d distorted, const double k[5]) {
    const double k1 = k[0], k2 = k[1], k3 = k[2], p1 = k[3], p2 = k[4];
    double x = distorted.x, y = distorted.y;
    for (int i = 0; i < 20; ++i) {
        const double r2 = x * x + y * y;
        const double radial = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
        const double dx = 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
        const double dy = p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
        const double nx = (distorted.x - dx) / radial;
        const double ny = (distorted.y - dy) / radial;
        x = nx;
        y = ny;
    }
    return {x, y};
}

// Symmetric epipolar distance: the distance of the right point from the line F pL and of the left
// point from the line F^T pR, combined as the root of the sum of their squares.
double epipolarDistance(const double F[9], cv::Point2d left, cv::Point2d right) {
    const cv::Matx33d f = matrixOf(F);
    const cv::Vec3d pL(left.x, left.y, 1), pR(right.x, right.y, 1);
    const cv::Vec3d lR = f * pL;
    const cv::Vec3d lL = f.t() * pR;
    const double a = lR.dot(pR), b = lL.dot(pL);
    return std::sqrt(a * a / (lR[0] * lR[0] + lR[1] * lR[1]) +
                     b * b / (lL[0] * lL[0] + lL[1] * lL[1]));
}

// F = KR^-T [T]x R KL^-1 for the convention right = R(om) left + T. The `cross` matrix is [T]x.
void fundamentalMatrix(const double KL[9], const double KR[9], const double om[3],
                       const double T[3], double F[9]) {
    const cv::Matx33d cross(0, -T[2], T[1], T[2], 0, -T[0], -T[1], T[0], 0);
    const cv::Matx33d KLinv = matrixOf(KL).inv(cv::DECOMP_LU);
    const cv::Matx33d KRinv = matrixOf(KR).inv(cv::DECOMP_LU);
    store(KRinv.t() * cross * rotationFromVector(om) * KLinv, F);
}

// The layout is fx, fy, cx, cy, then the (0, 1) entry, which is copied as given and not multiplied
// by fx.
void cameraMatrix(const double intrinsic[5], double K[9]) {
    const double k[9] = {
        intrinsic[0], intrinsic[4], intrinsic[2], 0, intrinsic[1], intrinsic[3], 0, 0, 1};
    std::copy(k, k + 9, K);
}

void rectifyingHomography(const double Knew[9], const double R[9], const double K[9], double H[9]) {
    // Maps a pixel of the camera with matrix K, after rotation R, into the new camera Knew.
    store(matrixOf(Knew) * matrixOf(R) * matrixOf(K).inv(cv::DECOMP_LU), H);
}

cv::Point2d applyHomography(const double H[9], cv::Point2d p) {
    const cv::Vec3d q = matrixOf(H) * cv::Vec3d(p.x, p.y, 1);
    // A point mapped onto the line at infinity (q[2] = 0) comes out infinite.
    return {q[0] / q[2], q[1] / q[2]};
}

// The rays are projected through rotation R with focal lengths fx and fy and zeros for every other
// parameter. The returned principal point moves the mean of those projections to the image centre,
// ((w - 1) / 2, (h - 1) / 2), for example x = 479.5 for w = 960.
cv::Point2d centringPrincipalPoint(const std::vector<cv::Point3d>& rays, const double R[9],
                                   double fx, double fy, int w, int h) {
    const cv::Vec3d om = vectorFromRotation(matrixOf(R));
    const double zero[5] = {0, 0, 0, 0, 0};
    const double f[2] = {fx, fy};
    const int n = static_cast<int>(rays.size());
    std::vector<double> xp(2 * rays.size());
    project_points(rays, om.val, zero, f, zero, zero, 0.0, xp.data(), n);
    double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += xp[2 * i];
        sy += xp[2 * i + 1];
    }
    return {(w - 1) / 2.0 - sx / n, (h - 1) / 2.0 - sy / n};
}

std::vector<cv::Point2d> imageCorners(int w, int h) {
    // These are the centres of the corner pixels in the order top-left, top-right, bottom-right,
    // bottom-left.
    return {{0.0, 0.0}, {w - 1.0, 0.0}, {w - 1.0, h - 1.0}, {0.0, h - 1.0}};
}

// Pairs row-major corner indices of two grids over their common mc x mr block, leaving out one
// block corner. k = 0, 1, 2 and 3 align the block to the grids' bottom-right, top-right,
// bottom-left and top-left, and the left-out corner is the opposite one. For example, 9 x 7
// against 8 x 6 with k = 0 skips block (0, 0) and yields 47 pairs, the first being (11, 1).
std::vector<std::pair<int, int>> boardCorrespondences(int k, int cL, int rL, int cR, int rR) {
    const int mc = std::min(cL, cR), mr = std::min(rL, rR);
    // Which corner of each grid the common block is aligned to, and which block corner is out.
    const bool alignBottom = k == 0 || k == 2;
    const bool alignRight = k == 0 || k == 1;
    const int outRow = alignBottom ? 0 : mr - 1;
    const int outCol = alignRight ? 0 : mc - 1;
    const int rowOffL = alignBottom ? rL - mr : 0, rowOffR = alignBottom ? rR - mr : 0;
    const int colOffL = alignRight ? cL - mc : 0, colOffR = alignRight ? cR - mc : 0;

    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < mr; ++i) {
        for (int j = 0; j < mc; ++j) {
            if (i == outRow && j == outCol) continue;
            pairs.emplace_back((i + rowOffL) * cL + (j + colOffL),
                               (i + rowOffR) * cR + (j + colOffR));
        }
    }
    return pairs;
}

}  // namespace rigcal
