// Exported verifications: the rig's pairs through the stereo verification, and the remap
// verification of one pair.
#include <algorithm>

#include "detection/detection_driver.h"
#include "entry_guard.h"
#include "rigcal/lmtc.h"
#include "stereo/client_image.h"
#include "stereo/remap_verification.h"
#include "stereo/working_record.h"

namespace {

// Full-resolution images are searched at no more than this many pixels per side.
constexpr int kRemapDetectionCap = 960;

// The stereo verification changes the array it is given, so it works on a copy.
int verifyCopy(McvImage* left, McvImage* right, int cols, int rows, const double* params,
               double* measures) {
    // Both images are checked before the array, so a null image is reported ahead of a null
    // params.
    if (left == nullptr || right == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    if (params == nullptr) return RIGCAL_ERR_INCONSISTENT;
    // params must hold at least RIGCAL_STEREO_PARAMS doubles; the verification then changes only
    // this stack copy.
    double copy[RIGCAL_STEREO_PARAMS];
    std::copy(params, params + RIGCAL_STEREO_PARAMS, copy);
    return LMTC_stereoVerification({left, right, cols, rows}, copy, measures);
}

int remapVerify(const McvImage* imageA, const McvImage* imageB, int cols, int rows,
                const double* params, double* measures) {
    // Iteration 0 converts image B, iteration 1 image A.
    const McvImage* images[2] = {imageB, imageA};
    cv::Mat luma[2];
    int results[2] = {RIGCAL_OK, RIGCAL_OK};
    // Each call of the lambda converts one image into its own luma and results entry, so the two
    // calls share no state.
    rigcal::forBothImages([&](int i) {
        // Any exception becomes RIGCAL_ERR_CONVERSION here, so none leaves the callback.
        try {
            results[i] = rigcal::clientLuma(images[i], luma[i]);
        } catch (...) {
            results[i] = RIGCAL_ERR_CONVERSION;
        }
    });
    if (results[0] != RIGCAL_OK || results[1] != RIGCAL_OK) {
        // When both fail, a null image outranks any other failure: null for image B and a
        // conversion failure for A still give RIGCAL_ERR_NULL_IMAGE.
        const bool nullImage =
            results[0] == RIGCAL_ERR_NULL_IMAGE || results[1] == RIGCAL_ERR_NULL_IMAGE;
        return nullImage ? RIGCAL_ERR_NULL_IMAGE : RIGCAL_ERR_CONVERSION;
    }
    // images is reversed, so luma[1] holds image A and luma[0] image B.
    cv::Mat& lumaA = luma[1];
    cv::Mat& lumaB = luma[0];

    const rigcal::RecordPtr work = rigcal::verificationRecord(cols, rows);
    // Slot 0 takes image A's size and slot 2 image B's, the slots the two detections below fill.
    work->width0 = lumaA.cols;
    work->height0 = lumaA.rows;
    work->width2 = lumaB.cols;
    work->height2 = lumaB.rows;

    IplImage a = cvIplImage(lumaA);
    // Image A is detected first; its failure returns before image B is searched, so A's code is
    // the one reported.
    int result = chessboardInitialization(
        &a, work.get(), rigcal::detectionScale(lumaA.cols, lumaA.rows, kRemapDetectionCap), 0);
    if (result != RIGCAL_OK) return result;
    IplImage b = cvIplImage(lumaB);
    result = chessboardInitialization(
        &b, work.get(), rigcal::detectionScale(lumaB.cols, lumaB.rows, kRemapDetectionCap), 2);
    if (result != RIGCAL_OK) return result;

    // The measures are computed into a local array and copied only on success, so any failure
    // above leaves measures untouched.
    double computed[3];
    rigcal::remapVerificationMeasures(params, work.get(), cols, rows, computed);
    std::copy(computed, computed + 3, measures);
    return RIGCAL_OK;
}

}  // namespace

extern "C" int LMTC_TriVerification(McvImage* image0, McvImage* image1, McvImage* image2,
                                    int cornerCols, int cornerRows, double* params0,
                                    double* params1, double* measures0, double* measures1) {
    // image1 is the right image of pair 0 and the left of pair 1; a failure of pair 0 returns
    // before pair 1 is tried.
    const int result = verifyCopy(image0, image1, cornerCols, cornerRows, params0, measures0);
    if (result != RIGCAL_OK) return result;
    return verifyCopy(image1, image2, cornerCols, cornerRows, params1, measures1);
}

extern "C" int LMTC_Tri_SmalllSide_Verification(McvImage* image0, McvImage* image1,
                                                McvImage* /*image2*/, int cornerCols,
                                                int cornerRows, double* params0,
                                                double* measures0) {
    // image2 is never read, so it may be null.
    return verifyCopy(image0, image1, cornerCols, cornerRows, params0, measures0);
}

extern "C" int LMTC_Tri_LargeSide_Verification(McvImage* /*image0*/, McvImage* image1,
                                               McvImage* image2, int cornerCols, int cornerRows,
                                               double* params1, double* measures1) {
    return verifyCopy(image1, image2, cornerCols, cornerRows, params1, measures1);
}

extern "C" int LMSC_ModeVerificationRemap(McvImage* imageA, McvImage* /*unread*/, McvImage* imageB,
                                          int cornerCols, int cornerRows, double* params,
                                          double* measures) {
    // These checks run before the guard; inside it a cv::Exception or std::bad_alloc gives
    // RIGCAL_ERR_CONVERSION.
    if (imageA == nullptr || imageB == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    if (params == nullptr || measures == nullptr) return RIGCAL_ERR_INCONSISTENT;
    return rigcal::guardEntry(RIGCAL_ERR_CONVERSION, [&] {
        return remapVerify(imageA, imageB, cornerCols, cornerRows, params, measures);
    });
}
