// Calibrates a rendered three-camera rig through librigcal's exported functions, as a
// calibration client does, and shows the recovered cameras and pair motions beside the truth
// and beside OpenCV's own pipeline (findChessboardCorners, calibrateCamera, stereoCalibrate).
// Then saves the two parameter arrays, loads them back and verifies them on a second view of
// the target with both verifications.
// Usage: rigcal_rig_demo [folder for the parameter files]
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rigcal/lmtc.h"
#include "stereo_opencv_rig.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_test::ClientImage;
using rigcal_test::RenderedRig;

constexpr int kCols = 9, kRows = 7;
const char* const kCameraNames[3] = {"small-FOV side (slot 0)", "mid (slot 1)",
                                     "large-FOV side (slot 2)"};

void printCamera(const char* who, double fx, double fy, double cx, double cy, double k1, double k2,
                 double k3) {
    std::printf("  %-8s fx %9.3f  fy %9.3f  cx %8.3f  cy %8.3f  k1 %8.5f  k2 %8.5f  k3 %8.5f\n",
                who, fx, fy, cx, cy, k1, k2, k3);
}

void printMotion(const char* who, const cv::Vec3d& om, double baseline, const cv::Vec3d& truthOm,
                 double truthBaseline) {
    std::printf(
        "  %-8s rotation %9.6f %9.6f %9.6f rad (%.4f deg from the truth)  baseline %8.5f "
        "(%+.3f %%)\n",
        who, om[0], om[1], om[2], rigcal_test::rotationDifferenceDegrees(om, truthOm), baseline,
        100 * (baseline / truthBaseline - 1));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    LMTC_GetVersion();
    const rigcal_test::RigLayout layout = rigcal_test::smallRig();
    const RenderedRig rig = rigcal_test::renderRig(layout);
    std::printf(
        "\nRendered rig: three cameras side by side, four boards of %d x %d corners "
        "(unit squares), baselines %.2f and %.2f squares\n",
        kCols, kRows, -rig.T[0][0], -rig.T[1][0]);

    // The client's sequence: one image per camera, in three formats.
    ClientImage rgb(rig.grey[0], MCV_PIXEL_FORMAT_RGB888);
    ClientImage bgr(rig.grey[1], MCV_PIXEL_FORMAT_BGR888);
    ClientImage nv21(rig.grey[2], MCV_PIXEL_FORMAT_NV21);
    const _allConfigureParameters config =
        rigcal_test::rigConfiguration(rgb.get(), bgr.get(), nv21.get(), kCols, kRows);
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    if (record == nullptr) return 1;
    int result = LMTC_Side_SmallFOV_CameraCalibration(config, record);
    if (result == 0) result = LMTC_Mid_CameraCalibration(config, record);
    if (result == 0) result = LMTC_Side_LargeFOV_CameraCalibration(config, record);
    double single[3][8];
    const double* intrinsics[3] = {record->intrinsic0, record->intrinsic1, record->intrinsic2};
    const double* distortions[3] = {record->distortion0, record->distortion1, record->distortion2};
    for (int slot = 0; slot < 3; ++slot) {
        std::copy(intrinsics[slot], intrinsics[slot] + 5, single[slot]);
        std::copy(distortions[slot], distortions[slot] + 3, single[slot] + 5);
    }
    if (result == 0) result = LMTC_TriCalibration(record);
    double params[2][RIGCAL_STEREO_PARAMS];
    if (result == 0) LMTC_getParams(record, params[0], params[1]);
    LMTC_TriReleaseMemory(record);
    if (result != 0) {
        std::printf("calibration failed: 0x%X\n", static_cast<unsigned>(result));
        return 1;
    }

    // OpenCV's own pipeline on the same renders.
    rigcal_test::BoardCorners corners[3];
    bool openCvFound = true;
    for (int slot = 0; slot < 3; ++slot)
        openCvFound =
            openCvFound && rigcal_test::openCvDetection(rig, slot, kCols, kRows, corners[slot]);
    rigcal_test::OpenCvRig opencv;
    if (openCvFound) opencv = rigcal_test::openCvCalibration(rig, corners, kCols, kRows);

    std::printf("\nCameras (engine: single-camera calibration)\n");
    for (int slot = 0; slot < 3; ++slot) {
        const rigcal_render::Camera& t = rig.cameras[slot];
        std::printf("%s, %d x %d\n", kCameraNames[slot], t.width, t.height);
        printCamera("truth", t.fx, t.fy, t.cx, t.cy, t.k1, t.k2, t.k3);
        const double* e = single[slot];
        printCamera("engine", e[0], e[1], e[2], e[3], e[5], e[6], e[7]);
        if (openCvFound) {
            const cv::Mat& K = opencv.K[slot];
            const cv::Mat& D = opencv.D[slot];
            printCamera("OpenCV", K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                        K.at<double>(1, 2), D.at<double>(0), D.at<double>(1), D.at<double>(4));
        }
    }
    std::printf("\nPairs (right = R(om) left + T)\n");
    for (int p = 0; p < 2; ++p) {
        std::printf("pair %d: %s left, %s right\n", p, kCameraNames[p], kCameraNames[p + 1]);
        printMotion("truth", rig.om[p], rig.T[p][0], rig.om[p], rig.T[p][0]);
        const double* a = params[p];
        printMotion("engine", cv::Vec3d(a[20], a[21], a[22]), a[26], rig.om[p], rig.T[p][0]);
        if (openCvFound)
            printMotion("OpenCV", opencv.om[p], opencv.T[p][0], rig.om[p], rig.T[p][0]);
        std::printf(
            "  engine errors: mean epipolar distance %.4f px, rectified offset ratio %.4f\n", a[29],
            a[30]);
    }
    if (!openCvFound) std::printf("(OpenCV did not find every board)\n");

    // Save, load back, print, and verify on a second view of the target.
    double stored[2][RIGCAL_STEREO_PARAMS];
    for (int p = 0; p < 2; ++p) {
        const std::string file = folder + "/rigcal_pair" + std::to_string(p) + ".txt";
        if (LMTC_SaveStereoParamsFromArray(params[p], file.c_str()) != 0 ||
            LMTC_LoadStereoParamsToArray(stored[p], file.c_str()) != 0)
            return 1;
        std::printf("\nSaved %s:\n", file.c_str());
        LMTC_PrintTriParamsFromArray(stored[p]);
    }
    const RenderedRig moved = rigcal_test::renderRig(layout, 4.0, cv::Vec3d(0.6, -0.4, 1.5));
    ClientImage views[3] = {{moved.grey[0], MCV_PIXEL_FORMAT_NV21},
                            {moved.grey[1], MCV_PIXEL_FORMAT_NV21},
                            {moved.grey[2], MCV_PIXEL_FORMAT_NV21}};
    double measures[2][6];
    result = LMTC_TriVerification(views[0].get(), views[1].get(), views[2].get(), kCols, kRows,
                                  stored[0], stored[1], measures[0], measures[1]);
    std::printf("\nStereo verification of the saved arrays on a second view: 0x%X\n",
                static_cast<unsigned>(result));
    for (int p = 0; result == 0 && p < 2; ++p) {
        const double* m = measures[p];
        std::printf(
            "  pair %d: at scale 1.0 mean %.3f, largest %.3f, spread %.3f px; at the best "
            "scale mean %.3f, largest %.3f, spread %.3f px\n",
            p, m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    double remap[3];
    const int remapResult = LMSC_ModeVerificationRemap(views[1].get(), nullptr, views[2].get(),
                                                       kCols, kRows, stored[1], remap);
    std::printf("Remap verification of pair 1: 0x%X", static_cast<unsigned>(remapResult));
    if (remapResult == 0)
        std::printf("; epipolar distance %.3f px, rectified offset mean %.3f, largest %.3f px",
                    remap[0], remap[1], remap[2]);
    std::printf("\n");
    return result == 0 && remapResult == 0 ? 0 : 1;
}
