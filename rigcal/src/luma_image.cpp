// Luma of a client image through the image support library.
#include "luma_image.h"

#include <mcv_color.h>
#include <mmem.h>

#include <limits>

#include "rigcal/lmtc.h"

namespace rigcal {

LumaImage::~LumaImage() {
    release();
}

void LumaImage::release() {
    MMemFree(nullptr, buffer_);
    buffer_ = nullptr;
    luma_ = nullptr;
    pitch_ = width_ = height_ = 0;
}

int LumaImage::take(const McvImage* image) {
    release();
    if (image == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    using Converter = int (*)(const McvImage*, McvImage*);
    Converter convert = nullptr;
    if (image->format == MCV_PIXEL_FORMAT_RGB888) convert = mcvColorRGB888toNV21u8;
    if (image->format == MCV_PIXEL_FORMAT_BGR888) convert = mcvColorBGR888toNV21u8;
    if (convert == nullptr) {
        luma_ = image->plane[0];
        pitch_ = image->pitch[0];
        width_ = image->width;
        height_ = image->height;
        return RIGCAL_OK;
    }

    // For even sizes this is the (unsigned)(h * 1.5 * w) byte buffer with both pitches w; an odd
    // width or height needs a whole chroma pair per started pair of columns and rows, which
    // that size would leave out (the converter would write past the buffer).
    const int64_t w = image->width, h = image->height;
    const int64_t chromaPitch = 2 * ((w + 1) / 2);
    const int64_t size = w * h + chromaPitch * ((h + 1) / 2);
    if (w < 0 || h < 0 || size > std::numeric_limits<int>::max()) return RIGCAL_ERR_CONVERSION;
    auto* buffer = static_cast<uint8_t*>(MMemAlloc(nullptr, size > 0 ? static_cast<int>(size) : 1));
    if (buffer == nullptr) return RIGCAL_ERR_CONVERSION;
    McvImage nv21{};
    nv21.format = MCV_PIXEL_FORMAT_NV21;
    nv21.width = image->width;
    nv21.height = image->height;
    nv21.plane[0] = buffer;
    nv21.plane[1] = buffer + w * h;
    nv21.pitch[0] = image->width;
    nv21.pitch[1] = static_cast<int32_t>(chromaPitch);
    const int result = convert(image, &nv21);
    if (result != 0) {
        MMemFree(nullptr, buffer);
        return result == -1 ? RIGCAL_ERR_NULL_IMAGE : RIGCAL_ERR_CONVERSION;
    }
    buffer_ = buffer;
    luma_ = buffer;
    pitch_ = nv21.pitch[0];
    width_ = nv21.width;
    height_ = nv21.height;
    return RIGCAL_OK;
}

}  // namespace rigcal
