// Exported per-camera calibrations: the camera's luma, detection of the target into its slot,
// and the single-camera calibration of the slot.
#include <opencv2/core/core_c.h>

#include "calibration/single_camera.h"
#include "detection/detection_driver.h"
#include "entry_guard.h"
#include "record.h"
#include "rigcal/lmtc.h"
#include "stereo/client_image.h"

namespace {

// Detection searches images of each slot at no more than this many pixels per side.
constexpr int kSlotDetectionCap[3] = {720, 720, 960};

// kConverted takes the luma through clientLuma, kFirstPlane through firstPlaneLuma.
enum class Luma { kConverted, kFirstPlane };

int calibrateSlot(const _allConfigureParameters& config, _tagParameters* record, int slot,
                  const McvImage* image, Luma luma) {
    // The image is checked before the record, so a call with both null returns
    // RIGCAL_ERR_NULL_IMAGE.
    if (image == nullptr) return RIGCAL_ERR_NULL_IMAGE;
    if (record == nullptr) return RIGCAL_ERR_INCONSISTENT;
    // Each pass converts the image and detects into the slot anew; with passNum below 1 no
    // detection runs and the slot is calibrated on what the record already holds.
    for (int pass = 0; pass < config.passNum; ++pass) {
        cv::Mat grey;
        int result = luma == Luma::kConverted ? rigcal::clientLuma(image, grey)
                                              : rigcal::firstPlaneLuma(image, grey);
        if (result != RIGCAL_OK) return result;
        const rigcal::SlotFields fields = rigcal::slotFields(record, slot);
        fields.width = grey.cols;
        fields.height = grey.rows;
        // Only slot 0 sets the record's boardNum from the configuration.
        if (slot == 0) record->boardNum = config.boardNum;
        // kSlotDetectionCap is indexed by slot, so slot must be 0, 1 or 2.
        const double scale = rigcal::detectionScale(grey.cols, grey.rows, kSlotDetectionCap[slot]);
        IplImage ipl = cvIplImage(grey);
        result = chessboardInitialization(&ipl, record, scale, slot);
        // A failing detection ends the passes, and the calibration is not run.
        if (result != RIGCAL_OK) return result;
    }
    return chessboardCalibration(record, config, slot);
}

int guarded(const _allConfigureParameters& config, _tagParameters* record, int slot,
            const McvImage* image, Luma luma) {
    // A cv::Exception or std::bad_alloc from any step, the luma conversion included, gives
    // RIGCAL_ERR_CALIBRATION.
    return rigcal::guardEntry(RIGCAL_ERR_CALIBRATION,
                              [&] { return calibrateSlot(config, record, slot, image, luma); });
}

}  // namespace

extern "C" int LMTC_Side_SmallFOV_CameraCalibration(_allConfigureParameters config,
                                                    _tagParameters* record) {
    return guarded(config, record, 0, config.image[0], Luma::kConverted);
}

extern "C" int LMTC_Mid_CameraCalibration(_allConfigureParameters config, _tagParameters* record) {
    return guarded(config, record, 1, config.image[1], Luma::kConverted);
}

extern "C" int LMTC_Side_LargeFOV_CameraCalibration(_allConfigureParameters config,
                                                    _tagParameters* record) {
    return guarded(config, record, 2, config.image[2], Luma::kConverted);
}

extern "C" int LMSC_SingleCameraCalibration(_allConfigureParameters config,
                                            _tagParameters* record) {
    // Slot 2 is filled from image 0, read as its first plane, so the other images are not read.
    return guarded(config, record, 2, config.image[0], Luma::kFirstPlane);
}
