// Owning handle for OpenCV C matrices, so that every path out of a function releases them.
#pragma once

#include <opencv2/core/core_c.h>

#include <memory>

namespace rigcal {

struct MatRelease {
    void operator()(CvMat* m) const { cvReleaseMat(&m); }
};
using MatPtr = std::unique_ptr<CvMat, MatRelease>;

// A new CvMat (cvCreateMat); raises cv::Exception when it cannot be made.
inline MatPtr makeMat(int rows, int cols, int type) {
    return MatPtr(cvCreateMat(rows, cols, type));
}

}  // namespace rigcal
