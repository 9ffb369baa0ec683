// Descriptor checks and row addressing shared by the converter drivers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mcv_image.h"

namespace mcv {

// Start of row y of plane k.
inline uint8_t* PlaneRow(const McvImage* im, int k, int y) {
    return im->plane[k] + static_cast<ptrdiff_t>(y) * im->pitch[k];
}

inline int HalfUp(int n) {
    return (n + 1) >> 1;
}

// The destination drives the loops: its size must reach the minimum, and the
// source must cover it.
inline int CheckSizes(const McvImage* src, const McvImage* dst, int min_w, int min_h) {
    if (dst->width < min_w || dst->height < min_h) return -2;
    if (src->width < dst->width || src->height < dst->height) return -2;
    return 0;
}

// The converter contract: -1 for a null pointer, -2 for a format code other
// than the pair or a size below the minimum, 0 to go ahead.
inline int CheckPair(const McvImage* src, const McvImage* dst, uint32_t src_format,
                     uint32_t dst_format, int min_w, int min_h) {
    if (src == nullptr || dst == nullptr) return -1;
    if (src->format != src_format || dst->format != dst_format) return -2;
    return CheckSizes(src, dst, min_w, min_h);
}

}  // namespace mcv
