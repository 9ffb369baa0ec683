// Gradients, likelihood case maps and candidate filtering.
#include "detection/likelihood.h"

#include <cmath>

#include "detection/toolbox.h"

namespace rigcal {

namespace {

constexpr double kPi = 3.141592653;
constexpr double kNearZeroDirection = 1e-5;
constexpr double kWeakestScore = 0.009999999776482582;  // 0.01f

void magnitudeRow(const CvMat* du, const CvMat* dv, CvMat* weight, CvMat* angle, int row) {
    const float* u = reinterpret_cast<const float*>(du->data.ptr + row * du->step);
    const float* v = reinterpret_cast<const float*>(dv->data.ptr + row * dv->step);
    float* w = reinterpret_cast<float*>(weight->data.ptr + row * weight->step);
    float* a = reinterpret_cast<float*>(angle->data.ptr + row * angle->step);
    for (int c = 0; c < du->cols; ++c) {
        w[c] = sqrtf(u[c] * u[c] + v[c] * v[c]);
        const float theta = atan2f(v[c], u[c]);
        a[c] = theta < 0 ? static_cast<float>(theta + kPi) : theta;
    }
}

}  // namespace

MatPtr extendedCopy(const CvMat* img, int border) {
    MatPtr out = makeMat(img->rows + 2 * border, img->cols + 2 * border, CV_32FC1);
    extendImg(img, out.get(), border);
    return out;
}

MatPtr gradientKernel(bool vertical) {
    static const float kDu[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
    static const float kDv[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
    MatPtr kernel = makeMat(3, 3, CV_32FC1);
    const float* values = vertical ? kDv : kDu;
    for (int i = 0; i < 9; ++i) kernel->data.fl[i] = values[i];
    return kernel;
}

void magnitudeAndAngle(const CvMat* du, const CvMat* dv, CvMat* weight, CvMat* angle,
                       bool parallel) {
    const int rows = du->rows;
    if (parallel) {
#pragma omp parallel for schedule(static)
        for (int row = 0; row < rows; ++row) magnitudeRow(du, dv, weight, angle, row);
    } else {
        for (int row = 0; row < rows; ++row) magnitudeRow(du, dv, weight, angle, row);
    }
}

void templateCaseMaps(const CvMat* a1, const CvMat* a2, const CvMat* b1, const CvMat* b2,
                      CvMat* case1, CvMat* case2) {
    const int rows = a1->rows, cols = a1->cols;
    MatPtr mu = makeMat(rows, cols, CV_32FC1);
    MatPtr d[4] = {makeMat(rows, cols, CV_32FC1), makeMat(rows, cols, CV_32FC1),
                   makeMat(rows, cols, CV_32FC1), makeMat(rows, cols, CV_32FC1)};
    MatPtr low = makeMat(rows, cols, CV_32FC1), high = makeMat(rows, cols, CV_32FC1);
    my_averageMat(a1, a2, b1, b2, mu.get());
    // case1: the A responses above the mean and the B responses below it.
    cvSub(a1, mu.get(), d[0].get());
    cvSub(a2, mu.get(), d[1].get());
    cvSub(mu.get(), b1, d[2].get());
    cvSub(mu.get(), b2, d[3].get());
    my_minMat(d[0].get(), d[1].get(), low.get());
    my_minMat(d[2].get(), d[3].get(), high.get());
    my_minMat(low.get(), high.get(), case1);
    // case2: the other way round.
    cvSub(mu.get(), a1, d[0].get());
    cvSub(mu.get(), a2, d[1].get());
    cvSub(b1, mu.get(), d[2].get());
    cvSub(b2, mu.get(), d[3].get());
    my_minMat(d[0].get(), d[1].get(), low.get());
    my_minMat(d[2].get(), d[3].get(), high.get());
    my_minMat(low.get(), high.get(), case2);
}

void dropUndirectedCorners(CornerPoints& p, CornerPoints& v1, CornerPoints& v2) {
    size_t kept = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        if (std::fabs(v1[k].x) < kNearZeroDirection && std::fabs(v1[k].y) < kNearZeroDirection)
            continue;
        p[kept] = p[k];
        v1[kept] = v1[k];
        v2[kept] = v2[k];
        ++kept;
    }
    p.resize(kept);
    v1.resize(kept);
    v2.resize(kept);
}

void dropWeakCorners(CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                     std::vector<double>& scores) {
    size_t kept = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        if (std::isnan(scores[k]) || std::fabs(scores[k]) < kWeakestScore) continue;
        p[kept] = p[k];
        v1[kept] = v1[k];
        v2[kept] = v2[k];
        scores[kept] = scores[k];
        ++kept;
    }
    p.resize(kept);
    v1.resize(kept);
    v2.resize(kept);
    scores.resize(kept);
}

}  // namespace rigcal
