// Encoder of the format in ../README.md (rle_decode.cpp reads it back). Runs are chosen
// greedily: a value repeated at least three times becomes a repeat run, anything else joins a
// literal run.
#include "rle/rle.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMaxRun = 128;
constexpr uint32_t kBandRows = 16;
// A repeat shorter than this costs more than carrying the pixels in a literal run.
constexpr uint32_t kMinRepeat = 3;

struct Region {
    uint32_t x, y, width, height;
};

// Called for every pixel compared: with the size fixed at each branch the comparison is one
// load and compare instead of a call.
bool SamePixel(const uint8_t* a, const uint8_t* b, uint32_t bpp) {
    switch (bpp) {
        case 4:
            return memcmp(a, b, 4) == 0;
        case 2:
            return memcmp(a, b, 2) == 0;
        default:
            return *a == *b;
    }
}

// Encodes the pixels of a region into out, row after row, runs crossing rows.
void EncodeRegion(const uint8_t* frame, size_t stride, uint32_t bpp, const Region& r,
                  std::vector<uint8_t>* out) {
    const uint64_t total = uint64_t(r.width) * r.height;
    // Runs cross rows, so the region is read as one row: in place when its rows are
    // contiguous in the frame (a full-width band), else gathered once.
    const size_t rowBytes = size_t(r.width) * bpp;
    const uint8_t* pixels = frame + size_t(r.y) * stride + size_t(r.x) * bpp;
    std::vector<uint8_t> gathered;
    if (rowBytes != stride && r.height > 1) {
        gathered.resize(rowBytes * r.height);
        for (uint32_t row = 0; row < r.height; ++row)
            memcpy(gathered.data() + row * rowBytes, pixels + row * stride, rowBytes);
        pixels = gathered.data();
    }
    auto pixel = [&](uint64_t i) { return pixels + i * bpp; };
    uint64_t i = 0;
    while (i < total) {
        uint64_t same = 1;
        while (i + same < total && same < kMaxRun && SamePixel(pixel(i), pixel(i + same), bpp))
            ++same;
        if (same >= kMinRepeat) {
            out->push_back(static_cast<uint8_t>(0x80 | (same - 1)));
            out->insert(out->end(), pixel(i), pixel(i) + bpp);
            i += same;
            continue;
        }
        // Literal run up to the next repeat worth taking.
        uint64_t start = i, count = 0;
        while (i < total && count < kMaxRun) {
            uint64_t ahead = 1;
            while (i + ahead < total && ahead < kMinRepeat &&
                   SamePixel(pixel(i), pixel(i + ahead), bpp))
                ++ahead;
            if (ahead >= kMinRepeat) break;
            ++i;
            ++count;
        }
        out->push_back(static_cast<uint8_t>(count - 1));
        out->insert(out->end(), pixel(start), pixel(start + count));
    }
}

// The smallest rectangle of the band's changed pixels; false when nothing changed.
bool ChangedBox(const uint8_t* current, const uint8_t* previous, size_t stride, uint32_t bpp,
                const Region& band, Region* box) {
    uint32_t left = UINT32_MAX, right = 0, top = UINT32_MAX, bottom = 0;
    for (uint32_t row = band.y; row < band.y + band.height; ++row) {
        const uint8_t* c = current + row * stride + size_t(band.x) * bpp;
        const uint8_t* p = previous + row * stride + size_t(band.x) * bpp;
        size_t bytes = size_t(band.width) * bpp;
        if (memcmp(c, p, bytes) == 0) continue;
        uint32_t first = 0, last = band.width - 1;
        while (SamePixel(c + size_t(first) * bpp, p + size_t(first) * bpp, bpp)) ++first;
        while (SamePixel(c + size_t(last) * bpp, p + size_t(last) * bpp, bpp)) --last;
        if (first < left) left = first;
        if (last > right) right = last;
        if (top == UINT32_MAX) top = row;
        bottom = row;
    }
    if (top == UINT32_MAX) return false;
    *box = {band.x + left, top, right - left + 1, bottom - top + 1};
    return true;
}

void ClearRectangles(RleContext* context) {
    for (int32_t i = 0; i < context->count; ++i) {
        RleRectangle* rect = context->rectangles[i];
        if (rect->data) free(*rect->data);
        free(rect->data);
        free(rect);
    }
    free(context->rectangles);
    context->rectangles = nullptr;
    context->count = 0;
}

bool AddRectangle(RleContext* context, const Region& r, int32_t encoding,
                  const std::vector<uint8_t>& bytes) {
    auto* list = static_cast<RleRectangle**>(
        realloc(context->rectangles, sizeof(RleRectangle*) * (context->count + 1)));
    if (!list) return false;
    context->rectangles = list;
    auto* rect = static_cast<RleRectangle*>(calloc(1, sizeof(RleRectangle)));
    auto* slot = static_cast<uint8_t**>(calloc(1, sizeof(uint8_t*)));
    auto* data = static_cast<uint8_t*>(malloc(bytes.size() ? bytes.size() : 1));
    if (!rect || !slot || !data) {
        free(rect);
        free(slot);
        free(data);
        return false;
    }
    memcpy(data, bytes.data(), bytes.size());
    *slot = data;
    *rect = {r.x, r.y, r.width, r.height, encoding, slot, static_cast<uint32_t>(bytes.size())};
    list[context->count++] = rect;
    return true;
}

}  // namespace

extern "C" RleContext* rle_init(void) {
    return static_cast<RleContext*>(calloc(1, sizeof(RleContext)));
}

extern "C" void rle_destroy(RleContext* context) {
    if (!context) return;
    ClearRectangles(context);
    free(context);
}

extern "C" int rle_encode_frame_buffer(RleContext* context, const uint8_t* current,
                                       const uint8_t* previous, uint32_t frame_height,
                                       uint32_t frame_width, uint32_t x, uint32_t y,
                                       uint32_t region_height, uint32_t region_width,
                                       uint32_t bits_per_pixel, uint8_t /*big_endian*/,
                                       uint8_t changed_only, int32_t encoding) {
    if (!context || !current || (changed_only && !previous)) return -1;
    if (bits_per_pixel != 8 && bits_per_pixel != 16 && bits_per_pixel != 32) return -1;
    if (uint64_t(x) + region_width > frame_width || uint64_t(y) + region_height > frame_height)
        return -1;
    ClearRectangles(context);
    if (region_width == 0 || region_height == 0) return 0;
    const uint32_t bpp = bits_per_pixel / 8;
    const size_t stride = size_t(frame_width) * bpp;
    std::vector<uint8_t> bytes;
    if (!changed_only) {
        Region whole{x, y, region_width, region_height};
        EncodeRegion(current, stride, bpp, whole, &bytes);
        return AddRectangle(context, whole, encoding, bytes) ? 0 : -2;
    }
    for (uint32_t top = y; top < y + region_height; top += kBandRows) {
        uint32_t rows = y + region_height - top < kBandRows ? y + region_height - top : kBandRows;
        Region box;
        if (!ChangedBox(current, previous, stride, bpp, {x, top, region_width, rows}, &box))
            continue;
        bytes.clear();
        EncodeRegion(current, stride, bpp, box, &bytes);
        if (!AddRectangle(context, box, encoding, bytes)) {
            ClearRectangles(context);
            return -2;
        }
    }
    return 0;
}
