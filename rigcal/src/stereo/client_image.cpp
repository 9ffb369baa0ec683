// Client images into grey working images.
#include "client_image.h"

#include <mcv_image.h>

#include <algorithm>
#include <cstring>

#include "luma_image.h"
#include "rigcal/lmtc.h"
#include "thread_budget.h"

namespace rigcal {

namespace {

// Only `width` bytes of each source row are copied, so any pitch padding is dropped and the matrix
// rows are contiguous. The ptrdiff_t cast keeps y * pitch from overflowing int.
void copyRows(const uint8_t* source, int pitch, int width, int height, cv::Mat& luma) {
    luma.create(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        std::memcpy(luma.ptr(y), source + static_cast<ptrdiff_t>(y) * pitch,
                    static_cast<size_t>(width));
}

}  // namespace

// `luma` is released first so that every early return leaves it empty. The converted image's own
// pitch is used as the row stride.
int clientLuma(const McvImage* image, cv::Mat& luma) {
    luma.release();
    if (image == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    LumaImage converted;
    const int result = converted.take(image);
    if (result != RIGCAL_OK) return result;
    if (converted.data() == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    copyRows(converted.data(), converted.pitch(), converted.width(), converted.height(), luma);
    return RIGCAL_OK;
}

// For NV21 this is the Y plane. For a three-channel image the rows hold the first `width` bytes of
// interleaved colour, not luma.
int firstPlaneLuma(const McvImage* image, cv::Mat& luma) {
    luma.release();
    if (image == nullptr || image->plane[0] == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    copyRows(image->plane[0], image->pitch[0], image->width, image->height, luma);
    return RIGCAL_OK;
}

void forBothImages(const std::function<void(int)>& body) {
    // The team is capped at two, which is no more threads than there are iterations.
    staticLoop(2, std::min(2, computeTeam()), body);
}

// An image is only ever scaled down, and both sides are kept within cap. For example, 4000 x 3000
// with cap 2000 gives min(0.5, 0.667) = 0.5.
double detectionScale(int width, int height, int cap) {
    if (width <= cap && height <= cap) return 1.0;
    return std::min(static_cast<double>(cap) / width, static_cast<double>(cap) / height);
}

}  // namespace rigcal
