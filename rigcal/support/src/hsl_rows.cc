// Per-pixel HSL row kernels, the reciprocal table and the row driver.
#include "hsl_rows.h"

#include <utility>

#include "pixel_math.h"

namespace mcv {

namespace {

// n = 1 gives 65536, one past the uint16 range, so it is clamped to 65535 like n = 0; n = 3 gives
// 21845.
constexpr int ReciprocalOf(size_t n) {
    return n == 0 || 65536 / n > 65535 ? 65535 : static_cast<int>(65536 / n);
}

// Expands the index pack so both tables are filled from constant expressions.
template <typename T, size_t... N>
constexpr std::array<T, 256> ReciprocalTable(std::index_sequence<N...>) {
    return {{static_cast<T>(ReciprocalOf(N))...}};
}

}  // namespace

const std::array<uint16_t, 256> kReciprocal =
    ReciprocalTable<uint16_t>(std::make_index_sequence<256>());
const std::array<int32_t, 256> kReciprocal32 =
    ReciprocalTable<int32_t>(std::make_index_sequence<256>());

void mcvBGRtoHSLPixel(int b, int g, int r, uint8_t* hsl) {
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // Lightness rounds up: max 200 and min 51 give 126.
    const int l = (mx + mn + 1) >> 1;
    hsl[2] = static_cast<uint8_t>(l);
    // Gray pixels get hue 170 and saturation 0, the same values the vector kernel writes for its
    // gray lanes.
    if (mx == mn) {
        hsl[0] = 170;
        hsl[1] = 0;
        return;
    }
    const int delta = mx - mn;
    int base, n;
    // Ties go to the green branch when g equals r and neither is below b. For r = g = 200 and b =
    // 0, that gives base 85, n = 200, delta 200, and hue 85 - ((327 * 8500) >> 16) = 43.
    if (g < r) {
        if (r < b) {
            base = 170, n = g - r;  // blue largest
        } else {
            base = 0, n = b - g;  // red largest
        }
    } else if (g < b) {
        base = 170, n = g - r;  // blue largest
    } else {
        base = 85, n = r - b;  // green largest
    }
    // Computes 42 * n / delta, rounded by adding delta / 2, as a multiply by the reciprocal and a
    // 16-bit shift.
    hsl[0] = Clamp255(base - ((kReciprocal[delta] * (42 * n + (delta >> 1))) >> 16));
    const int s = mx + mn;
    const int d = l <= 127 ? s : 510 - s;  // keeps the index at or below 255
    // Computes 255 * delta / d, rounded the same way. Max 255 and min 100 give l 178, d 155, and
    // (39602 * 422) >> 16 = 255.
    const uint32_t sat = (static_cast<uint32_t>(255 * delta + (d >> 1)) * kReciprocal[d]) >> 16;
    hsl[1] = static_cast<uint8_t>(sat > 255 ? 255 : sat);
}

// Fixed point with 14 fraction bits; adding 8192 before the shift rounds to nearest.
void I420PixelToRgb(int y, int u, int v, int* r, int* g, int* b) {
    const int up = u - 128, vp = v - 128;
    *b = Clamp255((16384 * y + 29049 * up + 8192) >> 14);
    *g = Clamp255((16384 * y - 5636 * up - 11698 * vp + 8192) >> 14);
    *r = Clamp255((16384 * y + 22987 * vp + 8192) >> 14);
}

// Starts at `from` to finish the pixels the vector block left; from equal to width writes nothing.
void HslRowScalar(const HslRow& row, int from) {
    for (int x = from; x < row.width; ++x) {
        uint8_t* o = row.dst + 3 * x;
        switch (row.source) {
            case kHslFromBgr888: {
                const uint8_t* p = row.src + 3 * x;
                mcvBGRtoHSLPixel(p[0], p[1], p[2], o);
                break;
            }
            case kHslFromRHigh:
            case kHslFromBHigh: {
                // The word is built little-endian from two bytes, whatever the host byte order.
                const int w = row.src[2 * x] | row.src[2 * x + 1] << 8;
                // Fields widened by a plain shift: 31 becomes 248, 63 becomes 252.
                const int hi = (w >> 11) << 3, g = ((w >> 5) & 63) << 2, lo = (w & 31) << 3;
                if (row.source == kHslFromRHigh) {
                    mcvBGRtoHSLPixel(lo, g, hi, o);
                } else {
                    mcvBGRtoHSLPixel(hi, g, lo, o);
                }
                break;
            }
            case kHslFromI420: {
                int r, g, b;
                // Each U and V sample is shared by two neighbouring pixels.
                I420PixelToRgb(row.src[x], row.u[x >> 1], row.v[x >> 1], &r, &g, &b);
                mcvBGRtoHSLPixel(b, g, r, o);
                break;
            }
        }
    }
}

void ConvertHslRow(const HslRow& row) {
    // The vector part returns how many pixels it wrote (0 when the vector path is off), and the
    // scalar loop converts the rest.
    HslRowScalar(row, HslRowVector(row));
}

}  // namespace mcv
