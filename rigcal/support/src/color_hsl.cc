// HSL converters over plain buffers with strides in bytes.
#include <stddef.h>

#include "hsl_rows.h"
#include "mcv_color.h"

namespace mcv {
namespace {

// Runs ConvertHslRow on each row, reusing one HslRow record and repointing only its source and
// destination; the chroma pointers stay null for these packed sources. -1 for a null buffer, -2
// when rows or width is below 3.
int ConvertRows(const uint8_t* src, uint8_t* dst, unsigned rows, unsigned width, int src_stride,
                int dst_stride, HslSource source) {
    if (src == nullptr || dst == nullptr) return -1;
    if (rows < 3 || width < 3) return -2;
    HslRow row{nullptr, nullptr, nullptr, nullptr, static_cast<int>(width), source};
    for (unsigned y = 0; y < rows; ++y) {
        // The row index is widened to ptrdiff_t before the multiply, so a negative stride steps
        // backwards instead of wrapping as unsigned arithmetic.
        row.src = src + static_cast<ptrdiff_t>(y) * src_stride;
        row.dst = dst + static_cast<ptrdiff_t>(y) * dst_stride;
        ConvertHslRow(row);
    }
    return 0;
}

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

int mcvColorBGR888toHSL888u8(const uint8_t* src, uint8_t* dst, unsigned rows, unsigned width,
                             int src_stride, int dst_stride) {
    return ConvertRows(src, dst, rows, width, src_stride, dst_stride, kHslFromBgr888);
}

// These two name a 565 layout from its least significant field.
int mcvColorBGR565toHSL888u8(const uint16_t* src, uint8_t* dst, unsigned rows, unsigned width,
                             int src_stride, int dst_stride) {
    // The 16-bit buffer is passed as bytes, so both strides stay counts of bytes, not pixels.
    return ConvertRows(reinterpret_cast<const uint8_t*>(src), dst, rows, width, src_stride,
                       dst_stride, kHslFromRHigh);
}

int mcvColorRGB565toHSL888u8(const uint16_t* src, uint8_t* dst, unsigned rows, unsigned width,
                             int src_stride, int dst_stride) {
    return ConvertRows(reinterpret_cast<const uint8_t*>(src), dst, rows, width, src_stride,
                       dst_stride, kHslFromBHigh);
}

// Luma row r reads chroma row r / 2 of both U and V, which share c_stride, so each row pair reuses
// one chroma row. Results are -1 and -2 as in the packed forms.
int mcvColorI420toHSL888u8(const uint8_t* y, const uint8_t* u, const uint8_t* v, unsigned width,
                           unsigned height, uint8_t* dst, int y_stride, int c_stride,
                           int dst_stride) {
    if (y == nullptr || u == nullptr || v == nullptr || dst == nullptr) return -1;
    if (width < 3 || height < 3) return -2;
    HslRow row{nullptr, nullptr, nullptr, nullptr, static_cast<int>(width), kHslFromI420};
    for (unsigned r = 0; r < height; ++r) {
        row.src = y + static_cast<ptrdiff_t>(r) * y_stride;
        row.u = u + static_cast<ptrdiff_t>(r >> 1) * c_stride;
        row.v = v + static_cast<ptrdiff_t>(r >> 1) * c_stride;
        row.dst = dst + static_cast<ptrdiff_t>(r) * dst_stride;
        ConvertHslRow(row);
    }
    return 0;
}

}  // extern "C"
