// Homography estimate: normalised linear solution, then Gauss-Newton on eight elements.
#include "homography.h"

#include <cmath>

#include "cv_mat_ptr.h"

namespace {

// Fixed number of Gauss-Newton steps; there is no convergence test, so all ten run every time.
constexpr int kRefinementSteps = 10;

}  // namespace

void iniHomography(const rigcal::BoardObjectPoints& objectPoints, const CvPoint2D32f* imagePoints,
                   int count, CvMat* H) {
    using rigcal::makeMat;
    // Image points are centred on their mean and scaled by their mean absolute deviation per axis
    // before the linear solve; the board points are used as given.
    double mx = 0, my = 0;
    for (int k = 0; k < count; ++k) {
        mx += imagePoints[k].x;
        my += imagePoints[k].y;
    }
    mx /= count;
    my /= count;
    double sx = 0, sy = 0;
    for (int k = 0; k < count; ++k) {
        sx += std::fabs(imagePoints[k].x - mx);
        sy += std::fabs(imagePoints[k].y - my);
    }
    sx /= count;
    sy /= count;

    // Linear estimate on normalised image points: the null vector of L.
    rigcal::MatPtr L = makeMat(2 * count, 9, CV_64FC1);
    for (int k = 0; k < count; ++k) {
        const double x = objectPoints[k].x, y = objectPoints[k].y;
        const double u = (imagePoints[k].x - mx) / sx;
        const double v = (imagePoints[k].y - my) / sy;
        // Two rows per point from u (h6 x + h7 y + h8) = h0 x + h1 y + h2 and likewise for v, with
        // u and v the normalised image coordinates.
        double* a = L->data.db + 18 * k;
        const double rows[18] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u,
                                 0, 0, 0, x, y, 1, -v * x, -v * y, -v};
        for (int i = 0; i < 18; ++i) a[i] = rows[i];
    }
    rigcal::MatPtr LtL = makeMat(9, 9, CV_64FC1);
    rigcal::MatPtr vectors = makeMat(9, 9, CV_64FC1);
    rigcal::MatPtr values = makeMat(9, 1, CV_64FC1);
    cvGEMM(L.get(), L.get(), 1, nullptr, 0, LtL.get(), CV_GEMM_A_T);
    cvEigenVV(LtL.get(), vectors.get(), values.get());

    double hr[9];
    const double* smallest = vectors->data.db + 8 * 9;  // eigenvalues come in descending order
    // Dividing by the ninth element fixes hr[8] = 1.
    for (int i = 0; i < 9; ++i) hr[i] = smallest[i] / smallest[8];
    // Undoes the image normalisation: U = sx u + mx gives H = N^-1 Hr, and as the last row of N^-1
    // is (0, 0, 1), h[8] stays 1.
    const double inverseNormalisation[9] = {sx, 0, mx, 0, sy, my, 0, 0, 1};
    double h[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int l = 0; l < 3; ++l) sum += inverseNormalisation[3 * i + l] * hr[3 * l + j];
            h[3 * i + j] = sum;
        }

    // Gauss-Newton on the first eight elements; the ninth stays 1.
    rigcal::MatPtr JtJ = makeMat(8, 8, CV_64FC1);
    rigcal::MatPtr JtJInverse = makeMat(8, 8, CV_64FC1);
    for (int step = 0; step < kRefinementSteps; ++step) {
        double jtj[64] = {};
        double jte[8] = {};
        for (int k = 0; k < count; ++k) {
            const double X[3] = {objectPoints[k].x, objectPoints[k].y, 1.0};
            // ju and jv are the derivatives of the residuals eu and ev with respect to h[0..7];
            // with X[2] = 1, a[2] is 1 / Y2.
            const double Y0 = h[0] * X[0] + h[1] * X[1] + h[2];
            const double Y1 = h[3] * X[0] + h[4] * X[1] + h[5];
            const double Y2 = h[6] * X[0] + h[7] * X[1] + h[8];
            const double a[3] = {X[0] / Y2, X[1] / Y2, X[2] / Y2};
            const double uBar = Y0 / Y2, vBar = Y1 / Y2;
            const double ju[8] = {-a[0], -a[1], -a[2], 0, 0, 0, uBar * a[0], uBar * a[1]};
            const double jv[8] = {0, 0, 0, -a[0], -a[1], -a[2], vBar * a[0], vBar * a[1]};
            const double eu = imagePoints[k].x - uBar;
            const double ev = imagePoints[k].y - vBar;
            for (int i = 0; i < 8; ++i) {
                jte[i] += ju[i] * eu + jv[i] * ev;
                for (int j = 0; j < 8; ++j) jtj[8 * i + j] += ju[i] * ju[j] + jv[i] * jv[j];
            }
        }
        for (int i = 0; i < 64; ++i) JtJ->data.db[i] = jtj[i];
        // The sums are rebuilt from zero each step; the step (J^T J)^-1 J^T e is subtracted
        // because J is the derivative of the residual, not of the model.
        cvInvert(JtJ.get(), JtJInverse.get(), CV_LU);
        double delta[8] = {};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) delta[i] += JtJInverse->data.db[8 * i + j] * jte[j];
        for (int i = 0; i < 8; ++i) h[i] -= delta[i];
    }
    h[8] = 1.0;
    // Row-major into H: element i = 5 goes to row 1, column 2.
    for (int i = 0; i < 9; ++i) cvmSet(H, i / 3, i % 3, h[i]);
}

void homoFunc(double* p, double* hx, int /*m*/, int n, void* adata) {
    const auto& points = *static_cast<const rigcal::BoardObjectPoints*>(adata);
    // hx holds interleaved (x, y) pairs, so point k fills hx[2k] and hx[2k+1] and points needs at
    // least n/2 entries; m is not read.
    for (int k = 0; k < n / 2; ++k) {
        const double x = points[k].x, y = points[k].y;
        const double w = p[6] * x + p[7] * y + p[8];
        if (w != 0) {
            hx[2 * k] = (p[0] * x + p[1] * y + p[2]) / w;
            hx[2 * k + 1] = (p[3] * x + p[4] * y + p[5]) / w;
        } else {
            hx[2 * k] = 2.0;
            hx[2 * k + 1] = 2.0;
        }
    }
}
