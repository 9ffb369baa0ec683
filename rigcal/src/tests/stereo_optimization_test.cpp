// Stereo optimisation on synthetic rigs: recovery of the truth, agreement with OpenCV's
// stereoCalibrate on noisy points, the failure paths with the record state they leave, and the
// Gauss-Newton refinement against a step computed from finite differences.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include "record.h"
#include "rig_client.h"
#include "stereo/stereo_model.h"
#include "stereo/stereo_optimization.h"
#include "stereo_rig.h"

namespace {

using rigcal_test::Rig;
using rigcal_test::Target;

// These are the failure statuses of stereoOptimization checked below, where 0 means success.
constexpr int kInconsistent = static_cast<int>(0xB0000004u);
constexpr int kQuality = static_cast<int>(0xB0000007u);
constexpr int kPointCount = static_cast<int>(0xB000000Au);

// Returns true only when every one of the boardNum plane-point arrays in all three slots is null.
bool planesReleased(_tagParameters* record) {
    for (int slot = 0; slot < 3; ++slot)
        for (int j = 0; j < record->boardNum; ++j)
            if (rigcal::slotFields(record, slot).planePoints[j] != nullptr) return false;
    return true;
}

// Collects one pair's results from the record. Pair 0 uses slot 0's camera as left and the mid
// camera's refined copy as right. Pair 1 uses the mid copy as left and slot 2's camera as right.
struct Outcome {
    const double* intrinsicL;
    const double* distortionL;
    const double* intrinsicR;
    const double* distortionR;
    const double* rotation;
    const double* rotationDeg;
    const double* translation;
    double err1, err2;
    int alongX;
};

Outcome outcome(const _tagParameters* r, int pair) {
    // Any pair other than 0 reads the pair 1 fields.
    if (pair == 0)
        return {r->intrinsic0, r->distortion0,    r->intrinsicMid0, r->distortionMid0,
                r->rotation0,  r->rotationDeg0,   r->translation0,  r->avgReProj0,
                r->difXlXr0,   r->baselineAlongX0};
    return {r->intrinsicMid1, r->distortionMid1, r->intrinsic2, r->distortion2, r->rotation1,
            r->rotationDeg1,  r->translation1,   r->avgReProj1, r->difXlXr1,    r->baselineAlongX1};
}

// The focal lengths are checked relative to the truth. The principal point uses 2000 times the
// tolerance in pixels (2e-3 at 1e-6) and k1 uses 100 times it. Skew and tangential distortion must
// be exactly zero.
void expectCamera(const double* intrinsic, const double* distortion,
                  const rigcal_test::Camera& truth, double focalTolerance) {
    EXPECT_NEAR(intrinsic[0] / truth.fx, 1.0, focalTolerance);
    EXPECT_NEAR(intrinsic[1] / truth.fy, 1.0, focalTolerance);
    EXPECT_NEAR(intrinsic[2], truth.cx, 2000 * focalTolerance);
    EXPECT_NEAR(intrinsic[3], truth.cy, 2000 * focalTolerance);
    EXPECT_EQ(intrinsic[4], 0.0);
    EXPECT_NEAR(distortion[0], truth.k1, 100 * focalTolerance);
    EXPECT_EQ(distortion[3], 0.0);
    EXPECT_EQ(distortion[4], 0.0);
}

struct RigCase {
    const char* name;
    Rig rig;
    bool withCentres;
    // A zero-area size means the small-field camera sees the full grid.
    cv::Size slot0Grid;  // part grid of the small-FOV camera, or none
};

// gtest uses this to print a case by its name.
void PrintTo(const RigCase& c, std::ostream* os) {
    *os << c.name;
}

class ExactRig : public ::testing::TestWithParam<RigCase> {};

// The data have no noise, so both pairs must reach the truth almost exactly. Pair 0 must run
// first, because only the second pair's run releases the shared target planes.
TEST_P(ExactRig, BothPairsRecoverTheTruth) {
    const RigCase& c = GetParam();
    Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    mid.withCentres = c.withCentres;
    rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(c.rig, mid, 0.0, c.slot0Grid);
    ASSERT_TRUE(record);
    _tagParameters* r = record.get();
    // The baseline counts as along x when pair 0's x translation outweighs its y translation. The
    // same flag is expected for both pairs.
    const bool alongX = std::fabs(c.rig.T[0][0]) > std::fabs(c.rig.T[0][1]);

    ASSERT_EQ(stereoOptimization(r, 0), 0);
    EXPECT_FALSE(planesReleased(r)) << "pair 0 keeps the target planes for pair 1";
    ASSERT_EQ(stereoOptimization(r, 1), 0);
    EXPECT_TRUE(planesReleased(r));

    for (int pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE(::testing::Message() << "pair " << pair);
        const Outcome o = outcome(r, pair);
        expectCamera(o.intrinsicL, o.distortionL, c.rig.cameras[pair], 1e-6);
        expectCamera(o.intrinsicR, o.distortionR, c.rig.cameras[pair + 1], 1e-6);
        EXPECT_LT(rigcal_render::rotationDifferenceDegrees(cv::Vec3d(o.rotation), c.rig.om[pair]),
                  1e-6);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(o.translation[i], c.rig.T[pair][i], 1e-6);
        EXPECT_EQ(o.alongX, alongX ? 1 : 0);
        // err1 is the average reprojection error, which must vanish on exact data.
        EXPECT_LT(o.err1, 1e-6);
        // Rectified offsets scale with each camera's rectified focal length across the baseline
        // (fy shortened for barrel distortion over the half diagonal, or fx).
        const rigcal_test::Camera& camL = c.rig.cameras[pair];
        const rigcal_test::Camera& camR = c.rig.cameras[pair + 1];
        auto rectifiedFy = [](const rigcal_test::Camera& cam) {
            const double diagonal2 =
                double(cam.width) * cam.width + double(cam.height) * cam.height;
            // For barrel distortion (k1 < 0), fy is shrunk by 1 + k1 times the squared half
            // diagonal in normalised units. For example, 1280 by 720 at fy 1000 with k1 -0.2 gives
            // 1000 * (1 - 0.2 * 2156800 / 4e6) = 892.16.
            return cam.k1 < 0 ? cam.fy * (1 + cam.k1 * diagonal2 / (4 * cam.fy * cam.fy)) : cam.fy;
        };
        EXPECT_NEAR(o.err2, alongX ? rectifiedFy(camL) / rectifiedFy(camR) : camL.fx / camR.fx,
                    1e-6);
        double degrees[3];
        rigcal::rotationAnglesDegrees(o.rotation, degrees);
        // Exact equality requires the stored degrees to come from rotationAnglesDegrees applied to
        // the stored rotation vector.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(o.rotationDeg[i], degrees[i]);
    }
    // The mid camera keeps its own single-camera blocks beside the two refined copies.
    EXPECT_NEAR(r->intrinsic1[0] / c.rig.cameras[1].fx, 1.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Rigs, ExactRig,
    ::testing::Values(
        RigCase{"side by side", rigcal_test::sideBySideRig(), false, {}},
        RigCase{"stacked", rigcal_test::stackedRig(), false, {}},
        RigCase{"part grids in the small-FOV camera", rigcal_test::sideBySideRig(), false, {7, 5}},
        RigCase{"marker target with square centres", rigcal_test::sideBySideRig(), true, {8, 5}}),
    [](const ::testing::TestParamInfo<RigCase>& info) { return std::to_string(info.index); });

// OpenCV's stereo calibration of the same points, from the same single-camera starts, with the
// terms the engine does not estimate held at zero (tangential distortion) or free (the
// translation's off-axis components, which the truth has at zero).
TEST(NoisyRig, AgreesWithOpenCvStereoCalibrate) {
    // Corner noise of 0.05 pixels is used, so the engine and OpenCV are compared with each other
    // and with the truth within loose tolerances.
    const Rig rig = rigcal_test::sideBySideRig();
    const Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid, 0.05);
    ASSERT_TRUE(record);
    _tagParameters* r = record.get();

    std::vector<std::vector<cv::Point3f>> object;
    std::vector<std::vector<cv::Point2f>> left, right;
    for (int j = 0; j < 4; ++j) {
        std::vector<cv::Point3f> o;
        for (const cv::Point3d& p : rigcal_test::boardPlanePoints(mid, j)) o.emplace_back(p);
        object.push_back(o);
        std::vector<cv::Point2f> l, rr;
        // Each board has 9 * 6 = 54 corners. corners0 holds the slot 0 camera's detections and
        // corners1 the mid camera's.
        for (int i = 0; i < 54; ++i) {
            l.emplace_back(r->corners0[54 * j + i]);
            rr.emplace_back(r->corners1[54 * j + i]);
        }
        left.push_back(l);
        right.push_back(rr);
    }
    auto cameraOf = [](const double* intrinsic) {
        return cv::Matx33d(intrinsic[0], 0, intrinsic[2], 0, intrinsic[1], intrinsic[3], 0, 0, 1);
    };
    auto distortionOf = [](const double* d) {
        // This maps the engine's k1, k2, k3 into OpenCV's k1, k2, p1, p2, k3 order, with zero
        // tangential terms.
        return cv::Mat(std::vector<double>{d[0], d[1], 0, 0, d[2]}, true);
    };
    cv::Mat KL(cameraOf(r->intrinsic0)), KR(cameraOf(r->intrinsic1));
    cv::Mat DL = distortionOf(r->distortion0), DR = distortionOf(r->distortion1);
    cv::Mat R, T, E, F;
    // Given CALIB_USE_INTRINSIC_GUESS without fixing intrinsics, stereoCalibrate refines KL, DL,
    // KR and DR in place. The comparisons below therefore use its refined values.
    cv::stereoCalibrate(
        object, left, right, KL, DL, KR, DR, cv::Size(1280, 720), R, T, E, F,
        cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_ZERO_TANGENT_DIST,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-12));

    ASSERT_EQ(stereoOptimization(r, 0), 0);
    cv::Vec3d om;
    cv::Rodrigues(R, om);
    EXPECT_LT(rigcal_render::rotationDifferenceDegrees(cv::Vec3d(r->rotation0), om), 0.01);
    EXPECT_LT(rigcal_render::rotationDifferenceDegrees(cv::Vec3d(r->rotation0), rig.om[0]), 0.02);
    EXPECT_NEAR(r->translation0[0] / T.at<double>(0), 1.0, 2e-3);
    EXPECT_NEAR(r->translation0[0] / rig.T[0][0], 1.0, 1e-2);
    // The y and z components of the translation stay exactly zero.
    EXPECT_EQ(r->translation0[1], 0.0);
    EXPECT_EQ(r->translation0[2], 0.0);
    // The engine's right camera for pair 0 is the mid camera's copy in intrinsicMid0, compared
    // with OpenCV's refined KR.
    const double* mine[2] = {r->intrinsic0, r->intrinsicMid0};
    const cv::Mat theirs[2] = {KL, KR};
    for (int side = 0; side < 2; ++side) {
        EXPECT_NEAR(mine[side][0] / theirs[side].at<double>(0, 0), 1.0, 2e-3) << side;
        EXPECT_NEAR(mine[side][1] / theirs[side].at<double>(1, 1), 1.0, 2e-3) << side;
        EXPECT_NEAR(mine[side][2], theirs[side].at<double>(0, 2), 2.0) << side;
        EXPECT_NEAR(mine[side][3], theirs[side].at<double>(1, 2), 2.0) << side;
    }
    EXPECT_NEAR(r->distortion0[0], DL.at<double>(0), 0.02);
    EXPECT_NEAR(r->distortionMid0[0], DR.at<double>(0), 0.02);
    EXPECT_LT(r->avgReProj0, 0.7);
}

TEST(Failures, PointCountOfPairZeroIsCheckedBeforeAnyRefinement) {
    const Rig rig = rigcal_test::sideBySideRig();
    const Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
    ASSERT_TRUE(record);
    _tagParameters* r = record.get();
    // One point more on the small-FOV side than on the mid camera (54 -> 55 on board 0).
    r->gridSizes0[0] = 11;
    r->gridSizes0[1] = 5;
    // This sentinel would be overwritten if any refinement had run.
    r->baselineAlongX0 = -7;
    EXPECT_EQ(stereoOptimization(r, 0), kPointCount);
    EXPECT_EQ(r->baselineAlongX0, -7) << "no refinement ran";
    // The plane arrays are released even on this early failure.
    EXPECT_TRUE(planesReleased(r));
    // Pair 1 has no such test, but its arrays are gone now.
    EXPECT_EQ(stereoOptimization(r, 1), kInconsistent);
}

TEST(Failures, QualityCheckRefusesCornersOffTheirEpipolarLines) {
    const Rig rig = rigcal_test::sideBySideRig();
    const Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
    ASSERT_TRUE(record);
    _tagParameters* r = record.get();
    // Slot 0's last board slides down 12 pixels after its calibration: no pose fits both
    // cameras.
    for (int i = 3 * 54; i < 4 * 54; ++i) r->corners0[i].y += 12.0;
    // These sentinels show which outputs a failing quality check still writes.
    r->avgReProj0 = -1;
    r->baselineAlongX0 = -1;
    EXPECT_EQ(stereoOptimization(r, 0), kQuality);
    EXPECT_EQ(r->avgReProj0, -1) << "results are written on success only";
    EXPECT_EQ(r->baselineAlongX0, 1) << "the axis is written before the check";
    EXPECT_TRUE(planesReleased(r));
}

TEST(Failures, NanStepFewBoardsAndReleasedArraysAreInconsistent) {
    const Rig rig = rigcal_test::sideBySideRig();
    const Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    {
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        // A board at the camera centre puts every point at depth 0.
        for (int i = 0; i < 3; ++i) record->rvecs0[i] = record->tvecs0[i] = 0.0;
        EXPECT_EQ(stereoOptimization(record.get(), 0), kInconsistent);
        EXPECT_TRUE(planesReleased(record.get()));
    }
    {
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        ASSERT_EQ(stereoOptimization(record.get(), 0), 0);
        ASSERT_EQ(stereoOptimization(record.get(), 1), 0);
        // Pair 1's successful run has released the planes, so repeating pair 0 fails.
        EXPECT_EQ(stereoOptimization(record.get(), 0), kInconsistent) << "after the last pair";
    }
    {
        rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid);
        ASSERT_TRUE(record);
        // With one board the start value cannot be formed, so pair 1 fails.
        record->boardNum = 1;  // the start value needs two boards
        EXPECT_EQ(stereoOptimization(record.get(), 1), kInconsistent);
    }
    // A null record also gives the inconsistent status.
    EXPECT_EQ(stereoOptimization(nullptr, 0), kInconsistent);
}

TEST(StartValue, TakesTheMiddleOfTheSortedBoards) {
    // These are medians: the sorted values 1, 3, 4, 10 give (3 + 4) / 2 = 3.5, an odd count gives
    // its middle value, and two values give their mean.
    EXPECT_EQ(rigcal::stereoStartComponent({4.0, 1.0, 3.0, 10.0}), 3.5);
    EXPECT_EQ(rigcal::stereoStartComponent({9.0, -2.0, 5.0}), 5.0);
    EXPECT_EQ(rigcal::stereoStartComponent({1.0, 2.0}), 1.5);
}

TEST(ErrorThreshold, GrowsWithImagesLargerThan1024) {
    // The result 2.734375 equals 0.7 * 4000 / 1024, while widths of 1024 or less keep 0.7.
    EXPECT_EQ(rigcal::stereoErrorThreshold(4000, 3000), 2.734375);
    EXPECT_EQ(rigcal::stereoErrorThreshold(1024, 768), 0.7);
    EXPECT_EQ(rigcal::stereoErrorThreshold(640, 480), 0.7);
}

// A rotation of 0.1 rad about one axis gives minus that angle in degrees on that axis, about
// -5.7296. The EXPECT_NE shows the conversion uses 3.141592653 rather than CV_PI.
TEST(RotationAngles, UseTheNineDecimalPi) {
    const double angle = 0.1;
    const double aboutX[3] = {angle, 0, 0}, aboutY[3] = {0, angle, 0}, aboutZ[3] = {0, 0, angle};
    double degrees[3];
    rigcal::rotationAnglesDegrees(aboutX, degrees);
    EXPECT_DOUBLE_EQ(degrees[0], -angle * 180 / 3.141592653);
    EXPECT_NE(degrees[0], -angle * 180 / CV_PI);
    rigcal::rotationAnglesDegrees(aboutY, degrees);
    EXPECT_DOUBLE_EQ(degrees[1], -angle * 180 / 3.141592653);
    rigcal::rotationAnglesDegrees(aboutZ, degrees);
    EXPECT_DOUBLE_EQ(degrees[2], -angle * 180 / 3.141592653);
}

// The refinement, one step at a time, against a Gauss-Newton step whose Jacobian comes from
// central differences of an OpenCV projection of both cameras.
class Refinement : public ::testing::TestWithParam<bool> {};

// Layout of the parameters: 0 to 4 are the left fx, fy, cx, cy and skew, and 5 to 9 are the left
// k1, k2, k3, p1, p2. Slots 10 to 19 hold the same for the right camera, 20 to 22 the stereo
// rotation and 23 to 25 its translation. Six values per board follow: rotation, then translation.
TEST_P(Refinement, OneStepIsThePlainGaussNewtonStepAndMaskedValuesStay) {
    const bool withCentres = GetParam();
    const Rig rig = rigcal_test::sideBySideRig();
    Target mid = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    mid.withCentres = withCentres;
    rigcal_test::RecordPtr record = rigcal_test::calibratedRecord(rig, mid, 0.0, {8, 5});
    ASSERT_TRUE(record);
    _tagParameters* r = record.get();
    const int n = 4;
    // The left camera sees an 8 by 5 part grid (40 corners), plus 7 by 4 centres giving 68. The
    // right camera sees the full 9 by 6 grid (54), plus 8 by 5 centres giving 94.
    const int perBoardL = withCentres ? 8 * 5 + 7 * 4 : 8 * 5;
    const int perBoardR = withCentres ? 9 * 6 + 8 * 5 : 9 * 6;
    if (withCentres) {
        ASSERT_EQ(perBoardR, 94);
    }
    // These are coordinate counts: with centres, nL = 2 * 4 * 68 = 544 and nR = 2 * 4 * 94 = 752.
    const int nL = 2 * n * perBoardL, nR = 2 * n * perBoardR;

    // A start away from the truth.
    std::vector<double> p(stereoVectorSize(n));
    std::copy(r->intrinsic0, r->intrinsic0 + 5, p.begin());
    std::copy(r->distortion0, r->distortion0 + 5, p.begin() + 5);
    std::copy(r->intrinsic1, r->intrinsic1 + 5, p.begin() + 10);
    std::copy(r->distortion1, r->distortion1 + 5, p.begin() + 15);
    for (int i = 0; i < 3; ++i) {
        p[20 + i] = rig.om[0][i] + 0.002;
        p[23 + i] = rig.T[0][i] + 0.3;
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < 3; ++i) {
            p[26 + 6 * j + i] = r->rvecs0[3 * j + i];
            p[29 + 6 * j + i] = r->tvecs0[3 * j + i] + 1.0;
        }
    p[0] *= 1.01;
    std::vector<double> mask(p.size(), 1.0);
    // The mask zeroes skew, tangential distortion and the translation's z. Masked values must come
    // back unchanged even when nonzero, as p[25] is set here.
    for (int i : {4, 8, 9, 14, 18, 19, 25}) mask[i] = 0.0;
    p[25] = 0.75;  // a masked value that is not zero

    std::vector<double> xL(nL), xR(nR);
    for (int i = 0; i < nL / 2; ++i) {
        xL[2 * i] = r->corners0[i].x;
        xL[2 * i + 1] = r->corners0[i].y;
    }
    for (int i = 0; i < nR / 2; ++i) {
        xR[2 * i] = r->corners1[i].x;
        xR[2 * i + 1] = r->corners1[i].y;
    }

    // Model values of both cameras, board by board, left rows then right rows.
    auto model = [&](const std::vector<double>& q) {
        std::vector<double> out;
        for (int j = 0; j < n; ++j) {
            for (int side = 0; side < 2; ++side) {
                const double* in = &q[side * 10];
                const cv::Matx33d K(in[0], 0, in[2], 0, in[1], in[3], 0, 0, 1);
                const std::vector<double> dist = {in[5], in[6], in[8], in[9], in[7]};
                cv::Vec3d om(&q[26 + 6 * j]), T(&q[29 + 6 * j]);
                if (side == 1)
                    cv::composeRT(cv::Vec3d(&q[26 + 6 * j]), cv::Vec3d(&q[29 + 6 * j]),
                                  cv::Vec3d(&q[20]), cv::Vec3d(&q[23]), om, T);
                const int count = side == 0 ? perBoardL : perBoardR;
                double** planes = side == 0 ? r->planePoints0 : r->planePoints1;
                std::vector<cv::Point3d> X;
                for (int i = 0; i < count; ++i)
                    X.emplace_back(planes[j][2 * i], planes[j][2 * i + 1], 0);
                std::vector<cv::Point2d> image;
                cv::projectPoints(X, om, T, K, dist, image);
                for (const cv::Point2d& pt : image) {
                    out.push_back(pt.x);
                    out.push_back(pt.y);
                }
            }
        }
        return out;
    };
    std::vector<double> observed;
    // The observations use the model's ordering: per board, the left block followed by the right
    // block.
    for (int j = 0; j < n; ++j) {
        observed.insert(observed.end(), xL.begin() + 2 * perBoardL * j,
                        xL.begin() + 2 * perBoardL * (j + 1));
        observed.insert(observed.end(), xR.begin() + 2 * perBoardR * j,
                        xR.begin() + 2 * perBoardR * (j + 1));
    }
    const std::vector<double> current = model(p);
    std::vector<int> active;
    for (size_t i = 0; i < p.size(); ++i)
        if (mask[i] == 1.0) active.push_back(static_cast<int>(i));
    cv::Mat J(static_cast<int>(current.size()), static_cast<int>(active.size()), CV_64F);
    for (size_t a = 0; a < active.size(); ++a) {
        std::vector<double> plus = p, minus = p;
        // The central-difference step is relative, 1e-6 times the parameter's magnitude with a
        // floor of 1, because the parameters range from distortion to focal lengths.
        const double h = 1e-6 * std::max(1.0, std::fabs(p[active[a]]));
        plus[active[a]] += h;
        minus[active[a]] -= h;
        const std::vector<double> mp = model(plus), mm = model(minus);
        for (size_t i = 0; i < current.size(); ++i)
            J.at<double>(static_cast<int>(i), static_cast<int>(a)) = (mp[i] - mm[i]) / (2 * h);
    }
    cv::Mat e(static_cast<int>(current.size()), 1, CV_64F);
    for (size_t i = 0; i < current.size(); ++i)
        e.at<double>(static_cast<int>(i)) = observed[i] - current[i];
    // This is the plain Gauss-Newton step, the normal-equation solve over the active columns, with
    // residual e = observed - model.
    const cv::Mat expectedStep = (J.t() * J).inv(cv::DECOMP_LU) * J.t() * e;

    std::vector<double> q = p;
    // One iteration is requested, so q differs from p by exactly one step.
    ASSERT_EQ(myNewtonOptimization(q.data(), xL.data(), xR.data(), mask.data(),
                                   static_cast<int>(q.size()), nL, nR, r, r->gridSizes0,
                                   r->gridSizes1, r->planePoints0, r->planePoints1, 1, 0.0),
              0);
    for (size_t a = 0; a < active.size(); ++a) {
        const double step = q[active[a]] - p[active[a]];
        const double want = expectedStep.at<double>(static_cast<int>(a));
        EXPECT_NEAR(step, want, 1e-5 * std::max(1.0, std::fabs(want))) << "parameter " << active[a];
    }
    for (size_t i = 0; i < p.size(); ++i) {
        if (mask[i] == 0.0) {
            EXPECT_EQ(q[i], p[i]) << "masked parameter " << i;
        }
    }

    // No step at all with zero iterations; ten steps reach the truth.
    std::vector<double> unchanged = p;
    // Zero iterations must leave every value bitwise unchanged.
    EXPECT_EQ(myNewtonOptimization(unchanged.data(), xL.data(), xR.data(), mask.data(),
                                   static_cast<int>(p.size()), nL, nR, r, r->gridSizes0,
                                   r->gridSizes1, r->planePoints0, r->planePoints1, 0, 0.0),
              0);
    EXPECT_EQ(unchanged, p);
    // The masked z translation is reset to the truth's zero, because the refinement never moves
    // masked values.
    p[25] = 0.0;
    ASSERT_EQ(myNewtonOptimization(p.data(), xL.data(), xR.data(), mask.data(),
                                   static_cast<int>(p.size()), nL, nR, r, r->gridSizes0,
                                   r->gridSizes1, r->planePoints0, r->planePoints1, 10, 0.0),
              0);
    EXPECT_LT(rigcal_render::rotationDifferenceDegrees(cv::Vec3d(&p[20]), rig.om[0]), 1e-7);
    EXPECT_NEAR(p[23], rig.T[0][0], 1e-7);
}

// The refinement test runs once with corners only and once with square centres added.
INSTANTIATE_TEST_SUITE_P(CornersAndCentres, Refinement, ::testing::Values(false, true));

}  // namespace
