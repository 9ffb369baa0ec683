// Per-pixel RGB to RGB row kernels and the row driver.
#include "rgb_rgb_rows.h"

namespace mcv {

// Starts at pixel from, the first pixel the vector path left undone, and chooses the conversion
// per pixel from row.kind.
void RgbRepackRowScalar(const RgbRepackRow& row, int from) {
    const bool bgr = row.layout == kLayoutBGR888;
    for (int x = from; x < row.width; ++x) {
        switch (row.kind) {
            case kTo565RHigh:
            case kTo565BHigh: {
                const uint8_t* p = row.src + 3 * x;
                int r = bgr ? p[2] : p[0], g = p[1], b = bgr ? p[0] : p[2];
                int hi = row.kind == kTo565RHigh ? r : b, lo = row.kind == kTo565RHigh ? b : r;
                // Example: a hi of 255, g of 255 and lo of 0 give (31 << 11) | (63 << 5) = 0xFFE0,
                // stored low byte first as 0xE0, 0xFF.
                int word = (hi >> 3) << 11 | (g >> 2) << 5 | (lo >> 3);
                row.dst[2 * x] = static_cast<uint8_t>(word);
                row.dst[2 * x + 1] = static_cast<uint8_t>(word >> 8);
                break;
            }
            case kToArgb: {
                const uint8_t* p = row.src + 3 * x;
                uint8_t* o = row.dst + 4 * x;
                // Alpha comes first and is always opaque.
                o[0] = 255;
                o[1] = bgr ? p[2] : p[0];
                o[2] = p[1];
                o[3] = bgr ? p[0] : p[2];
                break;
            }
            case kRgbaToBgr: {
                const uint8_t* p = row.src + 4 * x;
                uint8_t* o = row.dst + 3 * x;
                // The fourth source byte is dropped.
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
                break;
            }
            case kSwap3: {
                const uint8_t* p = row.src + 3 * x;
                uint8_t* o = row.dst + 3 * x;
                // All three bytes are read before any is written, so dst may equal src.
                uint8_t a = p[0], b = p[1], c = p[2];  // in place allowed
                o[0] = c, o[1] = b, o[2] = a;
                break;
            }
        }
    }
}

void ConvertRgbRepackRow(const RgbRepackRow& row) {
    // The vector part returns how many pixels it converted, and the scalar loop does the rest.
    RgbRepackRowScalar(row, RgbRepackRowVector(row));
}

}  // namespace mcv
