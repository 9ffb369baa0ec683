// Element-wise, sorting and copying helpers of the chessboard detector.
#include "detection/toolbox.h"

#include <cmath>
#include <cstring>

// Two row-major passes over the kernel: the first counts the non-zero entries, the second stores
// each as a (column, row) tap with its value. For the du kernel (1, 0, -1 on every row) that gives
// 6 taps: (0,0) 1, (2,0) -1, (0,1) 1, and so on.
float* preprocess2DKernel(const CvMat* kernel, std::vector<cv::Point_<int>>& taps,
                          std::vector<float>& values) {
    int count = 0;
    for (int r = 0; r < kernel->rows; ++r) {
        const float* row = reinterpret_cast<const float*>(kernel->data.ptr + r * kernel->step);
        for (int c = 0; c < kernel->cols; ++c) count += row[c] != 0.0f;
    }
    taps.resize(count);
    // values is never shrunk and always holds at least one element, so data() is usable even for
    // an all-zero kernel with no taps.
    if (static_cast<int>(values.size()) < count || values.empty())
        values.resize(count > 0 ? count : 1);
    int next = 0;
    for (int r = 0; r < kernel->rows; ++r) {
        const float* row = reinterpret_cast<const float*>(kernel->data.ptr + r * kernel->step);
        for (int c = 0; c < kernel->cols; ++c) {
            if (row[c] == 0.0f) continue;
            taps[next] = cv::Point_<int>(c, r);
            values[next] = row[c];
            ++next;
        }
    }
    return values.data();
}

// dst must be src's size plus 2 border in each direction. Rows are extended first; then the top
// and bottom bands copy the finished first and last rows whole, so the corners take the corner
// pixels. With border 2, the row 5 7 9 becomes 5 5 5 7 9 9 9.
void extendImg(const CvMat* src, CvMat* dst, int border) {
    const int rows = src->rows, cols = src->cols;
    const size_t dstRowBytes = sizeof(float) * dst->cols;
    for (int i = 0; i < rows; ++i) {
        const float* in = reinterpret_cast<const float*>(src->data.ptr + i * src->step);
        float* out = reinterpret_cast<float*>(dst->data.ptr + (border + i) * dst->step);
        for (int j = 0; j < border; ++j) out[j] = in[0];
        std::memcpy(out + border, in, sizeof(float) * cols);
        for (int j = 0; j < border; ++j) out[border + cols + j] = in[cols - 1];
    }
    const uchar* first = dst->data.ptr + border * dst->step;
    const uchar* last = dst->data.ptr + (border + rows - 1) * dst->step;
    for (int j = 0; j < border; ++j) {
        std::memcpy(dst->data.ptr + j * dst->step, first, dstRowBytes);
        std::memcpy(dst->data.ptr + (border + rows + j) * dst->step, last, dstRowBytes);
    }
}

float my_pdf(float x, float mean, float sigma) {
    // The scale factor is computed in double and the exponent in float; the product is rounded
    // back to float.
    const double factor = 1.0 / sigma / 2.506628275;
    const float d = x - mean;
    const float exponent = -0.5f * d * d / sigma / sigma;
    return static_cast<float>(factor * expf(exponent));
}

void my_minMat(const CvMat* a, const CvMat* b, CvMat* out) {
    const int n = out->rows * out->cols;
    const float* pa = a->data.fl;
    const float* pb = b->data.fl;
    float* po = out->data.fl;
    for (int i = 0; i < n; ++i) po[i] = elementMinimum(pa[i], pb[i]);
}

void my_maxMat(const CvMat* a, const CvMat* b, CvMat* acc) {
    const int n = acc->rows * acc->cols;
    const float* pa = a->data.fl;
    const float* pb = b->data.fl;
    float* pc = acc->data.fl;
    // acc keeps the largest of a, b and its own value, so repeated calls fold several pairs into
    // one running maximum.
    for (int i = 0; i < n; ++i) pc[i] = elementMaximum(elementMaximum(pa[i], pb[i]), pc[i]);
}

void my_averageMat(const CvMat* a, const CvMat* b, const CvMat* c, const CvMat* d, CvMat* out) {
    const int n = out->rows * out->cols;
    // The sum is taken left to right before scaling by 0.25. templateCaseMaximum relies on this
    // exact order to agree bit for bit.
    for (int i = 0; i < n; ++i)
        out->data.fl[i] =
            (((a->data.fl[i] + b->data.fl[i]) + c->data.fl[i]) + d->data.fl[i]) * 0.25f;
}

int my_mode(int i, int n) {
    if (n < 2) return 0;
    // A negative index wraps once: i = -1 with n = 5 gives 4.
    if (i < 0) return i + n;
    if (i < n) return i;
    return (i % (n - 1)) - 1;
}

int my_smallest(const double* values, int count) {
    if (count < 2) return 0;
    int best = 0;
    // Strict < keeps the first index among equal smallest values; fewer than two values give index
    // 0.
    for (int i = 1; i < count; ++i)
        if (values[i] < values[best]) best = i;
    return best;
}

bool ascendingXMark(const _maskOfMessCenter& a, const _maskOfMessCenter& b) {
    return a.x < b.x;
}

bool ascendingYMark(const _maskOfMessCenter& a, const _maskOfMessCenter& b) {
    return a.y < b.y;
}

bool closeToCenter(const cv::Point_<double>& p, const cv::Point_<double>& q) {
    // Compares Manhattan distances to (9, 9). Equal distances give false, as a strict ordering
    // requires.
    return std::fabs(p.x - 9) + std::fabs(p.y - 9) < std::fabs(q.x - 9) + std::fabs(q.y - 9);
}

int myGrabImgROI(const IplImage* src, CvRect rect, IplImage* dst) {
    // Returns 0 without copying when an image is null, the rectangle leaves src, or dst is not
    // rect's size. Otherwise it copies rect.width bytes per row and returns 1.
    if (src == nullptr || dst == nullptr) return 0;
    if (rect.x < 0 || rect.y < 0) return 0;
    if (rect.x + rect.width > src->width || rect.y + rect.height > src->height) return 0;
    if (dst->width != rect.width || dst->height != rect.height) return 0;
    for (int i = 0; i < rect.height; ++i) {
        const char* in = src->imageData + (rect.y + i) * src->widthStep + rect.x;
        char* out = dst->imageData + i * dst->widthStep;
        for (int j = 0; j < rect.width; ++j) out[j] = in[j];
    }
    return 1;
}
