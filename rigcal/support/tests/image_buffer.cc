/*
 * Builds random-filled test images from a format and size: PlaneShapes gives each plane's row
 * bytes and row count, and the constructor allocates one buffer per plane with a pitch of row
 * bytes plus pad and kGuard guard bytes before and after when pad is 0 or more. Point then aims
 * desc_'s plane pointers past the leading guard and sets the pitches; the constructor and the copy
 * constructor both call it last, so a copy's descriptor refers to its own buffers and never to the
 * original's.
 */
#include "image_buffer.h"

namespace mcv_test {

std::vector<PlaneShape> PlaneShapes(uint32_t format, int w, int h) {
    // Chroma sizes round up: width 5 gives 3 chroma columns.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (format) {
        case MCV_PIXEL_FORMAT_BGR565:
        case MCV_PIXEL_FORMAT_RGB565:
            return {{2 * w, h}};
        case MCV_PIXEL_FORMAT_BGR888:
        case MCV_PIXEL_FORMAT_RGB888:
        case MCV_PIXEL_FORMAT_YUV:
            return {{3 * w, h}};
        case MCV_PIXEL_FORMAT_BGRA8888:
        case MCV_PIXEL_FORMAT_ARGB8888:
        case MCV_PIXEL_FORMAT_RGBA8888:
            return {{4 * w, h}};
        case MCV_PIXEL_FORMAT_YUYV:
        case MCV_PIXEL_FORMAT_YVYU:
        case MCV_PIXEL_FORMAT_UYVY:
        case MCV_PIXEL_FORMAT_VYUY:
            // Packed 4:2:2 formats store two pixels in 4 bytes.
            return {{4 * cw, h}};
        case MCV_PIXEL_FORMAT_I420:
        case MCV_PIXEL_FORMAT_YV12:
            return {{w, h}, {cw, ch}, {cw, ch}};
        case MCV_PIXEL_FORMAT_I422V:
            return {{w, h}, {w, ch}, {w, ch}};
        case MCV_PIXEL_FORMAT_I422H:
            return {{w, h}, {cw, h}, {cw, h}};
        case MCV_PIXEL_FORMAT_I444:
        case MCV_PIXEL_FORMAT_YV24:
            return {{w, h}, {w, h}, {w, h}};
        case MCV_PIXEL_FORMAT_NV12:
        case MCV_PIXEL_FORMAT_NV21:
            // The NV12 and NV21 chroma plane interleaves two bytes per chroma column.
            return {{w, h}, {2 * cw, ch}};
        case MCV_PIXEL_FORMAT_LPI422H:
            return {{w, h}, {2 * cw, h}};
    }
    // An unlisted format yields no planes, so desc_ keeps null plane pointers.
    return {};
}

TestImage::TestImage(uint32_t format, int width, int height, int pad, uint32_t seed)
    : shapes_(PlaneShapes(format, width, height)), pad_(pad) {
    desc_.format = format;
    desc_.width = width;
    desc_.height = height;
    std::mt19937 rng(seed);
    for (const PlaneShape& s : shapes_) {
        int pitch = s.row_bytes + (pad > 0 ? pad : 0);
        // With pad < 0 the pitch is just the row bytes and there are no guards, giving exact-size
        // buffers.
        size_t bytes = static_cast<size_t>(pitch) * s.rows + (pad >= 0 ? 2 * kGuard : 0);
        std::vector<uint8_t> b(bytes);
        for (auto& v : b) v = static_cast<uint8_t>(rng());
        buffers_.push_back(std::move(b));
    }
    Point();
}

TestImage::TestImage(const TestImage& other)
    : desc_(other.desc_), buffers_(other.buffers_), shapes_(other.shapes_), pad_(other.pad_) {
    // The copied desc_ still points into other's buffers until Point re-aims it at this object's
    // copies.
    Point();
}

void TestImage::Point() {
    for (size_t k = 0; k < shapes_.size(); ++k) {
        int pitch = shapes_[k].row_bytes + (pad_ > 0 ? pad_ : 0);
        desc_.plane[k] = buffers_[k].data() + (pad_ >= 0 ? kGuard : 0);
        desc_.pitch[k] = pitch;
    }
}

}  // namespace mcv_test
