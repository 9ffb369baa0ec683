// Public interface of the camera-rig calibration engine: the configuration, the calibration
// record, the verification image pair, the result codes and the exported entry points.
//
// The structures below are the library's binary interface: their field order and types are
// fixed. A client fills _allConfigureParameters and passes it by value; the calibration record
// _tagParameters is made and owned by the library between LMTC_TriLocateMemory and
// LMTC_TriReleaseMemory; images belong to the client.
//
// Camera slots: 0 small-FOV side camera, 1 mid camera, 2 large-FOV side camera.
// Pair 0 is slot 0 (left) with slot 1 (right); pair 1 is slot 1 (left) with slot 2 (right).
#pragma once

#include <stdint.h>

#include <vendor_export.h>
#include <opencv2/core/types.hpp>

struct McvImage;  // planar image descriptor of the image support library (mcv_image.h)

// Result codes: 0 is success.
enum RigcalResult : int {
    RIGCAL_OK = 0,
    // Detection found fewer than 10 corner candidates, or a number of boards other than boardNum.
    RIGCAL_ERR_BOARDS_NOT_FOUND = static_cast<int>(0xB0000001u),
    // Without the marker, a board has fewer than 20 corners.
    RIGCAL_ERR_BOARD_TOO_SMALL = static_cast<int>(0xB0000002u),
    // The single-camera calibration error exceeds 20.0, is not finite, or the calibration
    // could not be carried out (an OpenCV error or no memory).
    RIGCAL_ERR_CALIBRATION = static_cast<int>(0xB0000003u),
    // The boards of the calibrated slot differ from boardNum (or do not fit the record); a NaN
    // in the stereo refinement; a stored parameter array whose left width decodes to 0.
    RIGCAL_ERR_INCONSISTENT = static_cast<int>(0xB0000004u),
    // The circular-marker path of detection failed for a board.
    RIGCAL_ERR_MARKER = static_cast<int>(0xB0000005u),
    // The parameter file could not be opened.
    RIGCAL_ERR_FILE = static_cast<int>(0xB0000006u),
    // The stereo quality check failed.
    RIGCAL_ERR_STEREO_QUALITY = static_cast<int>(0xB0000007u),
    // The colour converter reported a null descriptor.
    RIGCAL_ERR_NULL_IMAGE = static_cast<int>(0xB0000008u),
    // The colour converter reported any other failure.
    RIGCAL_ERR_CONVERSION = static_cast<int>(0xB0000009u),
    // Pair 0: the small-FOV side camera has more detected points than the mid camera.
    RIGCAL_ERR_POINT_COUNT = static_cast<int>(0xB000000Au),
};

// Number of doubles in one stereo parameter array (one camera pair).
enum { RIGCAL_STEREO_PARAMS = 32 };

// Calibration configuration, passed by value.
struct _allConfigureParameters {
    McvImage* image[3];  // image of camera slot 0, 1, 2; only the calibrated slot's is read
    int32_t passNum;     // detection passes per per-camera calibration (1 in normal use)
    int32_t cornerCols;  // nominal inner-corner columns (x) of one board
    int32_t cornerRows;  // nominal inner-corner rows (y) of one board
    int32_t boardNum;    // boards in the target
    double squareSize;   // side of one square; poses and translations come out in this unit
};

// The calibration record. n = boardNum, N = cornerCols * cornerRows * n at creation.
// Per-slot fields end in the slot digit; "Mid0"/"Mid1" are the mid camera as refined by pair 0/1.
struct _tagParameters {
    double* tvecs0;  // n x 3: translation of each board in camera slot 0
    double* rvecs0;  // n x 3: rotation vector of each board in camera slot 0
    double* tvecs1;
    double* rvecs1;
    double* tvecs2;
    double* rvecs2;
    cv::Point_<double>* corners0;  // room for 2N detected image points of slot 0, board by board
    cv::Point_<double>* corners1;
    cv::Point_<double>* corners2;
    double** planePoints0;  // n pointers: per board its target-plane points as (x, y) pairs
    double** planePoints1;
    double** planePoints2;
    int32_t* gridSizes0;  // n pairs {corner columns, corner rows} as detected in slot 0
    int32_t* gridSizes1;
    int32_t* gridSizes2;
    int32_t cornerRows;
    int32_t cornerCols;
    int32_t boardNum;
    int32_t detected0;  // boards found by the last detection into slot 0
    int32_t detected1;
    int32_t detected2;
    int32_t width0;  // image size of slot 0 in pixels
    int32_t height0;
    int32_t width1;
    int32_t height1;
    int32_t width2;
    int32_t height2;
    double intrinsic0[5];  // fx, fy, cx, cy, alpha (skew)
    double intrinsic1[5];
    double intrinsicMid0[5];
    double intrinsicMid1[5];
    double intrinsic2[5];
    double distortion0[5];  // k1, k2, k3 (radial), p1, p2 (tangential)
    double distortion1[5];
    double distortionMid0[5];
    double distortionMid1[5];
    double distortion2[5];
    double rotation0[3];  // relative rotation vector of pair 0 (radians)
    double rotation1[3];
    double rotationDeg0[3];  // the same rotation as three angles in degrees
    double rotationDeg1[3];
    double translation0[3];  // relative translation of pair 0
    double translation1[3];
    double avgReProj0;  // first error measure of pair 0
    double avgReProj1;
    double difXlXr0;  // second error measure of pair 0
    double difXlXr1;
    int32_t baselineAlongX0;  // 1: pair 0's baseline lies along x; 0: along y
    int32_t baselineAlongX1;
    int32_t markerFlag;  // 1 once detection has found the target's circular marker
};

// Verification image pair, passed by value.
struct _stereoImages {
    McvImage* left;
    McvImage* right;
    int32_t cornerCols;
    int32_t cornerRows;
};

extern "C" {

// Prints the version line and the build-date line on standard output; returns the character
// count of the second line.
VENDOR_EXPORT int LMTC_GetVersion(void);

// Makes a calibration record for the configuration's target and stores its address in *record:
// cornerRows, cornerCols and boardNum copied, counters and markerFlag 0, every array zero-filled.
// The images are not read. When memory cannot be had, *record is set to null.
VENDOR_EXPORT void LMTC_TriLocateMemory(_allConfigureParameters config, _tagParameters** record);

// Releases a record made by LMTC_TriLocateMemory, with every per-board target-plane array it
// still holds. A null record does nothing. The record must not be used afterwards.
VENDOR_EXPORT void LMTC_TriReleaseMemory(_tagParameters* record);

// Fills the stereo parameter arrays of pair 0 and pair 1 (32 doubles each; either may be null)
// from the record after the stereo step.
VENDOR_EXPORT void LMTC_getParams(_tagParameters* record, double* pair0, double* pair1);

// Writes one stereo parameter array to a text file (created or truncated). Returns the result of
// closing the file (0 after a good write), or RIGCAL_ERR_FILE after printing
// "invalid file name!" when the file cannot be created.
VENDOR_EXPORT int LMTC_SaveStereoParamsFromArray(double* params, const char* path);

// Reads a stereo parameter array back. Returns 0, or RIGCAL_ERR_FILE after printing
// "invalid file name!" when the file cannot be opened (the array is then unchanged). Values a
// short or malformed file does not supply keep what the array held.
VENDOR_EXPORT int LMTC_LoadStereoParamsToArray(double* params, const char* path);

// Prints a stereo parameter array with section labels on standard output; returns the result of
// printing the last line end.
VENDOR_EXPORT int LMTC_PrintTriParamsFromArray(double* params);

// Per-camera calibration: takes the luma of the camera's image (RGB888 and BGR888 through the
// image support library's NV21 converters; any other format, NV21 included, from its first
// plane, rows read with the image's pitch), detects the target into the camera's slot
// config.passNum times (the last pass counts; none when passNum < 1), at a scale that keeps the
// image within 720 pixels per side (slots 0 and 1) or 960 (slot 2), and calibrates the slot.
// The slot's width and height are set to the image's; slot 0 also takes config.boardNum as the
// record's boardNum. The image and the record belong to the caller.
// Results: 0; RIGCAL_ERR_NULL_IMAGE (null image, null first plane, or the converter's null
// descriptor); RIGCAL_ERR_CONVERSION (any other converter failure); the detection's codes
// (RIGCAL_ERR_BOARDS_NOT_FOUND, RIGCAL_ERR_BOARD_TOO_SMALL, RIGCAL_ERR_MARKER); the
// single-camera calibration's (RIGCAL_ERR_INCONSISTENT, RIGCAL_ERR_CALIBRATION, the latter also
// for an OpenCV error or no memory); RIGCAL_ERR_INCONSISTENT for a null record.
VENDOR_EXPORT int LMTC_Side_SmallFOV_CameraCalibration(_allConfigureParameters config,
                                                       _tagParameters* record);  // slot 0, image 0
VENDOR_EXPORT int LMTC_Mid_CameraCalibration(_allConfigureParameters config,
                                             _tagParameters* record);  // slot 1, image 1
VENDOR_EXPORT int LMTC_Side_LargeFOV_CameraCalibration(_allConfigureParameters config,
                                                       _tagParameters* record);  // slot 2, image 2
// Single camera: slot 2 from image 0, whose first plane is taken as 8-bit luma rows whatever
// its format (no colour conversion); otherwise as the per-camera calibrations.
VENDOR_EXPORT int LMSC_SingleCameraCalibration(_allConfigureParameters config,
                                               _tagParameters* record);

// Stereo calibration of the rig, after the per-camera calibrations of the slots involved.
// Pair 0 (slot 0 left, slot 1 right) writes intrinsic0/distortion0, intrinsicMid0/
// distortionMid0, rotation0, rotationDeg0, translation0, avgReProj0, difXlXr0 and
// baselineAlongX0; pair 1 (slot 1 left, slot 2 right) the "Mid1", slot 2 and "1" fields.
// The translation keeps only its component along the baseline axis; the others are 0.
// The per-board target-plane arrays are released on any failure and after pair 1, so pair 0 must
// come first and a failed record only takes LMTC_TriReleaseMemory.
// Results: 0;
//   RIGCAL_ERR_POINT_COUNT     pair 0: slot 0 has more detected points than slot 1;
//   RIGCAL_ERR_INCONSISTENT    fewer than 2 boards, missing target-plane arrays (slots not
//                              calibrated, or released by an earlier failure or pair 1), a
//                              diverging refinement, or a null record;
//   RIGCAL_ERR_STEREO_QUALITY  the pair's mean epipolar distance is above
//                              0.7 * max(1, max(width, height) / 1024) of its left image.
// LMTC_TriCalibration runs pair 0 and, when that returns 0, pair 1.
VENDOR_EXPORT int LMTC_TriCalibration(_tagParameters* record);
VENDOR_EXPORT int LMTC_Tri_SmallSide_Calibration(_tagParameters* record);  // pair 0 only
VENDOR_EXPORT int LMTC_Tri_LargeSide_Calibration(_tagParameters* record);  // pair 1 only

// Verification of stored parameter arrays (LMTC_LoadStereoParamsToArray) against new images of
// the target (four boards of cornerCols x cornerRows corners), one pair at a time through
// LMTC_stereoVerification on a private copy of the pair's array, so the caller's arrays stay
// unchanged. LMTC_TriVerification verifies pair 0 (image0 left, image1 right) and, when that
// returns 0, pair 1 (image1 left, image2 right); a failure of pair 0 leaves measures1 untouched.
// The per-side forms verify one pair and do not read the other side's image.
// Results: those of LMTC_stereoVerification.
VENDOR_EXPORT int LMTC_TriVerification(McvImage* image0, McvImage* image1, McvImage* image2,
                                       int cornerCols, int cornerRows, double* params0,
                                       double* params1, double* measures0, double* measures1);
VENDOR_EXPORT int LMTC_Tri_SmalllSide_Verification(McvImage* image0, McvImage* image1,
                                                   McvImage* image2, int cornerCols, int cornerRows,
                                                   double* params0, double* measures0);
VENDOR_EXPORT int LMTC_Tri_LargeSide_Verification(McvImage* image0, McvImage* image1,
                                                  McvImage* image2, int cornerCols, int cornerRows,
                                                  double* params1, double* measures1);

// Verification of a stored pair array on the corners of one new image per camera, without
// resampling: image A (the left camera, detected as slot 0 with the marker test) shows a part of
// each of the four boards, image B (the right camera, slot 2) every board whole. The second
// argument is not read; it has the type of the images (the rig's mid camera image in the
// client's calling pattern) and may be null. The array is only read.
// measures (3 doubles, written on success only): [0] summed symmetric epipolar distances of the
// undistorted corner pairs / (2 pairs), [1] mean and [2] largest absolute cross-baseline offset
// of the rectified pairs, in full-resolution pixels.
// Results: 0; RIGCAL_ERR_NULL_IMAGE (null image A or B, or a null descriptor reported by the
// converter); RIGCAL_ERR_CONVERSION (any other converter failure, an OpenCV error or no memory);
// RIGCAL_ERR_INCONSISTENT (null params or measures); a detection code, image A's first.
VENDOR_EXPORT int LMSC_ModeVerificationRemap(McvImage* imageA, McvImage* unread, McvImage* imageB,
                                             int cornerCols, int cornerRows, double* params,
                                             double* measures);

}  // extern "C"

// Verification of one stored pair array (32 doubles, changed in place: principal points moved
// for images of another size than stored, intrinsics halved) against a new image pair of the
// target: both images are undistorted and rectified at half resolution, the four boards are
// detected again in both, and the offsets of corresponding corners across the baseline (rows
// for a side-by-side pair, columns for a stacked one) are measured with the right image scaled
// by 0.995, 0.9975, 1.0, 1.0025 and 1.005 about the rectified principal point.
// measures (6 doubles, written on success only): mean absolute offset, largest absolute offset
// and spread (largest minus smallest signed offset) at scale 1.0, then the same at the scale
// with the smallest spread; in pixels of the rectified half-resolution images.
// Results: 0; RIGCAL_ERR_NULL_IMAGE (a null image or a null descriptor reported by the
// converter); RIGCAL_ERR_INCONSISTENT (a stored left width that decodes to 0, null params or
// measures); RIGCAL_ERR_CONVERSION (any other converter failure, an OpenCV error or no memory);
// a detection code, the left image's first.
// Exported under its C++ (type-encoded) name.
VENDOR_EXPORT int LMTC_stereoVerification(_stereoImages images, double* params, double* measures);
