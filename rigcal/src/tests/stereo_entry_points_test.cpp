// Exported entry points on their refusals: null and unconvertible images, stored arrays that
// cannot be verified, and the stereo failures as the exported calls return them, each with the
// state it leaves behind.
#include <gtest/gtest.h>

#include <mcv_image.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "record.h"
#include "rig_client.h"
#include "stereo/client_image.h"
#include "stereo_params.h"
#include "stereo_rig.h"

namespace {

// Result codes of the entry points; zero is success.
constexpr int kInconsistent = static_cast<int>(0xB0000004u);
constexpr int kQuality = static_cast<int>(0xB0000007u);
constexpr int kNullImage = static_cast<int>(0xB0000008u);
constexpr int kConversion = static_cast<int>(0xB0000009u);
constexpr int kPointCount = static_cast<int>(0xB000000Au);

// A small grey image in a given format, rows padded.
struct Image {
    // Backing store; image.plane points into it, so an Image must outlive every use of get().
    std::vector<uint8_t> pixels;
    McvImage image{};
    Image(uint32_t format, int w, int h) {
        // NV21 takes one byte per pixel in its first plane, the other formats three; 4 bytes of
        // row padding keep pitch and width apart.
        const int bytesPerPixel = format == MCV_PIXEL_FORMAT_NV21 ? 1 : 3;
        const int pitch = bytesPerPixel * w + 4;
        // 2h + 2 rows at the padded pitch, all grey 100, leave room after the first plane for the
        // second; for 64 x 48 NV21 the pitch is 68 and the buffer 68 * 98 bytes.
        pixels.assign(static_cast<size_t>(pitch) * (2 * h + 2), 100);
        image.format = format;
        image.width = w;
        image.height = h;
        image.plane[0] = pixels.data();
        // The second plane starts right after h rows of the first and shares its pitch.
        image.plane[1] = pixels.data() + static_cast<size_t>(pitch) * h;
        image.pitch[0] = image.pitch[1] = pitch;
    }
    McvImage* get() { return &image; }
};

// Builds an array of RIGCAL_STEREO_PARAMS doubles: ten values for the left camera from index 0,
// ten for the right from index 10, two further set entries, the rest zero.
std::vector<double> storedArray() {
    std::vector<double> p(RIGCAL_STEREO_PARAMS, 0.0);
    const double left[10] = {800, 801, 320, 240, 0, -0.1, 0.02, 0, 64000, 48000};
    const double right[10] = {700, 702, 322, 238, 0, -0.2, 0.05, 0, 64000, 48000};
    std::copy(left, left + 10, p.begin());
    std::copy(right, right + 10, p.begin() + 10);
    p[26] = -20;
    p[31] = 108032710.0;
    return p;
}

// Wraps one entry point so every call takes the same arguments: a valid image, the broken one, a
// fresh record, parameters and measures.
struct Refusal {
    const char* name;
    int expected;
    std::function<int(McvImage* good, McvImage* bad, _tagParameters* record, double* params,
                      double* measures)>
        call;
};

// Each entry point, called with one image broken (null, or unconvertible) and everything else
// valid: the image is refused before anything is detected, measured or written.
TEST(EntryPoints, NullAndUnconvertibleImagesAreRefusedFirst) {
    // Each wrapper puts the broken image in one argument position and valid or null images in the
    // others.
    const std::vector<Refusal> calls = {
        {"small-FOV camera", 0,
         [](McvImage*, McvImage* bad, _tagParameters* r, double*, double*) {
             return LMTC_Side_SmallFOV_CameraCalibration(
                 rigcal_render::rigConfiguration(bad, nullptr, nullptr, 9, 7), r);
         }},
        {"mid camera", 0,
         [](McvImage*, McvImage* bad, _tagParameters* r, double*, double*) {
             return LMTC_Mid_CameraCalibration(
                 rigcal_render::rigConfiguration(nullptr, bad, nullptr, 9, 7), r);
         }},
        {"large-FOV camera", 0,
         [](McvImage*, McvImage* bad, _tagParameters* r, double*, double*) {
             return LMTC_Side_LargeFOV_CameraCalibration(
                 rigcal_render::rigConfiguration(nullptr, nullptr, bad, 9, 7), r);
         }},
        {"stereo verification, left", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMTC_stereoVerification({bad, good, 9, 7}, p, m);
         }},
        {"stereo verification, right", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMTC_stereoVerification({good, bad, 9, 7}, p, m);
         }},
        {"tri verification", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMTC_TriVerification(good, bad, good, 9, 7, p, p, m, m);
         }},
        {"small side verification", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMTC_Tri_SmalllSide_Verification(bad, good, good, 9, 7, p, m);
         }},
        {"large side verification", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMTC_Tri_LargeSide_Verification(good, good, bad, 9, 7, p, m);
         }},
        {"remap verification, A", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMSC_ModeVerificationRemap(bad, good, good, 9, 7, p, m);
         }},
        {"remap verification, B", 0,
         [](McvImage* good, McvImage* bad, _tagParameters*, double* p, double* m) {
             return LMSC_ModeVerificationRemap(good, good, bad, 9, 7, p, m);
         }},
    };
    // 64 x 48 NV21 image that converts.
    Image good(MCV_PIXEL_FORMAT_NV21, 64, 48);
    Image tiny(MCV_PIXEL_FORMAT_RGB888, 1, 1);  // below the converter's 2 x 2
    // Valid sizes, but the first plane is missing.
    Image noPlane(MCV_PIXEL_FORMAT_NV21, 64, 48);
    noPlane.image.plane[0] = nullptr;
    struct Broken {
        const char* name;
        McvImage* image;
        int code;
    };
    // Both the null image and the null plane give kNullImage; the 1 x 1 image reaches the
    // converter and gives kConversion.
    const Broken broken[] = {{"null image", nullptr, kNullImage},
                             {"null luma plane", noPlane.get(), kNullImage},
                             {"1 x 1 RGB image", tiny.get(), kConversion}};
    for (const Refusal& call : calls) {
        for (const Broken& b : broken) {
            SCOPED_TRACE(std::string(call.name) + ", " + b.name);
            // Each pairing gets a fresh record, owned by RecordPtr once reset takes the raw
            // pointer.
            rigcal_test::RecordPtr record;
            _tagParameters* raw = nullptr;
            LMTC_TriLocateMemory(rigcal_render::rigConfiguration(nullptr, nullptr, nullptr, 9, 7),
                                 &raw);
            record.reset(raw);
            std::vector<double> params = storedArray();
            const std::vector<double> stored = params;
            // The -3 sentinel shows any write to the measures.
            std::vector<double> measures(6, -3.0);
            EXPECT_EQ(call.call(good.get(), b.image, raw, params.data(), measures.data()), b.code);
            EXPECT_EQ(measures, std::vector<double>(6, -3.0));
            // Zero widths and detection counts in all three slots show no image was read or
            // detected.
            EXPECT_EQ(raw->width0 + raw->width1 + raw->width2, 0);
            EXPECT_EQ(raw->detected0 + raw->detected1 + raw->detected2, 0);
            // Stereo verification is left out because it changes the array it is given, as the
            // odd-size case shows by halving index 0.
            if (std::string(call.name).find("stereo verification") == std::string::npos) {
                EXPECT_EQ(params, stored) << "the wrappers work on copies";
            }
        }
    }
    // The single-camera form takes the first plane as it is: only a missing one is refused.
    rigcal_test::RecordPtr record;
    _tagParameters* raw = nullptr;
    LMTC_TriLocateMemory(rigcal_render::rigConfiguration(nullptr, nullptr, nullptr, 9, 7), &raw);
    record.reset(raw);
    // First with no image at all, then with an image lacking its first plane.
    EXPECT_EQ(LMSC_SingleCameraCalibration(
                  rigcal_render::rigConfiguration(nullptr, nullptr, nullptr, 9, 7), raw),
              kNullImage);
    EXPECT_EQ(LMSC_SingleCameraCalibration(
                  rigcal_render::rigConfiguration(noPlane.get(), nullptr, nullptr, 9, 7), raw),
              kNullImage);
}

// Each expected scale is the cap over the larger side, or 1 when the image fits: 720/1280 =
// 0.5625, 960/1280 = 0.75, 960/1000 = 0.96, 960/4000 = 0.24.
TEST(EntryPoints, DetectionScaleKeepsImagesWithinTheSlotsCap) {
    EXPECT_EQ(rigcal::detectionScale(720, 720, 720), 1.0);
    EXPECT_EQ(rigcal::detectionScale(1280, 960, 720), 0.5625);  // slots 0 and 1
    EXPECT_EQ(rigcal::detectionScale(1280, 960, 960), 0.75);    // slot 2
    EXPECT_EQ(rigcal::detectionScale(1000, 750, 960), 0.96);    // a rectified verification image
    EXPECT_EQ(rigcal::detectionScale(960, 960, 960), 1.0);
    EXPECT_EQ(rigcal::detectionScale(4000, 3000, 960), 0.24);
}

TEST(EntryPoints, StoredSizesDecodeWithTheirTangentialTerm) {
    // 399999.99 is 100 times the size plus a -0.01 term; decoding gives 4000, and subtracting 100
    // times that leaves -0.01.
    EXPECT_EQ(rigcal::decodeImageSize(100 * 4000 - 0.01), 4000);
    EXPECT_NEAR(100 * 4000 - 0.01 - 100.0 * rigcal::decodeImageSize(100 * 4000 - 0.01), -0.01,
                1e-9);
    // 49.9 decodes to 0, the value used later to force a zero width.
    EXPECT_EQ(rigcal::decodeImageSize(49.9), 0);
}

// Odd sizes make the converter write a chroma pair per started column and row pair; the
// engine's NV21 buffer has room for them. A blank image then finds no target.
TEST(EntryPoints, OddSizedColourImagesConvertWithinTheirBuffers) {
    constexpr int kNotFound = static_cast<int>(0xB0000001u);
    for (const uint32_t format : {MCV_PIXEL_FORMAT_RGB888, MCV_PIXEL_FORMAT_BGR888}) {
        // 65 x 49 starts 33 chroma columns and 25 chroma row pairs.
        Image odd(format, 65, 49);
        _tagParameters* raw = nullptr;
        const _allConfigureParameters config =
            rigcal_render::rigConfiguration(odd.get(), odd.get(), odd.get(), 9, 7);
        LMTC_TriLocateMemory(config, &raw);
        rigcal_test::RecordPtr record(raw);
        // Conversion succeeds, the slot records the unscaled 65 x 49 size, and the grey image
        // yields kNotFound.
        EXPECT_EQ(LMTC_Side_SmallFOV_CameraCalibration(config, raw), kNotFound);
        EXPECT_EQ(raw->width0, 65);
        EXPECT_EQ(raw->height0, 49);
        std::vector<double> params = storedArray();
        double measures[6];
        // The remap verification runs with a null middle image here.
        EXPECT_EQ(LMSC_ModeVerificationRemap(odd.get(), nullptr, odd.get(), 9, 7, params.data(),
                                             measures),
                  kNotFound);
        // The stereo verification halves, undistorts and rectifies both before searching them.
        EXPECT_EQ(LMTC_stereoVerification({odd.get(), odd.get(), 9, 7}, params.data(), measures),
                  kNotFound);
        // The left fx of 800 becomes 400 in the caller's array.
        EXPECT_EQ(params[0], 400.0) << "intrinsics halved";
    }
}

TEST(EntryPoints, NoDetectionPassLeavesTheSlotUncountedForTheCalibration) {
    Image image(MCV_PIXEL_FORMAT_NV21, 64, 48);
    _allConfigureParameters config =
        rigcal_render::rigConfiguration(image.get(), image.get(), image.get(), 9, 7);
    // With zero detection passes no image is read and the slot stays uncounted.
    config.passNum = 0;
    _tagParameters* raw = nullptr;
    LMTC_TriLocateMemory(config, &raw);
    rigcal_test::RecordPtr record(raw);
    // Both the mid camera and the single-camera form then refuse with kInconsistent.
    EXPECT_EQ(LMTC_Mid_CameraCalibration(config, raw), kInconsistent);
    EXPECT_EQ(LMSC_SingleCameraCalibration(config, raw), kInconsistent);
    EXPECT_EQ(raw->width1, 0) << "no pass reads no image";
}

TEST(EntryPoints, StoredWidthOfZeroIsRefusedAndTriVerificationKeepsTheClientsArrays) {
    Image image(MCV_PIXEL_FORMAT_NV21, 64, 48);
    std::vector<double> params0 = storedArray(), params1 = storedArray();
    params0[8] = 49.9;  // decodes to width 0
    // Copies show that neither parameter array nor either measures array changes.
    const std::vector<double> stored0 = params0, stored1 = params1;
    std::vector<double> measures0(6, -3.0), measures1(6, -3.0);
    // Pair 0's width decodes to zero, so the call refuses before writing anything, pair 1's
    // outputs included.
    EXPECT_EQ(LMTC_TriVerification(image.get(), image.get(), image.get(), 9, 7, params0.data(),
                                   params1.data(), measures0.data(), measures1.data()),
              kInconsistent);
    EXPECT_EQ(params0, stored0);
    EXPECT_EQ(params1, stored1);
    EXPECT_EQ(measures0, std::vector<double>(6, -3.0));
    EXPECT_EQ(measures1, std::vector<double>(6, -3.0)) << "pair 1 never ran";

    // Called directly, stereo verification refuses the same array, and a null array too.
    std::vector<double> direct = stored0;
    EXPECT_EQ(
        LMTC_stereoVerification({image.get(), image.get(), 9, 7}, direct.data(), measures0.data()),
        kInconsistent);
    EXPECT_EQ(LMTC_stereoVerification({image.get(), image.get(), 9, 7}, nullptr, measures0.data()),
              kInconsistent);
}

TEST(EntryPoints, RigCalibrationStopsAtPairZerosFailure) {
    const rigcal_test::Rig rig = rigcal_test::sideBySideRig();
    const rigcal_test::Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    {
        // Each block starts from its own calibrated record for the side-by-side rig and the mid
        // target.
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        // Board 0 becomes 11 x 5.
        record->gridSizes0[0] = 11;  // 55 points on board 0: one more than the mid camera's 54
        record->gridSizes0[1] = 5;
        // The -7 sentinel would be overwritten if pair 1 ran.
        record->baselineAlongX1 = -7;
        EXPECT_EQ(LMTC_TriCalibration(record.get()), kPointCount);
        EXPECT_EQ(record->baselineAlongX1, -7) << "pair 1 did not run";
    }
    {
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        // Moving board 0's 54 corners in slot 1 down 12 pixels makes the small-side pair return
        // kQuality.
        for (int i = 0; i < 54; ++i) record->corners1[i].y += 12.0;
        EXPECT_EQ(LMTC_Tri_SmallSide_Calibration(record.get()), kQuality);
        EXPECT_EQ(LMTC_Tri_LargeSide_Calibration(record.get()), kInconsistent)
            << "the failure released the target planes";
    }
    {
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        EXPECT_EQ(LMTC_Tri_SmallSide_Calibration(record.get()), 0);
        EXPECT_EQ(LMTC_Tri_LargeSide_Calibration(record.get()), 0);
        // With unmodified detections, pair 1's translation matches the rig's to 1e-6.
        EXPECT_NEAR(record->translation1[0], rig.T[1][0], 1e-6);
    }
    // A null record is refused with kInconsistent.
    EXPECT_EQ(LMTC_TriCalibration(nullptr), kInconsistent);
}

}  // namespace
