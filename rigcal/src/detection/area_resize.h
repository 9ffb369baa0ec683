// Area interpolation of 8-bit grey images, byte for byte what cvResize(src, dst, CV_INTER_AREA)
// gives, with the general (non-integer) reduction on the best vector unit of the machine.
//
// For a reduction on both axes whose factors are not both integers, OpenCV sums weighted tables:
// per axis, each destination index covers a run of source indices with weights (the partly
// covered ends weighted by the part they cover), built in double precision and rounded to float.
// Each source row listed for a destination row gives a row of horizontal sums (from 0, in table
// order, each uchar times float product rounded, then added); the destination row is the sum of
// those rows times their vertical weights in order, rounded to the nearest integer (ties to even)
// and saturated. Everything here keeps that order; nothing is fused (the detection sources build
// with -ffp-contract=off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/core_c.h>

namespace rigcal {

// cvResize(src, dst, CV_INTER_AREA), with the vectorised tables below when src and dst are 8-bit
// one-channel images without a region of interest and areaTablesApply holds for their sizes; any
// other case is cvResize itself.
void resizeArea(const IplImage* src, IplImage* dst);

// resizeArea on a team of `team` threads, each reducing one band of destination rows (resizeArea
// takes the team of the calling thread's core budget): the bands cover every row whatever the
// team, whose size changes no byte of the result.
void resizeAreaOnTeam(const IplImage* src, IplImage* dst, int team);

// Whether OpenCV's area interpolation from srcWidth x srcHeight to dstWidth x dstHeight (all
// positive) takes the weighted tables: a reduction on both axes (source size / destination size
// at least 1) that is not by integer factors on both. Integer factors take OpenCV's block means,
// an enlargement on either axis its linear path, equal sizes a copy.
bool areaTablesApply(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

// One axis of the tables: destination index d covers source[first[d]] to
// source[first[d + 1] - 1], with the weights at the same places, in summing order.
struct AreaAxis {
    std::vector<int> first;  // one more than the destination size
    std::vector<int> source;
    std::vector<float> weight;
};

// The table of one axis from srcSize to dstSize (a reduction: srcSize >= dstSize > 0).
AreaAxis areaAxis(int srcSize, int dstSize);

// Both axes, with the horizontal table laid out for vectors of destination columns. A column's
// source pixels are consecutive, so it reads them as 8-pixel words from its first one; its
// weights are slot k of column d at [k * columns + d], every column padded to the same number of
// slots with weight 0 (the padding's product is +0, and adding +0 leaves a sum of non-negative
// products unchanged).
struct AreaTables {
    AreaAxis x, y;
    int srcWidth = 0;
    int columns = 0;  // destination width
    int slots = 0;    // entries of the widest column, rounded up to a multiple of 4
    std::vector<int32_t> firstSource;  // per column
    std::vector<float> slotWeight;
    // Leading columns whose (slots + 7) / 8 words from their first source pixel on lie inside
    // the source row; the others take the plain loop.
    int wordColumns = 0;
    // Byte shuffles of 16-byte loads into the words of column pairs, when neighbouring columns
    // start at most 8 pixels apart (empty otherwise): 16 bytes per column at pairControlAt, so
    // that the columns c, c + 2, c + 4, ... follow each other.
    std::vector<uint8_t> pairControl;
};

// Bytes of the pair shuffles of the even columns (or of the odd ones), one more for a vector's
// overrun.
inline size_t pairControlStride(int columns) {
    return 16 * (static_cast<size_t>(columns) / 2 + 2);
}
inline size_t pairControlAt(int columns, size_t column) {
    return (column & 1) * pairControlStride(columns) + 16 * (column >> 1);
}

// Tables for a size pair for which areaTablesApply holds.
AreaTables areaTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight);

// Destination rows [rowFrom, rowTo) of the area reduction of src (rows srcStride bytes apart)
// into dst (rows dstStride bytes apart, row 0 at dst), on the best vector unit of the machine.
void resizeAreaRows(const AreaTables& tables, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                    ptrdiff_t dstStride, int rowFrom, int rowTo);

// The same with the plain loops: the fallback and the order the vector targets keep.
void resizeAreaRowsPlain(const AreaTables& tables, const uint8_t* src, ptrdiff_t srcStride,
                         uint8_t* dst, ptrdiff_t dstStride, int rowFrom, int rowTo);

}  // namespace rigcal
