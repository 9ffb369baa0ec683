// Gradients, likelihood case maps and candidate filtering.
#include "detection/likelihood.h"

#include <algorithm>
#include <cmath>

#include "detection/case_map_rows.h"
#include "detection/toolbox.h"
#include "thread_budget.h"

namespace rigcal {

namespace {

// Pi as a double: angleOf adds it to a negative float angle in double precision and rounds the sum
// back to float.
constexpr double kPi = 3.141592653;
constexpr double kNearZeroDirection = 1e-5;
constexpr double kWeakestScore = 0.009999999776482582;  // 0.01f
// Elements of each of the four responses that setCaseMaximum holds at once (24 kB, 8 rows of
// 720 columns): they stay in the core's cache between the correlation and the case maps. A
// refinement window fits whole, alone or 16 interleaved (19 rows of 304 elements).
constexpr int kBandElements = 6144;

// The gradient angle moved into [0, pi).
inline float angleOf(float u, float v) {
    // atan2f gives angles in [-pi, pi]. Adding pi to the negative ones puts opposite gradient
    // directions on one orientation, e.g. -pi/4 becomes 3pi/4.
    const float theta = atan2f(v, u);
    return theta < 0 ? static_cast<float>(theta + kPi) : theta;
}

inline const float* rowOf(const CvMat* m, int row) {
    // step is in bytes, so the row is located on the byte pointer before the cast to float.
    return reinterpret_cast<const float*>(m->data.ptr + row * m->step);
}

inline float* rowOf(CvMat* m, int row) {
    return reinterpret_cast<float*>(m->data.ptr + row * m->step);
}

// sqrtf is correctly rounded, vectorised or not (this file builds without errno from sqrtf).
void magnitudeRow(const float* __restrict u, const float* __restrict v, float* __restrict w,
                  int cols) {
    for (int c = 0; c < cols; ++c) w[c] = sqrtf(u[c] * u[c] + v[c] * v[c]);
}

// Rows are independent, which lets the parallel loops hand whole rows to separate threads.
void magnitudeAndAngleRow(const CvMat* du, const CvMat* dv, CvMat* weight, CvMat* angle, int row) {
    const float* u = rowOf(du, row);
    const float* v = rowOf(dv, row);
    magnitudeRow(u, v, rowOf(weight, row), du->cols);
    float* a = rowOf(angle, row);
    for (int c = 0; c < du->cols; ++c) a[c] = angleOf(u[c], v[c]);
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
        // staticLoop gives each row index to one worker, so no element is written twice.
        staticLoop(rows, computeTeam(),
                   [&](int row) { magnitudeAndAngleRow(du, dv, weight, angle, row); });
    } else {
        for (int row = 0; row < rows; ++row) magnitudeAndAngleRow(du, dv, weight, angle, row);
    }
}

void gradientMagnitude(const CvMat* du, const CvMat* dv, CvMat* weight) {
    const int rows = du->rows;
    staticLoop(rows, computeTeam(), [&](int row) {
        magnitudeRow(rowOf(du, row), rowOf(dv, row), rowOf(weight, row), du->cols);
    });
}

void gradientAngleNear(const CvMat* du, const CvMat* dv, const CornerPoints& points, int radius,
                       CvMat* angle) {
    // Marks the windows with -1 (no angle is negative), then computes the marked elements.
    constexpr float kWanted = -1.0f;
    // Zeroing first leaves every element outside the windows at 0.
    cvSetZero(angle);
    for (const cv::Point_<double>& p : points) {
        // Positions round half up by adding 0.5 and truncating: x = 12.4 gives 12, x = 12.6 gives
        // 13.
        const int x = static_cast<int>(p.x + 0.5), y = static_cast<int>(p.y + 0.5);
        // Each window is clipped to the matrix: y = 2 with radius 5 covers rows 0 to 7.
        const int r0 = std::max(y - radius, 0), r1 = std::min(y + radius, angle->rows - 1);
        const int c0 = std::max(x - radius, 0), c1 = std::min(x + radius, angle->cols - 1);
        // A window wholly left or right of the matrix has c0 > c1 and fills nothing. One wholly
        // above or below has r0 > r1, so the loop does not run.
        for (int row = r0; row <= r1 && c0 <= c1; ++row)
            std::fill(rowOf(angle, row) + c0, rowOf(angle, row) + c1 + 1, kWanted);
    }
    const int rows = angle->rows;
    // Overlapping windows mark an element only once, so each wanted angle is computed once in this
    // second, parallel pass.
    staticLoop(rows, computeTeam(), [&](int row) {
        const float* u = rowOf(du, row);
        const float* v = rowOf(dv, row);
        float* a = rowOf(angle, row);
        for (int c = 0; c < angle->cols; ++c)
            if (a[c] == kWanted) a[c] = angleOf(u[c], v[c]);
    });
}

void templateCaseMaximum(const CvMat* a1, const CvMat* a2, const CvMat* b1, const CvMat* b2,
                         CvMat* out) {
    // The element count is formed in size_t. All five matrices must be continuous and the size of
    // out.
    const size_t n = static_cast<size_t>(out->rows) * out->cols;
    caseMaximumRow(a1->data.fl, a2->data.fl, b1->data.fl, b2->data.fl, out->data.fl, n);
}

void setCaseMaximum(const float* src, ptrdiff_t srcStride, float* out, ptrdiff_t outStride,
                    int cols, int rows, const SetTaps& taps, std::vector<float>& band) {
    // Rows per band are kBandElements / cols, at least 1 and at most rows. With 1280 columns a
    // band is 4 rows, with 8000 columns it is 1, and with only 3 rows of 720 columns it is 3.
    const int bandRows = std::max(1, std::min(rows, kBandElements / std::max(cols, 1)));
    const size_t plane = static_cast<size_t>(bandRows) * cols;
    // The buffer only grows, so a caller that reuses it across calls allocates once for its widest
    // band.
    if (band.size() < 4 * plane) band.resize(4 * plane);
    float* response[4] = {band.data(), band.data() + plane, band.data() + 2 * plane,
                          band.data() + 3 * plane};
    for (int row = 0; row < rows; row += bandRows) {
        // The last band may be shorter: 10 rows in bands of 4 give 4, 4 and 2.
        const int n = std::min(bandRows, rows - row);
        // The responses are packed with stride cols rather than srcStride, so caseMaximumRow
        // indexes all four alike.
        for (int i = 0; i < 4; ++i)
            correlateRows(src + row * srcStride, srcStride, response[i], cols, cols, n, *taps[i]);
        for (int j = 0; j < n; ++j) {
            const size_t at = static_cast<size_t>(j) * cols;
            caseMaximumRow(response[0] + at, response[1] + at, response[2] + at, response[3] + at,
                           out + (row + j) * outStride, cols);
        }
    }
}

void foldLikelihood(const CvMat* m, CvMat* likelihood) {
    // One pass over likelihood's element count; both matrices must be continuous and of the same
    // size.
    foldRow(m->data.fl, likelihood->data.fl,
            static_cast<size_t>(likelihood->rows) * likelihood->cols);
}

void dropUndirectedCorners(CornerPoints& p, CornerPoints& v1, CornerPoints& v2) {
    // Stable compaction: kept corners move down in their original order. v1 and v2 must be at
    // least as long as p.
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
        // NaN fails every comparison, so it is tested separately; otherwise it would fail the <
        // test and be kept.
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
