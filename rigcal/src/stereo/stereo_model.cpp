// Projection through the stereo camera model with analytic derivatives, and the motion helpers.
#include "stereo_model.h"

#include <cstring>

#include "calibration/rotation.h"
#include "cv_mat_ptr.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

// Element access by row and column; the matrix must be CV_64FC1, as every matrix here is.
double& at(CvMat* m, int row, int col) {
    return CV_MAT_ELEM(*m, double, row, col);
}
double at(const CvMat* m, int row, int col) {
    return CV_MAT_ELEM(*m, double, row, col);
}

// R(om) (row-major) and, when wanted, dR/dom (9 x 3, rows in the column-major order of R).
void rotationOf(const double* om, double R[9], MatPtr* dRdom) {
    // cvMat takes a non-const pointer, so om is copied locally. R is wrapped directly, so the
    // result lands in the caller's row-major array.
    double omCopy[3] = {om[0], om[1], om[2]};
    CvMat src = cvMat(3, 1, CV_64FC1, omCopy);
    CvMat dst = cvMat(3, 3, CV_64FC1, R);
    if (dRdom == nullptr) {
        myCvRodrigues2(&src, &dst, nullptr);
        return;
    }
    CvMat* jacobian = nullptr;
    // myNewtonRodrigues2 supplies the jacobian, which dRdom then owns and releases.
    myNewtonRodrigues2(&src, &dst, nullptr, jacobian);
    dRdom->reset(jacobian);
}

// Rotation vector of the row-major matrix R and d om / dR (3 x 9, columns column-major).
void vectorOf(const double R[9], double om[3], MatPtr& domdR) {
    // The const input is copied because cvMat needs a writable buffer.
    double RCopy[9];
    std::memcpy(RCopy, R, sizeof(RCopy));
    CvMat src = cvMat(3, 3, CV_64FC1, RCopy);
    CvMat dst = cvMat(3, 1, CV_64FC1, om);
    CvMat* jacobian = nullptr;
    myNewtonRodrigues2(&src, &dst, nullptr, jacobian);
    domdR.reset(jacobian);
}

// A new rows(A) x cols(B) matrix holding A B, owned by the returned pointer.
MatPtr product(const CvMat* A, const CvMat* B) {
    MatPtr C = makeMat(A->rows, B->cols, CV_64FC1);
    cvGEMM(A, B, 1.0, nullptr, 0.0, C.get(), 0);
    return C;
}

// makeMat does not clear, so the matrix is zeroed explicitly before derivatives are written into
// chosen entries.
MatPtr zeros(int rows, int cols) {
    MatPtr m = makeMat(rows, cols, CV_64FC1);
    cvSetZero(m.get());
    return m;
}

}  // namespace

void rigid_motion(const double* X, int n, const double* om, const double* T,
                  std::vector<cv::Point3_<double>>& Y, double* dYdom, double* dYdT) {
    // Y is extended, not cleared. dYdom and dYdT rows count from this call's first point, whatever
    // Y already held.
    double R[9];
    MatPtr dRdom;
    rotationOf(om, R, &dRdom);
    Y.reserve(Y.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Points are read as x, y pairs with z = 0, so only R's first two columns contribute.
        const double px = X[2 * i], py = X[2 * i + 1];
        Y.emplace_back(R[0] * px + R[1] * py + T[0], R[3] * px + R[4] * py + T[1],
                       R[6] * px + R[7] * py + T[2]);
        // Y_a depends on R(a, b) (column-major element a + 3b) through the point's b-th
        // coordinate; z is 0, so the third column of R does not enter.
        for (int a = 0; a < 3; ++a) {
            for (int j = 0; j < 3; ++j) {
                // dRdom rows follow column-major R: row a is R(a, 0) and row a + 3 is R(a, 1).
                // Example: dY1/dom_j = px dR(1,0)/dom_j + py dR(1,1)/dom_j.
                dYdom[(3 * i + a) * 3 + j] =
                    px * at(dRdom.get(), a, j) + py * at(dRdom.get(), a + 3, j);
            }
            // Only the diagonal is set to 1 (dY_a / dT_a). The off-diagonal zeros must already be
            // present.
            dYdT[(3 * i + a) * 3 + a] = 1.0;
        }
    }
}

// X is taken by value, and the full rotation is applied since z is not assumed to be 0.
void rigid_motion(std::vector<cv::Point3_<double>> X, const double* om, const double* T,
                  std::vector<cv::Point3_<double>>& Y) {
    double R[9];
    rotationOf(om, R, nullptr);
    Y.reserve(Y.size() + X.size());
    for (const cv::Point3d& p : X) {
        Y.emplace_back(R[0] * p.x + R[1] * p.y + R[2] * p.z + T[0],
                       R[3] * p.x + R[4] * p.y + R[5] * p.z + T[1],
                       R[6] * p.x + R[7] * p.y + R[8] * p.z + T[2]);
    }
}

void project_points(const double* X, int n, const double* om, const double* T, const double* f,
                    const double* c, const double* k, double alpha, double* xp, CvMat*& dxpdom,
                    CvMat*& dxpdT, CvMat*& dxpdf, CvMat*& dxpdc, CvMat*& dxpdk, CvMat*& dxpdalpha) {
    // Each point contributes two rows, its x at 2i and its y at 2i + 1.
    const int rows = 2 * n;
    MatPtr dom = zeros(rows, 3), dT = zeros(rows, 3), df = zeros(rows, 2), dc = zeros(rows, 2),
           dk = zeros(rows, 5), dalpha = zeros(rows, 1);

    std::vector<cv::Point3d> Y;
    // rigid_motion writes only the diagonal of each point's dYdT block, so these zeros are its
    // off-diagonal derivatives.
    std::vector<double> dYdom(9 * static_cast<size_t>(n)), dYdT(9 * static_cast<size_t>(n), 0.0);
    rigid_motion(X, n, om, T, Y, dYdom.data(), dYdT.data());

    const double fx = f[0], fy = f[1];
    const double k1 = k[0], k2 = k[1], k3 = k[2], p1 = k[3], p2 = k[4];
    for (int i = 0; i < n; ++i) {
        // A point with Y.z = 0 gives infinite or NaN projections and derivatives; nothing here
        // checks for it.
        const double invZ = 1.0 / Y[i].z;
        const double x = Y[i].x * invZ, y = Y[i].y * invZ;
        const double r2 = x * x + y * y, r4 = r2 * r2, r6 = r4 * r2;
        const double cdist = 1 + k1 * r2 + k2 * r4 + k3 * r6;
        const double xd2 = x * cdist + p1 * 2 * x * y + p2 * (r2 + 2 * x * x);
        const double yd2 = y * cdist + p1 * (r2 + 2 * y * y) + p2 * 2 * x * y;
        // Skew mixes y_d2 into x after distortion, so it does not enter the distortion radius.
        const double xd = xd2 + alpha * yd2, yd = yd2;
        xp[2 * i] = fx * xd + c[0];
        xp[2 * i + 1] = fy * yd + c[1];

        const int rx = 2 * i, ry = 2 * i + 1;
        // Chain from a derivative of (Y0, Y1, Y2) to the pixel derivative.
        auto chain = [&](double dY0, double dY1, double dY2, double& outX, double& outY) {
            // Chain rule from a change of Y: x = Y0 / Y2 gives dx = (dY0 - x dY2) / Y2. The
            // tangential terms differentiate as d(2 p1 x y + p2 (r2 + 2 x^2)) = (2 p1 y + 6 p2 x)
            // dx + (2 p1 x + 2 p2 y) dy.
            const double dx = (dY0 - x * dY2) * invZ;
            const double dy = (dY1 - y * dY2) * invZ;
            const double dr2 = 2 * x * dx + 2 * y * dy;
            const double dcdist = (k1 + 2 * k2 * r2 + 3 * k3 * r4) * dr2;
            const double dtx = (2 * p1 * y + 6 * p2 * x) * dx + (2 * p1 * x + 2 * p2 * y) * dy;
            const double dty = (2 * p1 * x + 2 * p2 * y) * dx + (6 * p1 * y + 2 * p2 * x) * dy;
            const double dxd2 = dx * cdist + x * dcdist + dtx;
            const double dyd2 = dy * cdist + y * dcdist + dty;
            outX = fx * (dxd2 + alpha * dyd2);
            outY = fy * dyd2;
        };
        // Each point's dYdom block is row-major 3 x 3, so r[j], r[3 + j] and r[6 + j] are dY0, dY1
        // and dY2 with respect to parameter j.
        for (int j = 0; j < 3; ++j) {
            const double* r = &dYdom[9 * static_cast<size_t>(i)];
            chain(r[j], r[3 + j], r[6 + j], at(dom.get(), rx, j), at(dom.get(), ry, j));
            const double* t = &dYdT[9 * static_cast<size_t>(i)];
            chain(t[j], t[3 + j], t[6 + j], at(dT.get(), rx, j), at(dT.get(), ry, j));
        }
        // dxp/dfx is the skewed x_d and dyp/dfy is y_d. The cross terms stay zero.
        at(df.get(), rx, 0) = xd;
        at(df.get(), ry, 1) = yd;
        at(dc.get(), rx, 0) = 1.0;
        at(dc.get(), ry, 1) = 1.0;
        // The derivatives of x_d2 and y_d2 with respect to k1, k2, k3, p1 and p2, in that order.
        // Skew then mixes them into the x row as in the projection.
        const double dxd2dk[5] = {x * r2, x * r4, x * r6, 2 * x * y, r2 + 2 * x * x};
        const double dyd2dk[5] = {y * r2, y * r4, y * r6, r2 + 2 * y * y, 2 * x * y};
        for (int j = 0; j < 5; ++j) {
            at(dk.get(), rx, j) = fx * (dxd2dk[j] + alpha * dyd2dk[j]);
            at(dk.get(), ry, j) = fy * dyd2dk[j];
        }
        // Alpha moves only the x coordinate, so the y row of dalpha stays zero.
        at(dalpha.get(), rx, 0) = fx * yd2;
    }
    // Ownership of each created matrix passes to the caller here.
    dxpdom = dom.release();
    dxpdT = dT.release();
    dxpdf = df.release();
    dxpdc = dc.release();
    dxpdk = dk.release();
    dxpdalpha = dalpha.release();
}

void project_points(std::vector<cv::Point3_<double>> X, const double* om, const double* T,
                    const double* f, const double* c, const double* k, double alpha, double* xp,
                    int n) {
    // Only the first n points are projected. If X holds fewer, points (0, 0, 0) fill it up to n.
    X.resize(static_cast<size_t>(n));
    std::vector<cv::Point3d> Y;
    rigid_motion(std::move(X), om, T, Y);
    // The same model as the derivative version, so both give the same xp for planar points.
    const double k1 = k[0], k2 = k[1], k3 = k[2], p1 = k[3], p2 = k[4];
    for (int i = 0; i < n; ++i) {
        const double x = Y[i].x / Y[i].z, y = Y[i].y / Y[i].z;
        const double r2 = x * x + y * y;
        const double cdist = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
        const double xd2 = x * cdist + p1 * 2 * x * y + p2 * (r2 + 2 * x * x);
        const double yd2 = y * cdist + p1 * (r2 + 2 * y * y) + p2 * 2 * x * y;
        xp[2 * i] = f[0] * (xd2 + alpha * yd2) + c[0];
        xp[2 * i + 1] = f[1] * yd2 + c[1];
    }
}

void dAB(const CvMat* A, const CvMat* B, CvMat*& dABdA, CvMat*& dABdB) {
    const int p = A->rows, q = A->cols, m = B->cols;
    MatPtr dA = zeros(p * m, p * q), dB = zeros(p * m, q * m);
    // C(r, s) = sum over t of A(r, t) B(t, s), vectorised as r + p s. Example with 3 x 3 matrices:
    // dC(1,2)/dA(1,0) sits at row 7, column 1 and equals B(0,2).
    for (int r = 0; r < p; ++r)
        for (int s = 0; s < m; ++s)
            for (int t = 0; t < q; ++t) {
                at(dA.get(), r + p * s, r + p * t) = at(B, t, s);
                at(dB.get(), r + p * s, t + q * s) = at(A, r, t);
            }
    dABdA = dA.release();
    dABdB = dB.release();
}

void compose_motion(const double* om1, const double* T1, const double* om2, const double* T2,
                    double* om3, double* T3, CvMat*& dom3dom1, CvMat*& dom3dT1, CvMat*& dom3dom2,
                    CvMat*& dom3dT2, CvMat*& dT3dom1, CvMat*& dT3dT1, CvMat*& dT3dom2,
                    CvMat*& dT3dT2) {
    double R1[9], R2[9], R3[9];
    MatPtr dR1dom1, dR2dom2, dom3dR3;
    rotationOf(om1, R1, &dR1dom1);
    rotationOf(om2, R2, &dR2dom2);
    CvMat matR1 = cvMat(3, 3, CV_64FC1, R1), matR2 = cvMat(3, 3, CV_64FC1, R2);
    CvMat matR3 = cvMat(3, 3, CV_64FC1, R3);
    // cvMat wraps the row-major arrays as they stand, so R3 = R2 R1 in row-major form as vectorOf
    // expects.
    cvGEMM(&matR2, &matR1, 1.0, nullptr, 0.0, &matR3, 0);
    vectorOf(R3, om3, dom3dR3);

    // T1 is copied because cvMat needs a writable buffer for dAB.
    double T1Copy[3] = {T1[0], T1[1], T1[2]};
    CvMat matT1 = cvMat(3, 1, CV_64FC1, T1Copy);
    // T3 = R2 T1 + T2, read straight from row-major R2.
    for (int i = 0; i < 3; ++i)
        T3[i] = R2[3 * i] * T1[0] + R2[3 * i + 1] * T1[1] + R2[3 * i + 2] * T1[2] + T2[i];

    CvMat *dR3dR2Raw = nullptr, *dR3dR1Raw = nullptr;
    // Both Jacobians use column-major vectorisation, matching the row order of dR1dom1 and
    // dR2dom2.
    dAB(&matR2, &matR1, dR3dR2Raw, dR3dR1Raw);
    MatPtr dR3dR2(dR3dR2Raw), dR3dR1(dR3dR1Raw);
    CvMat *dR2T1dR2Raw = nullptr, *dR2T1dT1Raw = nullptr;
    dAB(&matR2, &matT1, dR2T1dR2Raw, dR2T1dT1Raw);
    MatPtr dR2T1dR2(dR2T1dR2Raw), dR2T1dT1(dR2T1dT1Raw);

    // dom3/dom1 = dom3/dR3 (3 x 9) * dR3/dR1 (9 x 9) * dR1/dom1 (9 x 3). The inner product's
    // temporary is released at the end of the statement.
    MatPtr o1 = product(product(dom3dR3.get(), dR3dR1.get()).get(), dR1dom1.get());
    MatPtr o2 = product(product(dom3dR3.get(), dR3dR2.get()).get(), dR2dom2.get());
    // dT3/dom2 = d(R2 T1)/dR2 * dR2/dom2. dT3/dT1 is R2 itself, taken from dAB.
    MatPtr t2 = product(dR2T1dR2.get(), dR2dom2.get());
    MatPtr identity = makeMat(3, 3, CV_64FC1);
    cvSetIdentity(identity.get());
    // om3 does not depend on T1 or T2, and T3 does not depend on om1, so these three blocks are
    // zero.
    MatPtr z1 = zeros(3, 3), z2 = zeros(3, 3), z3 = zeros(3, 3);

    dom3dom1 = o1.release();
    dom3dT1 = z1.release();
    dom3dom2 = o2.release();
    dom3dT2 = z2.release();
    dT3dom1 = z3.release();
    dT3dT1 = dR2T1dT1.release();
    dT3dom2 = t2.release();
    dT3dT2 = identity.release();
}
