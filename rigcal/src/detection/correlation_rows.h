// Rows of the fixed-order correlation, on the best vector unit of the machine.
//
// Every destination element is the sum, started at +0 and taken in tap order in single
// precision, of value[k] * in[offset[k]]: each product rounded, then added, never fused (the
// detection sources build with -ffp-contract=off). Vector targets hold blocks of destination
// columns in registers across the taps; the result equals the plain loop bit for bit.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core/core_c.h>

namespace rigcal {

// The non-zero taps of one kernel in row-major order, as element offsets into a source of a
// given row stride, with their values. Built once per kernel: a source of another stride takes
// the same list restrided, without reading the kernel again.
struct CorrelationTaps {
    std::vector<ptrdiff_t> offsets;
    std::vector<float> values;
    ptrdiff_t stride = 0;  // source row stride the offsets are for
};

// Taps of the square kernel for a source whose rows are srcStride floats apart (at least the
// kernel's width).
CorrelationTaps correlationTaps(const CvMat* kernel, ptrdiff_t srcStride);

// Turns the offsets of taps into those for a source of row stride srcStride. Both strides must
// be at least the kernel's width, so that each offset splits into one row and one column.
void restrideTaps(CorrelationTaps& taps, ptrdiff_t srcStride);

// dst row i, column c (i < rows, c < cols) = sum over the taps of value * src[i * srcStride +
// c + offset]. src is the source element under the kernel's top-left tap position for (0, 0).
// Does nothing for an empty tap list.
void correlateRows(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride, int cols,
                   int rows, const CorrelationTaps& taps);

// The same with the plain loop over taps.size values: the fallback and the order the vector
// targets keep.
void correlateRowsPlain(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                        int cols, int rows, const ptrdiff_t* offsets, const float* values,
                        size_t taps);

// Name of the vector target correlateRows runs on here.
const char* correlationTargetName();

}  // namespace rigcal
