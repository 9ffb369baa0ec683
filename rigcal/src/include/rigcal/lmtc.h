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

}  // extern "C"
