// Per-pixel RGB to YUV row kernels, and the row driver that runs the vector
// blocks first and finishes the row here.
#include "rgb_yuv_rows.h"

#include "pixel_math.h"

namespace mcv {

namespace {

// Byte offsets of red, green and blue within one source pixel, plus the pixel size in bytes.
struct Channels {
    int r, g, b, bytes;
};

// Any layout value other than the first three gets the BGRA offsets. For example, BGR888 puts red
// at byte 2 with 3-byte pixels.
constexpr Channels ChannelsOf(int layout) {
    return layout == kLayoutRGB888     ? Channels{0, 1, 2, 3}
           : layout == kLayoutBGR888   ? Channels{2, 1, 0, 3}
           : layout == kLayoutRGBA8888 ? Channels{0, 1, 2, 4}
                                       : Channels{2, 1, 0, 4};
}

// Layout, chroma set and kind are template parameters, so the branches on them fold away per
// instance. from must be even: the subsampled and packed kinds write chroma only at even x, so an
// odd start would skip its pixel pair's chroma.
template <int Layout, int Set, int Kind>
void ScalarRow(const RgbToYuvRow& row, int from) {
    constexpr Channels ch = ChannelsOf(Layout);
    const uint8_t* s = row.src;
    for (int x = from; x < row.width; ++x) {
        const uint8_t* p = s + x * ch.bytes;
        int r = p[ch.r], g = p[ch.g], b = p[ch.b];
        int y = LumaOf(r, g, b);
        if (Kind == kRowPacked) {
            // One pixel pair per 4 bytes; chroma from its even pixel. An odd
            // width's last pair has one pixel, whose luma fills both slots.
            if (x & 1) continue;
            // Packed chroma comes from the even pixel's red, blue and luma only. The odd pixel
            // contributes just its luma.
            uint8_t u = ChromaU<Set>(b, y), v = ChromaV<Set>(r, y);
            int y1 = y;
            if (x + 1 < row.width) {
                const uint8_t* q = p + ch.bytes;
                y1 = LumaOf(q[ch.r], q[ch.g], q[ch.b]);
            }
            // Pixel pair x occupies output bytes 2x to 2x + 3, so x = 4 writes bytes 8 to 11.
            uint8_t* o = row.y + 2 * x;
            uint8_t c_a = row.v_first ? v : u, c_b = row.v_first ? u : v;
            if (row.chroma_first) {
                o[0] = c_a, o[1] = static_cast<uint8_t>(y), o[2] = c_b,
                o[3] = static_cast<uint8_t>(y1);
            } else {
                o[0] = static_cast<uint8_t>(y), o[1] = c_a, o[2] = static_cast<uint8_t>(y1),
                o[3] = c_b;
            }
            continue;
        }
        row.y[x] = static_cast<uint8_t>(y);
        if (Kind == kRowLumaOnly) continue;
        // Semi-planar and half-planar kinds keep chroma only at even x. The even pixel's pair
        // fills both slots its pair owns.
        if (Kind != kRowPlanarFull && (x & 1)) continue;
        uint8_t u = ChromaU<Set>(b, y), v = ChromaV<Set>(r, y);
        if (Kind == kRowSemi) {
            row.c0[x] = row.v_first ? v : u;
            // For the interleaved pair of pixel x, the first byte goes to c0[x] and the second to
            // c0[x + 1].
            row.c0[x + 1] = row.v_first ? u : v;
        } else if (Kind == kRowPlanarHalf) {
            // x = 6 writes index 3 of each chroma plane.
            row.c0[x >> 1] = u;
            row.c1[x >> 1] = v;
        } else {
            row.c0[x] = u;
            row.c1[x] = v;
        }
    }
}

template <int Layout, int Set>
void ScalarRowKind(const RgbToYuvRow& row, int from) {
    switch (row.kind) {
        case kRowLumaOnly:
            return ScalarRow<Layout, Set, kRowLumaOnly>(row, from);
        case kRowSemi:
            return ScalarRow<Layout, Set, kRowSemi>(row, from);
        case kRowPlanarHalf:
            return ScalarRow<Layout, Set, kRowPlanarHalf>(row, from);
        case kRowPlanarFull:
            return ScalarRow<Layout, Set, kRowPlanarFull>(row, from);
        case kRowPacked:
            return ScalarRow<Layout, Set, kRowPacked>(row, from);
    }
}

// Any chroma_set value other than the two LPI sets gets the standard constants.
template <int Layout>
void ScalarRowSet(const RgbToYuvRow& row, int from) {
    switch (row.chroma_set) {
        case kChromaLpiRgba:
            return ScalarRowKind<Layout, kChromaLpiRgba>(row, from);
        case kChromaLpiBgra:
            return ScalarRowKind<Layout, kChromaLpiBgra>(row, from);
        default:
            return ScalarRowKind<Layout, kChromaStd>(row, from);
    }
}

}  // namespace

// A layout outside the four enum values matches no case, and the function writes nothing.
void RgbToYuvRowScalar(const RgbToYuvRow& row, int from) {
    switch (row.layout) {
        case kLayoutRGB888:
            return ScalarRowSet<kLayoutRGB888>(row, from);
        case kLayoutBGR888:
            return ScalarRowSet<kLayoutBGR888>(row, from);
        case kLayoutRGBA8888:
            return ScalarRowSet<kLayoutRGBA8888>(row, from);
        case kLayoutBGRA8888:
            return ScalarRowSet<kLayoutBGRA8888>(row, from);
    }
}

// The vector part returns how many pixels it converted, and the per-pixel part continues from
// there. For example, with 16 lanes and width 37, vectors cover 0 to 31 and the scalar loop covers
// 32 to 36.
void ConvertRgbToYuvRow(const RgbToYuvRow& row) {
    RgbToYuvRowScalar(row, RgbToYuvRowVector(row));
}

}  // namespace mcv
