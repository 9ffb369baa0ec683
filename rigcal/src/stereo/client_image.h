// Client images as the engine's 8-bit grey working images.
#pragma once

#include <opencv2/core.hpp>

#include <functional>

struct McvImage;

namespace rigcal {

// The luma of a client image in a new w x h CV_8UC1 matrix, copied row by row with the
// image's pitch: RGB888 and BGR888 through the image support library's NV21 converters, any
// other format from its first plane. Returns 0; RIGCAL_ERR_NULL_IMAGE for a null image, a null
// first plane or when the converter reports a null descriptor; RIGCAL_ERR_CONVERSION for any
// other converter failure. `luma` is left empty on failure.
int clientLuma(const McvImage* image, cv::Mat& luma);

// The first plane of a client image taken as 8-bit luma rows of `width` bytes, whatever its
// format, copied row by row with the image's pitch. Returns 0 or RIGCAL_ERR_NULL_IMAGE (null
// image or first plane).
int firstPlaneLuma(const McvImage* image, cv::Mat& luma);

// Runs body(0) and body(1) as the two iterations of one statically scheduled parallel loop.
// Each iteration must write only its own data and must not throw.
void forBothImages(const std::function<void(int)>& body);

// Detection scale of an image that is searched at no more than `cap` pixels per side.
double detectionScale(int width, int height, int cap);

}  // namespace rigcal
