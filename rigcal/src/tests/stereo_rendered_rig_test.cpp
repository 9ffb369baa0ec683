// The client's whole sequence on a rendered three-camera rig through the exported functions:
// per-camera calibration from RGB, BGR and NV21 images, the rig calibration against the truth
// and against OpenCV's calibrateCamera and stereoCalibrate on the same corners, saved arrays,
// and both verifications of the saved arrays against reference computations.
#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/core/core_c.h>
#include <opencv2/calib3d.hpp>

#include <platform/temp_root.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "detection/detection_driver.h"
#include "record.h"
#include "rig_client.h"
#include "stereo/working_record.h"
#include "stereo_opencv_rig.h"
#include "stereo_reference.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_render::ClientImage;
using rigcal_render::RenderedRig;

constexpr int kCols = 9, kRows = 7;

const RenderedRig& plainRig() {
    static const RenderedRig rig = rigcal_render::renderRig(rigcal_render::smallRig());
    return rig;
}

// What a slot's detection left in the record, for OpenCV's calibration of the same corners.
struct Detection {
    rigcal_render::BoardCorners boards;
    std::vector<cv::Size> grids;
};

Detection detectionOf(_tagParameters* record, int slot) {
    const rigcal::SlotFields f = rigcal::slotFields(record, slot);
    Detection d;
    int next = 0;
    for (int b = 0; b < 4; ++b) {
        const cv::Size grid(f.gridSizes[2 * b], f.gridSizes[2 * b + 1]);
        std::vector<cv::Point2f> points;
        for (int i = 0; i < grid.area(); ++i) points.emplace_back(f.corners[next++]);
        d.boards.push_back(points);
        d.grids.push_back(grid);
    }
    return d;
}

// The client's sequence, run once for the whole program: arrays saved in a private root.
struct Calibration : rigcal_render::RigCalibration {
    Detection detections[3];
    std::string files[2];
};

const Calibration& calibration() {
    static platform::TempRoot root;
    static const Calibration result = [] {
        Calibration c;
        const RenderedRig& rig = plainRig();
        ClientImage rgb(rig.grey[0], MCV_PIXEL_FORMAT_RGB888);
        ClientImage bgr(rig.grey[1], MCV_PIXEL_FORMAT_BGR888);
        ClientImage nv21(rig.grey[2], MCV_PIXEL_FORMAT_NV21);
        static_cast<rigcal_render::RigCalibration&>(c) = rigcal_render::calibrateRig(
            rigcal_render::rigConfiguration(rgb.get(), bgr.get(), nv21.get(), kCols, kRows),
            [&](_tagParameters* record) {
                for (int slot = 0; slot < 3; ++slot) c.detections[slot] = detectionOf(record, slot);
            });
        for (int p = 0; p < 2; ++p) {
            c.files[p] = root.dir() + "/pair" + std::to_string(p) + ".txt";
            LMTC_SaveStereoParamsFromArray(c.pair[p], c.files[p].c_str());
        }
        return c;
    }();
    return result;
}

TEST(RenderedRig, ClientSequenceRecoversTheRig) {
    const Calibration& c = calibration();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(c.results[i], 0) << "step " << i;
    const RenderedRig& rig = plainRig();
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(::testing::Message() << "pair " << p);
        const double* a = c.pair[p];
        EXPECT_LT(
            rigcal_render::rotationDifferenceDegrees(cv::Vec3d(a[20], a[21], a[22]), rig.om[p]),
            0.05);
        EXPECT_NEAR(a[26] / rig.T[p][0], 1.0, 0.005);
        // The stored off-axis terms are the fixed fractions of the baseline.
        EXPECT_NEAR(std::fabs(a[27]), std::fabs(a[26]) * 0.0008, 1e-12);
        EXPECT_NEAR(std::fabs(a[28]), std::fabs(a[26]) * 0.0004, 1e-12);
        EXPECT_LT(a[29], 0.7);
        const rigcal_render::Camera& left = rig.cameras[p];
        const rigcal_render::Camera& right = rig.cameras[p + 1];
        EXPECT_NEAR(a[0] / left.fx, 1.0, 0.005);
        EXPECT_NEAR(a[10] / right.fx, 1.0, 0.005);
        EXPECT_NEAR(a[5], left.k1, 0.02);
        EXPECT_NEAR(a[15], right.k1, 0.02);
        EXPECT_EQ(static_cast<int>(a[8] / 100 + 0.5), left.width);
        EXPECT_EQ(static_cast<int>(a[19] / 100 + 0.5), right.height);
    }
}

// OpenCV calibrates each camera from the same corners and then each pair, with tangential
// distortion held at zero as the engine holds it; its translation is free in all three
// components, the engine's only along the baseline.
TEST(RenderedRig, AgreesWithOpenCvOnTheSameCorners) {
    const Calibration& c = calibration();
    ASSERT_EQ(c.results[3], 0);
    rigcal_render::BoardCorners corners[3];
    for (int slot = 0; slot < 3; ++slot) {
        for (const cv::Size& g : c.detections[slot].grids) ASSERT_EQ(g, cv::Size(kCols, kRows));
        corners[slot] = c.detections[slot].boards;
    }
    const rigcal_render::OpenCvRig opencv =
        rigcal_render::openCvCalibration(plainRig(), corners, kCols, kRows);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_NEAR(c.intrinsic[slot][0] / opencv.K[slot].at<double>(0, 0), 1.0, 2e-3) << slot;
        EXPECT_NEAR(c.intrinsic[slot][2], opencv.K[slot].at<double>(0, 2), 1.5) << slot;
        EXPECT_NEAR(c.distortion[slot][0], opencv.D[slot].at<double>(0), 0.01) << slot;
    }
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(::testing::Message() << "pair " << p);
        const double* a = c.pair[p];
        // Both fits lie within a few hundredths of a degree and a few tenths of a percent of
        // the truth; OpenCV's free off-axis translation takes up part of the noise elsewhere.
        EXPECT_LT(
            rigcal_render::rotationDifferenceDegrees(cv::Vec3d(a[20], a[21], a[22]), opencv.om[p]),
            0.06);
        EXPECT_NEAR(a[26] / opencv.T[p][0], 1.0, 0.005);
        EXPECT_NEAR(a[0] / opencv.K[p].at<double>(0, 0), 1.0, 4e-3);
        EXPECT_NEAR(a[10] / opencv.K[p + 1].at<double>(0, 0), 1.0, 4e-3);
        EXPECT_NEAR(a[5], opencv.D[p].at<double>(0), 0.01);
        EXPECT_NEAR(a[15], opencv.D[p + 1].at<double>(0), 0.01);
    }
}

// The calibration above took slot 0's image as RGB888 in one pass; BGR888 and NV21 (with padded
// rows) give the same luma, so the same detection and the same camera to the last bit, and a
// second pass over the same image changes nothing.
TEST(RenderedRig, RgbBgrAndNv21ImagesGiveTheSameCalibration) {
    const Calibration& c = calibration();
    ASSERT_EQ(c.results[0], 0);
    const RenderedRig& rig = plainRig();
    for (const uint32_t format : {MCV_PIXEL_FORMAT_BGR888, MCV_PIXEL_FORMAT_NV21}) {
        SCOPED_TRACE(::testing::Message() << std::hex << format);
        ClientImage image(rig.grey[0], format);
        _allConfigureParameters config =
            rigcal_render::rigConfiguration(image.get(), nullptr, nullptr, kCols, kRows);
        config.passNum = format == MCV_PIXEL_FORMAT_BGR888 ? 2 : 1;
        _tagParameters* record = nullptr;
        LMTC_TriLocateMemory(config, &record);
        ASSERT_EQ(LMTC_Side_SmallFOV_CameraCalibration(config, record), 0);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(record->intrinsic0[i], c.intrinsic[0][i]) << i;
            EXPECT_EQ(record->distortion0[i], c.distortion[0][i]) << i;
        }
        EXPECT_EQ(record->width0, rig.cameras[0].width);
        EXPECT_EQ(record->height0, rig.cameras[0].height);
        LMTC_TriReleaseMemory(record);
    }
}

// The single-camera form calibrates slot 2 from image 0, taking its first plane as the luma: the
// large-FOV camera's NV21 image gives what the rig's own calibration of slot 2 gave.
TEST(RenderedRig, SingleCameraCalibrationIsSlotTwoFromImageZero) {
    const Calibration& c = calibration();
    ASSERT_EQ(c.results[2], 0);
    const RenderedRig& rig = plainRig();
    ClientImage image(rig.grey[2], MCV_PIXEL_FORMAT_NV21);
    const _allConfigureParameters config =
        rigcal_render::rigConfiguration(image.get(), nullptr, nullptr, kCols, kRows);
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    ASSERT_EQ(LMSC_SingleCameraCalibration(config, record), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(record->intrinsic2[i], c.intrinsic[2][i]) << i;
        EXPECT_EQ(record->distortion2[i], c.distortion[2][i]) << i;
    }
    EXPECT_EQ(record->width2, rig.cameras[2].width);
    EXPECT_EQ(record->width0, 0);
    LMTC_TriReleaseMemory(record);
}

std::vector<double> loaded(int pair) {
    std::vector<double> params(RIGCAL_STEREO_PARAMS, 0.0);
    EXPECT_EQ(LMTC_LoadStereoParamsToArray(params.data(), calibration().files[pair].c_str()), 0);
    return params;
}

// The array with its rotation turned by `degrees` about the x axis.
std::vector<double> turned(std::vector<double> params, double degrees) {
    cv::Matx33d R, turn;
    cv::Rodrigues(cv::Vec3d(params[20], params[21], params[22]), R);
    cv::Rodrigues(cv::Vec3d(degrees * CV_PI / 180, 0, 0), turn);
    cv::Vec3d om;
    cv::Rodrigues(cv::Mat(turn * R), om);
    for (int i = 0; i < 3; ++i) params[20 + i] = om[i];
    return params;
}

TEST(RenderedRig, StereoVerificationOfTheSavedArraysMatchesTheReference) {
    ASSERT_EQ(calibration().results[3], 0);
    const RenderedRig& rig = plainRig();
    ClientImage images[3] = {{rig.grey[0], MCV_PIXEL_FORMAT_NV21},
                             {rig.grey[1], MCV_PIXEL_FORMAT_RGB888},
                             {rig.grey[2], MCV_PIXEL_FORMAT_BGR888}};
    const std::vector<double> params0 = loaded(0), params1 = loaded(1);
    std::vector<double> copy0 = params0, copy1 = params1;
    double measures[2][6];
    ASSERT_EQ(LMTC_TriVerification(images[0].get(), images[1].get(), images[2].get(), kCols, kRows,
                                   copy0.data(), copy1.data(), measures[0], measures[1]),
              0);
    EXPECT_EQ(copy0, params0) << "the client's arrays stay unchanged";
    EXPECT_EQ(copy1, params1);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(::testing::Message() << "pair " << p);
        double reference[6];
        ASSERT_EQ(rigcal_test::stereoVerificationReference((p == 0 ? params0 : params1).data(),
                                                           rig.grey[p], rig.grey[p + 1], kCols,
                                                           kRows, reference),
                  0);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(measures[p][i], reference[i], 2e-3) << i;
        EXPECT_LT(measures[p][0], 0.15);
        EXPECT_LT(measures[p][3], 0.15);
    }

    // A rotation off by 0.2 degrees tilts the rows apart.
    std::vector<double> off = turned(params0, 0.2);
    double offMeasures[6];
    ASSERT_EQ(LMTC_Tri_SmalllSide_Verification(images[0].get(), images[1].get(), nullptr, kCols,
                                               kRows, off.data(), offMeasures),
              0);
    EXPECT_GT(offMeasures[0], measures[0][0] + 0.5);
    EXPECT_GT(offMeasures[1], measures[0][1] + 0.5);

    // One thread gives the same as the two-iteration parallel preparation.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    double single[6];
    const int singleResult = LMTC_Tri_LargeSide_Verification(
        nullptr, images[1].get(), images[2].get(), kCols, kRows, copy1.data(), single);
    omp_set_num_threads(threads);
    ASSERT_EQ(singleResult, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(single[i], measures[1][i]) << i;
}

TEST(RenderedRig, PrincipalPointShiftForCroppedImagesUsesWholePixels) {
    ASSERT_EQ(calibration().results[3], 0);
    const RenderedRig& rig = plainRig();
    const std::vector<double> params0 = loaded(0);
    // The left image loses 3 rows at the top and 4 at the bottom: a centred crop of 7 rows, whose
    // principal point moves up by 7 / 2 = 3 whole pixels.
    const cv::Mat cropped = rig.grey[0].rowRange(3, rig.grey[0].rows - 4).clone();
    ClientImage left(cropped, MCV_PIXEL_FORMAT_NV21), right(rig.grey[1], MCV_PIXEL_FORMAT_NV21);
    std::vector<double> copy = params0;
    double measures[6], reference[6];
    ASSERT_EQ(
        LMTC_stereoVerification({left.get(), right.get(), kCols, kRows}, copy.data(), measures), 0);
    EXPECT_EQ(copy[3], (params0[3] - 3) * 0.5) << "cy moved by whole pixels, then halved";
    ASSERT_EQ(rigcal_test::stereoVerificationReference(params0.data(), cropped, rig.grey[1], kCols,
                                                       kRows, reference),
              0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(measures[i], reference[i], 2e-3) << i;
}

// The corners of A (slot 0) and B (slot 2) as the remap verification pairs them, detected again
// by the test into a record of its own.
void pairedCorners(const cv::Mat& a, const cv::Mat& b, std::vector<cv::Point2d>& inA,
                   std::vector<cv::Point2d>& inB) {
    rigcal::RecordPtr work = rigcal::verificationRecord(kCols, kRows);
    IplImage imageA = cvIplImage(a), imageB = cvIplImage(b);
    auto scale = [](const cv::Mat& m) {
        return m.cols <= 960 && m.rows <= 960 ? 1.0 : std::min(960.0 / m.rows, 960.0 / m.cols);
    };
    ASSERT_EQ(chessboardInitialization(&imageA, work.get(), scale(a), 0), 0);
    ASSERT_EQ(chessboardInitialization(&imageB, work.get(), scale(b), 2), 0);
    const bool centres = work->markerFlag != 0;
    const int strideB = kCols * kRows + (centres ? (kCols - 1) * (kRows - 1) : 0);
    int next = 0;
    for (int k = 0; k < 4; ++k) {
        const int c0 = work->gridSizes0[2 * k], r0 = work->gridSizes0[2 * k + 1];
        const int dr = (k == 0 || k == 2) ? kRows - r0 : 0,
                  dc = (k == 0 || k == 1) ? kCols - c0 : 0;
        for (int r = 0; r < r0; ++r)
            for (int c = 0; c < c0; ++c) {
                inA.push_back(work->corners0[next++]);
                inB.push_back(work->corners2[k * strideB + (r + dr) * kCols + c + dc]);
            }
        if (centres) next += (c0 - 1) * (r0 - 1);
    }
}

TEST(RenderedRig, RemapVerificationOfTheSavedArrayMatchesTheReference) {
    ASSERT_EQ(calibration().results[3], 0);
    const RenderedRig& rig = plainRig();
    ClientImage a(rig.grey[1], MCV_PIXEL_FORMAT_BGR888), b(rig.grey[2], MCV_PIXEL_FORMAT_RGB888);
    const std::vector<double> params1 = loaded(1);
    std::vector<cv::Point2d> inA, inB;
    pairedCorners(rig.grey[1], rig.grey[2], inA, inB);
    // On the saved array the corners keep to their epipolar lines and rectified rows.
    double reference[3];
    rigcal_test::remapReference(params1.data(), rig.grey[1].size(), rig.grey[2].size(), inA, inB,
                                reference);
    EXPECT_LT(reference[0], 0.3);
    EXPECT_LT(reference[1], 0.3);

    // A rotation off by 0.2 degrees: the verification measures what the reference measures.
    std::vector<double> off = turned(params1, 0.2);
    const std::vector<double> stored = off;
    double measures[3];
    ASSERT_EQ(
        LMSC_ModeVerificationRemap(a.get(), nullptr, b.get(), kCols, kRows, off.data(), measures),
        0);
    EXPECT_EQ(off, stored) << "the array is only read";
    double offReference[3];
    rigcal_test::remapReference(stored.data(), rig.grey[1].size(), rig.grey[2].size(), inA, inB,
                                offReference);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(measures[i], offReference[i], 1e-6) << i;
    EXPECT_GT(measures[1], reference[1] + 1.0);
}

// A target with a circle in every square: the detections store each board's square centres
// after its corners, which the remap verification's record has room for and steps over.
TEST(RenderedRig, RemapVerificationOfAMarkerTargetStaysInItsRecord) {
    ASSERT_EQ(calibration().results[3], 0);
    rigcal_render::RigLayout layout = rigcal_render::smallRig();
    layout.markers = true;
    const RenderedRig rig = rigcal_render::renderRig(layout);
    ClientImage a(rig.grey[1], MCV_PIXEL_FORMAT_NV21), b(rig.grey[2], MCV_PIXEL_FORMAT_NV21);
    const std::vector<double> params1 = loaded(1);
    double measures[3];
    ASSERT_EQ(LMSC_ModeVerificationRemap(a.get(), nullptr, b.get(), kCols, kRows,
                                         const_cast<double*>(params1.data()), measures),
              0);
    // Read with the corners-only stride, the centres would pair with corners pixels apart.
    EXPECT_LT(measures[0], 0.3);
    EXPECT_LT(measures[1], 0.3);
    EXPECT_LT(measures[2], 1.0);
}

}  // namespace
