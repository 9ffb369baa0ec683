// Per-pixel YUV to RGB row kernels and the row driver.
#include "yuv_rgb_rows.h"

#include "pixel_math.h"

namespace mcv {

// Pixel x takes the chroma of pair x >> 1. Pixel size and red and blue placement come from the
// layout, and any layout other than the two 3-byte ones writes 4 bytes.
void YuvToRgbRowScalar(const YuvToRgbRow& row, int from) {
    const int bytes = row.layout == kLayoutRGB888 || row.layout == kLayoutBGR888 ? 3 : 4;
    const bool bgr = row.layout == kLayoutBGR888 || row.layout == kLayoutBGRA8888;
    for (int x = from; x < row.count; ++x) {
        const int pair = x >> 1;
        int y, u, v;
        switch (row.source) {
            case kChromaPairs:
                y = row.y[x];
                // Pair p sits at c0[2p] and c0[2p + 1], and v_first says which byte is V. For
                // example, x = 5 reads bytes 4 and 5.
                v = row.c0[2 * pair + (row.v_first ? 0 : 1)];
                u = row.c0[2 * pair + (row.v_first ? 1 : 0)];
                break;
            case kChromaPlanes:
                y = row.y[x];
                u = row.c0[pair];
                v = row.c1[pair];
                break;
            default:
                // In the packed case, pair p spans bytes 4p to 4p + 3. So x = 5 reads its luma at
                // byte 10 and its chroma at bytes 9 and 11.
                y = row.y[2 * x];
                u = row.y[4 * pair + 1];
                v = row.y[4 * pair + 3];
                break;
        }
        Rgb c = row.rounded ? YuvToRgbRounded(y, u, v) : YuvToRgb(y, u, v);
        uint8_t* o = row.dst + x * bytes;
        o[0] = bgr ? c.b : c.r;
        o[1] = c.g;
        o[2] = bgr ? c.r : c.b;
        // The alpha byte comes last, after the three color bytes.
        if (bytes == 4) o[3] = row.alpha;
    }
}

// Vector blocks convert first, and the per-pixel loop converts from the returned count to count.
void ConvertYuvToRgbRow(const YuvToRgbRow& row) {
    YuvToRgbRowScalar(row, YuvToRgbRowVector(row));
}

}  // namespace mcv
