// Verification of a stored stereo parameter array on a rectified half-resolution image pair.
#include "stereo_verification.h"

#include <mcv_image.h>
#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "client_image.h"
#include "detection/detection_driver.h"
#include "entry_guard.h"
#include "rectification.h"
#include "stereo_params.h"
#include "undistort_map.h"
#include "working_record.h"

namespace {

using rigcal::decodeImageSize;

// Re-detection searches rectified images at no more than this many pixels per side.
constexpr int kVerificationDetectionCap = 960;

// One camera of the pair: its luma, halved, and where its intrinsics sit in the array.
struct Camera {
    const McvImage* image;
    int intrinsic;  // first of fx, fy, cx, cy, alpha in the array
    int radial;     // first of k1, k2, k3
    int width;      // element holding p1 + 100 * width
    int height;     // element holding p2 + 100 * height
    int result = RIGCAL_OK;
    cv::Mat half;
};

// Luma, halved intrinsics and the half image (area interpolation).
void prepare(Camera& camera, double* params) {
    try {
        cv::Mat luma;
        camera.result = rigcal::clientLuma(camera.image, luma);
        for (int i = 0; i < 5; ++i) params[camera.intrinsic + i] *= 0.5;
        if (camera.result != RIGCAL_OK) return;
        const int w = static_cast<int>(luma.cols * 0.5), h = static_cast<int>(luma.rows * 0.5);
        cv::resize(luma, camera.half, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    } catch (...) {
        // An image that cannot be converted or shrunk (no memory, a degenerate size).
        camera.result = RIGCAL_ERR_CONVERSION;
    }
}

// Undistorts and rectifies a half image into the common rectified camera.
cv::Mat rectify(const Camera& camera, const double* params, const double R[9],
                const rigcal::VerificationRectification& rect) {
    double K[9];
    rigcal::cameraMatrix(params + camera.intrinsic, K);
    const double* k = params + camera.radial;
    const double distortion[5] = {
        k[0], k[1], params[camera.width] - 100.0 * decodeImageSize(params[camera.width]),
        params[camera.height] - 100.0 * decodeImageSize(params[camera.height]), k[2]};
    cv::Mat mapX, mapY, out;
    rigcal::undistortRectifyMap(K, distortion, R, rect.Knew, rect.size, mapX, mapY);
    cv::remap(camera.half, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

int verify(const _stereoImages& images, double* params, double* measures) {
    if (decodeImageSize(params[rigcal::kParamLeftWidth]) == 0) return RIGCAL_ERR_INCONSISTENT;
    // The stored principal points follow a centred crop (or border) of the new images.
    const struct {
        const McvImage* image;
        int width, height, cx;
    } shifts[2] = {{images.left, rigcal::kParamLeftWidth, rigcal::kParamLeftHeight,
                    rigcal::kParamLeftIntrinsic + 2},
                   {images.right, rigcal::kParamRightWidth, rigcal::kParamRightHeight,
                    rigcal::kParamRightIntrinsic + 2}};
    for (const auto& s : shifts) {
        params[s.cx] -= (decodeImageSize(params[s.width]) - s.image->width) / 2;
        params[s.cx + 1] -= (decodeImageSize(params[s.height]) - s.image->height) / 2;
    }

    Camera cameras[2] = {
        {images.right,
         rigcal::kParamRightIntrinsic,
         rigcal::kParamRightRadial,
         rigcal::kParamRightWidth,
         rigcal::kParamRightHeight,
         RIGCAL_OK,
         {}},
        {images.left,
         rigcal::kParamLeftIntrinsic,
         rigcal::kParamLeftRadial,
         rigcal::kParamLeftWidth,
         rigcal::kParamLeftHeight,
         RIGCAL_OK,
         {}},
    };
    rigcal::forBothImages([&](int i) { prepare(cameras[i], params); });
    Camera& right = cameras[0];
    Camera& left = cameras[1];
    if (left.result != RIGCAL_OK || right.result != RIGCAL_OK) {
        const bool nullImage =
            left.result == RIGCAL_ERR_NULL_IMAGE || right.result == RIGCAL_ERR_NULL_IMAGE;
        return nullImage ? RIGCAL_ERR_NULL_IMAGE : RIGCAL_ERR_CONVERSION;
    }

    const rigcal::VerificationRectification rect =
        rigcal::verificationRectification(params, left.half.size(), right.half.size());
    cv::Mat rectified[2] = {rectify(left, params, rect.left, rect),
                            rectify(right, params, rect.right, rect)};

    const double scale =
        rigcal::detectionScale(rect.size.width, rect.size.height, kVerificationDetectionCap);
    rigcal::RecordPtr work = rigcal::verificationRecord(images.cornerCols, images.cornerRows);
    work->width0 = work->width1 = rect.size.width;
    work->height0 = work->height1 = rect.size.height;
    for (int slot = 0; slot < 2; ++slot) {
        IplImage image = cvIplImage(rectified[slot]);
        const int result = chessboardInitializationForVer(&image, work.get(), scale, slot);
        if (result != RIGCAL_OK) return result;
    }

    const bool acrossY = std::fabs(params[rigcal::kParamTranslation]) >
                         std::fabs(params[rigcal::kParamTranslation + 1]);
    rigcal::verificationMeasures(work.get(), acrossY, {rect.Knew[2], rect.Knew[5]}, measures);
    return RIGCAL_OK;
}

}  // namespace

int LMTC_stereoVerification(_stereoImages images, double* params, double* measures) {
    if (images.left == nullptr || images.right == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    if (params == nullptr || measures == nullptr) return RIGCAL_ERR_INCONSISTENT;
    return rigcal::guardEntry(RIGCAL_ERR_CONVERSION,
                              [&] { return verify(images, params, measures); });
}
