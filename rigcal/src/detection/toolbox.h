// Small image and sorting helpers of the chessboard detector: border replication, kernel taps,
// element-wise minimum, maximum and mean of float matrices, a Gaussian density, a circular
// index, an arg-min, sort comparators and a rectangle copy.
//
// Every CvMat here is CV_32FC1 and continuous (cvCreateMat makes them so): the element-wise
// operations index rows by the column count.
#pragma once

#include <opencv2/core/core_c.h>
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

// A point with a code, sorted by x or y. The code is chosen by the builder: an outer-corner code
// 0-3 when a board is oriented, a board number when boards are ordered.
struct _maskOfMessCenter {
    double x;
    double y;
    int32_t code;
};

// Tap list of a square kernel: the non-zero elements, row by row, left to right, as
// (x = column, y = row) with their values. Returns the address of the first value (the value
// list keeps at least one entry, so the address is valid even for an all-zero kernel).
float* preprocess2DKernel(const CvMat* kernel, std::vector<cv::Point_<int>>& taps,
                          std::vector<float>& values);

// dst = src with a replicated border of `border` pixels on every side. dst must be
// (rows + 2 border) x (cols + 2 border).
void extendImg(const CvMat* src, CvMat* dst, int border);

// Normal density of x for (mean, sigma): the factor in double, the exponent in single precision.
float my_pdf(float x, float mean, float sigma);

// The element rules of the minimum and maximum below: the first operand when the difference is
// negative (positive), else the second, so that ties and NaN give the second.
inline float elementMinimum(float a, float b) {
    return (a - b < 0) ? a : b;
}
inline float elementMaximum(float a, float b) {
    return (a - b > 0) ? a : b;
}

// out = min(a, b), element by element over out's size.
void my_minMat(const CvMat* a, const CvMat* b, CvMat* out);
// acc = max(acc, max(a, b)), element by element over acc's size.
void my_maxMat(const CvMat* a, const CvMat* b, CvMat* acc);
// out = (a + b + c + d) * 0.25, element by element over out's size.
void my_averageMat(const CvMat* a, const CvMat* b, const CvMat* c, const CvMat* d, CvMat* out);

// i wrapped into [0, n) for i in [-n, 2n - 3]; n below 2 gives 0.
int my_mode(int i, int n);

// Index of the first strict minimum of values[0 .. count); 0 for fewer than two values.
int my_smallest(const double* values, int count);

// Strict orderings by x, by y, and by L1 distance from (9, 9) (the centre of a 19 x 19 window).
bool ascendingXMark(const _maskOfMessCenter& a, const _maskOfMessCenter& b);
bool ascendingYMark(const _maskOfMessCenter& a, const _maskOfMessCenter& b);
bool closeToCenter(const cv::Point_<double>& p, const cv::Point_<double>& q);

// Copies rect of the 8-bit one-channel src into dst (rect.width x rect.height). Returns 1, or 0
// with dst unchanged when an image is null, the rectangle leaves src or dst has another size.
int myGrabImgROI(const IplImage* src, CvRect rect, IplImage* dst);
