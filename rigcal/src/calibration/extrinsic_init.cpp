// Starting board poses: from homographies with a known K, or from normalised image points.
#include "extrinsic_init.h"

#include <cmath>
#include <cstdio>

#include "cv_mat_ptr.h"
#include "engine_messages.h"
#include "homography.h"
#include "rotation.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

// A board counts as planar when its smallest scatter singular value is under this fraction of the
// middle one; a flat board gives almost 0 there.
constexpr double kPlanarityRatio = 0.001;
// Boards with fewer points than this take the planar route whatever their scatter.
constexpr int kFewPoints = 5;
// Below this, both in-plane axes have almost no z component, so the points already lie in a plane
// of constant z and the identity is used instead.
constexpr double kDegenerateAxis = 1e-6;
// Below this the linear solution puts the board at almost zero depth; the message is printed but
// the pose is still stored.
constexpr double kDegenerateDepth = 1e-15;

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double norm3(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Nearest rotation U V^T of a 3x3 row-major matrix, in place.
void nearestRotation(double m[9]) {
    // The SVD is M = U W V^T; overwriting M with U V^T drops the singular values W, which gives
    // the orthogonal matrix nearest to M.
    double w[3], u[9], vt[9];
    CvMat M = cvMat(3, 3, CV_64FC1, m);
    CvMat W = cvMat(3, 1, CV_64FC1, w);
    CvMat U = cvMat(3, 3, CV_64FC1, u);
    CvMat Vt = cvMat(3, 3, CV_64FC1, vt);
    cvSVD(&M, &W, &U, &Vt, CV_SVD_V_T);
    cvGEMM(&U, &Vt, 1, nullptr, 0, &M, 0);
}

// Rotation vector of a row-major rotation matrix into a 3x1 matrix.
void storeRotation(const double R[9], CvMat* rotation) {
    // cvMat needs a writable data pointer, so R is copied rather than cast.
    double copy[9];
    for (int i = 0; i < 9; ++i) copy[i] = R[i];
    CvMat matrix = cvMat(3, 3, CV_64FC1, copy);
    myCvRodrigues2(&matrix, rotation, nullptr);
}

void storeVector(const double v[3], CvMat* out) {
    for (int i = 0; i < 3; ++i) cvmSet(out, i, 0, v[i]);
}

void multiply3(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int l = 0; l < 3; ++l) sum += a[3 * i + l] * b[3 * l + j];
            out[3 * i + j] = sum;
        }
}

void apply3(const double m[9], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

// Planar board: rotate the points into z = 0, relate them to the normalised image points by a
// homography and decompose it.
void planarPose(const rigcal::BoardObjectPoints& points,
                const std::vector<CvPoint2D32f>& normalised, const double mean[3],
                const double planeAxes[9], CvMat* rotation, CvMat* translation) {
    // planeAxes are the rows of V^T from the scatter decomposition, the last one the direction of
    // least spread, so Rt X turns the board plane into the x-y plane.
    double Rt[9];
    for (int i = 0; i < 9; ++i) Rt[i] = planeAxes[i];
    if (std::hypot(Rt[2], Rt[5]) < kDegenerateAxis) {
        for (int i = 0; i < 9; ++i) Rt[i] = (i % 4 == 0) ? 1.0 : 0.0;
    }
    CvMat RtMat = cvMat(3, 3, CV_64FC1, Rt);
    // Negating all nine elements flips the sign of a 3x3 determinant, which turns a reflection
    // into a proper rotation.
    if (cvDet(&RtMat) < 0) {
        for (double& v : Rt) v = -v;
    }
    // Tt = -Rt mean, so each moved point is Rt (X - mean) and the centroid lands at the origin
    // with z close to 0.
    double Tt[3];
    apply3(Rt, mean, Tt);
    for (double& v : Tt) v = -v;

    rigcal::BoardObjectPoints moved;
    moved.reserve(points.size());
    for (const cv::Point3d& p : points) {
        const double X[3] = {p.x, p.y, p.z};
        double Y[3];
        apply3(Rt, X, Y);
        moved.emplace_back(Y[0] + Tt[0], Y[1] + Tt[1], Y[2] + Tt[2]);
    }

    double h[9];
    CvMat H = cvMat(3, 3, CV_64FC1, h);
    // Only x and y of the moved points enter the homography; their z is taken as 0.
    iniHomography(moved, normalised.data(), static_cast<int>(normalised.size()), &H);
    // In normalised image coordinates H is proportional to [r1 r2 t] of the pose in the plane
    // frame, so its columns are read out separately.
    double h1[3] = {h[0], h[3], h[6]};
    double h2[3] = {h[1], h[4], h[7]};
    double h3[3] = {h[2], h[5], h[8]};
    // r1 and r2 should both have unit length, so their mean norm is the common scale: for norms
    // 2.0 and 2.2 every column is divided by 2.1. Since iniHomography leaves h[8] = 1 and the
    // scale is positive, the depth h3[2] comes out positive.
    const double scale = (norm3(h1) + norm3(h2)) / 2;
    for (int i = 0; i < 3; ++i) {
        h1[i] /= scale;
        h2[i] /= scale;
        h3[i] /= scale;
    }
    // Gram-Schmidt: u1 is h1 made unit, u2 is h2 without its part along u1, and u3 = u1 x u2
    // completes a right-handed frame.
    double u1[3], u2[3], u3[3];
    const double n1 = norm3(h1);
    for (int i = 0; i < 3; ++i) u1[i] = h1[i] / n1;
    const double along = u1[0] * h2[0] + u1[1] * h2[1] + u1[2] * h2[2];
    for (int i = 0; i < 3; ++i) u2[i] = h2[i] - along * u1[i];
    const double n2 = norm3(u2);
    for (double& v : u2) v /= n2;
    cross(u1, u2, u3);
    const double R[9] = {u1[0], u2[0], u3[0], u1[1], u2[1], u3[1], u1[2], u2[2], u3[2]};

    // A camera point is R (Rt X + Tt) + h3, so the full pose is rotation R Rt and translation R Tt
    // + h3.
    double T[3];
    apply3(R, Tt, T);
    for (int i = 0; i < 3; ++i) T[i] += h3[i];
    double RRt[9];
    multiply3(R, Rt, RRt);
    storeRotation(RRt, rotation);
    storeVector(T, translation);
}

// General point set: linear estimate of [R | T] from x = (R X + T)_0 / (R X + T)_2 and the
// same for y, its null vector taken by singular value decomposition.
void nonPlanarPose(const rigcal::BoardObjectPoints& points,
                   const std::vector<CvPoint2D32f>& normalised, CvMat* rotation,
                   CvMat* translation) {
    // Each point gives two rows from x (r3 . X + t3) = r1 . X + t1 and the same for y; the 12
    // unknowns are the rows of R in order, then T.
    const int count = static_cast<int>(points.size());
    MatPtr J = makeMat(2 * count, 12, CV_64FC1);
    for (int k = 0; k < count; ++k) {
        const double X[3] = {points[k].x, points[k].y, points[k].z};
        const double x = normalised[k].x, y = normalised[k].y;
        double* a = J->data.db + 24 * k;
        double* b = a + 12;
        for (int i = 0; i < 3; ++i) {
            a[i] = X[i];
            a[3 + i] = 0;
            a[6 + i] = -x * X[i];
            b[i] = 0;
            b[3 + i] = X[i];
            b[6 + i] = -y * X[i];
        }
        a[9] = 1, a[10] = 0, a[11] = -x;
        b[9] = 0, b[10] = 1, b[11] = -y;
    }
    MatPtr JtJ = makeMat(12, 12, CV_64FC1);
    MatPtr W = makeMat(12, 1, CV_64FC1);
    MatPtr Vt = makeMat(12, 12, CV_64FC1);
    // The null vector is taken from J^T J, 12 by 12 whatever the point count; the last row of V^T
    // belongs to the smallest singular value.
    cvGEMM(J.get(), J.get(), 1, nullptr, 0, JtJ.get(), CV_GEMM_A_T);
    cvSVD(JtJ.get(), W.get(), nullptr, Vt.get(), CV_SVD_V_T);
    double v[12];
    for (int i = 0; i < 12; ++i) v[i] = Vt->data.db[11 * 12 + i];
    if (std::fabs(v[11]) < kDegenerateDepth) std::fputs(rigcal::msg::kWrongExtrinsicInit, stdout);

    double R[9];
    for (int i = 0; i < 9; ++i) R[i] = v[i];
    CvMat RMat = cvMat(3, 3, CV_64FC1, R);
    // The null vector has no fixed sign; negating all twelve unknowns keeps J v = 0 and makes the
    // rotation part's determinant positive.
    if (cvDet(&RMat) < 0) {
        for (double& e : v) e = -e;
        for (double& e : R) e = -e;
    }
    // raw is the squared Frobenius norm of the unscaled rotation part, fitted that of the nearest
    // rotation (3 for an exact one); for raw = 0.25 the scale is 0.5 / 1.732 = 0.289, and T is
    // divided by it to match the unit-scale rotation.
    double raw = 0;
    for (int i = 0; i < 9; ++i) raw += v[i] * v[i];
    nearestRotation(R);
    double fitted = 0;
    for (double e : R) fitted += e * e;
    const double scale = std::sqrt(raw) / std::sqrt(fitted);
    const double T[3] = {v[9] / scale, v[10] / scale, v[11] / scale};
    storeRotation(R, rotation);
    storeVector(T, translation);
}

}  // namespace

void recoverRandT(const std::vector<CvMat*>& rotations, const std::vector<CvMat*>& translations,
                  CvMat K, const std::vector<const double*>& homographies, int count) {
    // K^-1 H is proportional to [r1 r2 t]; r1 and r2 are made unit each on its own norm, and t
    // takes the scale of r1.
    double kInverse[9];
    CvMat KInverse = cvMat(3, 3, CV_64FC1, kInverse);
    cvInvert(&K, &KInverse);
    for (int j = 0; j < count; ++j) {
        const double* H = homographies[j];
        const double h1[3] = {H[0], H[3], H[6]};
        const double h2[3] = {H[1], H[4], H[7]};
        const double h3[3] = {H[2], H[5], H[8]};
        double r1[3], r2[3], r3[3], t[3];
        apply3(kInverse, h1, r1);
        apply3(kInverse, h2, r2);
        apply3(kInverse, h3, t);
        const double n1 = norm3(r1);
        const double n2 = norm3(r2);
        for (int i = 0; i < 3; ++i) {
            r1[i] /= n1;
            r2[i] /= n2;
            t[i] /= n1;
        }
        // r1 and r2 from a noisy homography are not exactly orthogonal, so after completing the
        // frame with their cross product the matrix is moved to the nearest orthogonal one.
        cross(r1, r2, r3);
        double R[9] = {r1[0], r2[0], r3[0], r1[1], r2[1], r3[1], r1[2], r2[2], r3[2]};
        nearestRotation(R);
        storeRotation(R, rotations[j]);
        storeVector(t, translations[j]);
    }
}

void compute_extrinsic_init(const std::vector<CvMat*>& rotations,
                            const std::vector<CvMat*>& translations,
                            const rigcal::ObjectPoints& objectPoints,
                            const rigcal::ImagePoints& imagePoints, const double* f,
                            const double* c) {
    for (size_t j = 0; j < objectPoints.size(); ++j) {
        const rigcal::BoardObjectPoints& points = objectPoints[j];
        const int count = static_cast<int>(points.size());
        std::vector<CvPoint2D32f> normalised(points.size());
        for (int k = 0; k < count; ++k) {
            // Pinhole normalisation (u - cx) / fx without distortion, stored as float for the
            // homography routine.
            normalised[k].x = static_cast<float>((imagePoints[j][k].x - c[0]) / f[0]);
            normalised[k].y = static_cast<float>((imagePoints[j][k].y - c[1]) / f[1]);
        }

        double mean[3] = {0, 0, 0};
        for (const cv::Point3d& p : points) {
            mean[0] += p.x;
            mean[1] += p.y;
            mean[2] += p.z;
        }
        for (double& v : mean) v /= count;
        // Scatter matrix of the centred points; its singular values, in descending order, measure
        // the spread along each principal axis.
        double scatter[9] = {};
        for (const cv::Point3d& p : points) {
            const double d[3] = {p.x - mean[0], p.y - mean[1], p.z - mean[2]};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) scatter[3 * a + b] += d[a] * d[b];
        }
        double s[3], vt[9];
        CvMat S = cvMat(3, 3, CV_64FC1, scatter);
        CvMat W = cvMat(3, 1, CV_64FC1, s);
        CvMat Vt = cvMat(3, 3, CV_64FC1, vt);
        cvSVD(&S, &W, nullptr, &Vt, CV_SVD_V_T);

        // For a flat 9 x 7 board s[2] is close to 0, so the ratio is far below 0.001 and the board
        // goes the planar way.
        const bool planar = count < kFewPoints || s[2] / s[1] < kPlanarityRatio;
        if (planar) {
            planarPose(points, normalised, mean, vt, rotations[j], translations[j]);
        } else {
            nonPlanarPose(points, normalised, rotations[j], translations[j]);
        }
    }
}
