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

#include "rig_client.h"
#include "rigcal/lmtc.h"
#include "stereo_opencv_rig.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_render::ClientImage;
using rigcal_render::RenderedRig;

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
        who, om[0], om[1], om[2], rigcal_render::rotationDifferenceDegrees(om, truthOm), baseline,
        100 * (baseline / truthBaseline - 1));
}

// The client's sequence: one image per camera, in three formats.
rigcal_render::RigCalibration calibrate(const RenderedRig& rig) {
    ClientImage rgb(rig.grey[0], MCV_PIXEL_FORMAT_RGB888);
    ClientImage bgr(rig.grey[1], MCV_PIXEL_FORMAT_BGR888);
    ClientImage nv21(rig.grey[2], MCV_PIXEL_FORMAT_NV21);
    return rigcal_render::calibrateRig(
        rigcal_render::rigConfiguration(rgb.get(), bgr.get(), nv21.get(), kCols, kRows));
}

// Each camera: the truth, the engine's single-camera calibration and OpenCV's (when it found
// every board).
void printCameras(const RenderedRig& rig, const rigcal_render::RigCalibration& ours,
                  const rigcal_render::OpenCvRig* opencv) {
    std::printf("\nCameras (engine: single-camera calibration)\n");
    for (int slot = 0; slot < 3; ++slot) {
        const rigcal_render::Camera& t = rig.cameras[slot];
        std::printf("%s, %d x %d\n", kCameraNames[slot], t.width, t.height);
        printCamera("truth", t.fx, t.fy, t.cx, t.cy, t.k1, t.k2, t.k3);
        const double* i = ours.intrinsic[slot];
        const double* d = ours.distortion[slot];
        printCamera("engine", i[0], i[1], i[2], i[3], d[0], d[1], d[2]);
        if (opencv != nullptr) {
            const cv::Mat& K = opencv->K[slot];
            const cv::Mat& D = opencv->D[slot];
            printCamera("OpenCV", K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                        K.at<double>(1, 2), D.at<double>(0), D.at<double>(1), D.at<double>(4));
        }
    }
}

// Each pair's motion: the truth, the engine's and OpenCV's, and the engine's own errors.
void printPairs(const RenderedRig& rig, const rigcal_render::RigCalibration& ours,
                const rigcal_render::OpenCvRig* opencv) {
    std::printf("\nPairs (right = R(om) left + T)\n");
    for (int p = 0; p < 2; ++p) {
        std::printf("pair %d: %s left, %s right\n", p, kCameraNames[p], kCameraNames[p + 1]);
        printMotion("truth", rig.om[p], rig.T[p][0], rig.om[p], rig.T[p][0]);
        const double* a = ours.pair[p];
        printMotion("engine", cv::Vec3d(a[20], a[21], a[22]), a[26], rig.om[p], rig.T[p][0]);
        if (opencv != nullptr)
            printMotion("OpenCV", opencv->om[p], opencv->T[p][0], rig.om[p], rig.T[p][0]);
        std::printf(
            "  engine errors: mean epipolar distance %.4f px, rectified offset ratio %.4f\n", a[29],
            a[30]);
    }
    if (opencv == nullptr) std::printf("(OpenCV did not find every board)\n");
}

// Saves both arrays into `folder` (the exported save takes them as writable), loads them back
// into `stored` and prints them.
bool saveAndLoad(rigcal_render::RigCalibration& ours, const std::string& folder,
                 double stored[2][RIGCAL_STEREO_PARAMS]) {
    for (int p = 0; p < 2; ++p) {
        const std::string file = folder + "/rigcal_pair" + std::to_string(p) + ".txt";
        if (LMTC_SaveStereoParamsFromArray(ours.pair[p], file.c_str()) != 0 ||
            LMTC_LoadStereoParamsToArray(stored[p], file.c_str()) != 0)
            return false;
        std::printf("\nSaved %s:\n", file.c_str());
        LMTC_PrintTriParamsFromArray(stored[p]);
    }
    return true;
}

// Both verifications of the stored arrays on a second view of the target; true when both ran.
bool verify(const rigcal_render::RigLayout& layout, double stored[2][RIGCAL_STEREO_PARAMS]) {
    const RenderedRig moved = rigcal_render::renderRig(layout, 4.0, cv::Vec3d(0.6, -0.4, 1.5));
    ClientImage views[3] = {{moved.grey[0], MCV_PIXEL_FORMAT_NV21},
                            {moved.grey[1], MCV_PIXEL_FORMAT_NV21},
                            {moved.grey[2], MCV_PIXEL_FORMAT_NV21}};
    double measures[2][6];
    const int result = LMTC_TriVerification(views[0].get(), views[1].get(), views[2].get(), kCols,
                                            kRows, stored[0], stored[1], measures[0], measures[1]);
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
    return result == 0 && remapResult == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    LMTC_GetVersion();
    const rigcal_render::RigLayout layout = rigcal_render::smallRig();
    const RenderedRig rig = rigcal_render::renderRig(layout);
    std::printf(
        "\nRendered rig: three cameras side by side, four boards of %d x %d corners "
        "(unit squares), baselines %.2f and %.2f squares\n",
        kCols, kRows, -rig.T[0][0], -rig.T[1][0]);

    rigcal_render::RigCalibration ours = calibrate(rig);
    if (ours.firstFailure() != 0) {
        std::printf("calibration failed: 0x%X\n", static_cast<unsigned>(ours.firstFailure()));
        return 1;
    }
    rigcal_render::OpenCvRig opencv;
    const bool openCvFound = rigcal_render::openCvPipeline(rig, kCols, kRows, opencv);
    printCameras(rig, ours, openCvFound ? &opencv : nullptr);
    printPairs(rig, ours, openCvFound ? &opencv : nullptr);

    double stored[2][RIGCAL_STEREO_PARAMS];
    if (!saveAndLoad(ours, folder, stored)) return 1;
    return verify(layout, stored) ? 0 : 1;
}
