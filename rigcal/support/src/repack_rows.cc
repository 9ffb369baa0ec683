// Per-byte YUV repacking row kernels behind their vector blocks.
#include "repack_rows.h"

namespace mcv {

void GatherBytes(uint8_t* dst, const uint8_t* base, int step, int offset, int n) {
    // The vector part returns how many bytes it did, and this loop finishes the rest. For example,
    // n = 37 with 16 lanes gives 32 from vectors and 5 here.
    for (int k = RepackVector::Gather(dst, base, step, offset, n); k < n; ++k) {
        dst[k] = base[k * step + offset];
    }
}

void PairsFromGroups(uint8_t* dst, const uint8_t* base, int step, int first, int second,
                     int pairs) {
    for (int k = RepackVector::Pairs(dst, base, step, first, second, pairs); k < pairs; ++k) {
        // Both bytes are read before either is written, which keeps the in-place case with step 2
        // correct.
        uint8_t a = base[k * step + first], b = base[k * step + second];
        dst[2 * k] = a;
        dst[2 * k + 1] = b;
    }
}

void InterleavePlanes(uint8_t* dst, const uint8_t* a, const uint8_t* b, int step, int pairs) {
    for (int k = RepackVector::Interleave(dst, a, b, step, pairs); k < pairs; ++k) {
        dst[2 * k] = a[k * step];
        dst[2 * k + 1] = b[k * step];
    }
}

namespace {

void PackPair(uint8_t* o, uint8_t y0, uint8_t y1, uint8_t u, uint8_t v) {
    o[0] = y0, o[1] = u, o[2] = y1, o[3] = v;
}

}  // namespace

void PackYuyvFromPlanes(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                        int step, int count) {
    // Pairs round up, but the vector part is given only whole pairs, so an odd last pixel always
    // falls to the loop. With count 5 there are 3 pairs, and k = 2 takes y[4] for both luma slots.
    const int pairs = (count + 1) / 2;
    for (int k = RepackVector::PackPlanes(dst, y, u, v, step, count / 2); k < pairs; ++k) {
        uint8_t y0 = y[2 * k], y1 = 2 * k + 1 < count ? y[2 * k + 1] : y0;
        PackPair(dst + 4 * k, y0, y1, u[k * step], v[k * step]);
    }
}

void PackYuyvFromPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count) {
    const int pairs = (count + 1) / 2;
    const int iu = v_first ? 1 : 0, iv = v_first ? 0 : 1;
    for (int k = RepackVector::PackPairs(dst, y, c, v_first, count / 2); k < pairs; ++k) {
        uint8_t y0 = y[2 * k], y1 = 2 * k + 1 < count ? y[2 * k + 1] : y0;
        PackPair(dst + 4 * k, y0, y1, c[2 * k + iu], c[2 * k + iv]);
    }
}

namespace {

// Pixels x to count of one YUYV row; c is null on odd rows.
void SplitYuyvFrom(int x, uint8_t* y, uint8_t* c, const uint8_t* src, bool v_first, int count) {
    // x comes from the vector split and is even, so x / 2 is the first chroma pair not yet
    // written.
    for (int i = x; i < count; ++i) y[i] = src[2 * i];
    if (c == nullptr) return;
    for (int k = x / 2; k < (count + 1) / 2; ++k) {
        // In source pair k, bytes 4k + 1 and 4k + 3 are the chroma bytes; v_first swaps which of
        // them goes first.
        c[2 * k] = src[4 * k + (v_first ? 3 : 1)];
        c[2 * k + 1] = src[4 * k + (v_first ? 1 : 3)];
    }
}

}  // namespace

void SplitYuyvRows(const YuyvSplit& p, bool v_first, int count, int rows) {
    // The vector blocks of every row under one dispatch, then what each row has left.
    const int x = RepackVector::SplitRows(p, v_first, count, rows);
    if (x == count) return;
    for (int r = 0; r < rows; ++r) {
        // Only even rows write chroma, to chroma row r / 2.
        uint8_t* c = (r & 1) == 0 ? p.c + (r / 2) * p.c_pitch : nullptr;
        SplitYuyvFrom(x, p.y + r * p.y_pitch, c, p.src + r * p.src_pitch, v_first, count);
    }
}

void YuvFromPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count) {
    const int iu = v_first ? 1 : 0, iv = v_first ? 0 : 1;
    for (int x = RepackVector::Yuv(dst, y, c, v_first, count); x < count; ++x) {
        // Pixel x reads pair x >> 1; for example, pixel 5 uses c[4] and c[5].
        const uint8_t* pair = c + 2 * (x >> 1);
        dst[3 * x] = y[x];
        dst[3 * x + 1] = pair[iu];
        dst[3 * x + 2] = pair[iv];
    }
}

}  // namespace mcv
