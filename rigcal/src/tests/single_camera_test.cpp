// Single-camera calibration on synthetic boards with a known camera, against OpenCV's
// calibrateCamera on noisy points, and its failure paths and memory handling.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calibration/extrinsic_init.h"
#include "calibration/homography.h"
#include "calibration/single_camera.h"
#include "calibration/target_points.h"
#include "record.h"
#include "synthetic_target.h"

namespace {

using rigcal_test::Camera;
using rigcal_test::Target;

constexpr int kCalibrationFailed = static_cast<int>(0xB0000003u);
constexpr int kInconsistent = static_cast<int>(0xB0000004u);

// Owns a record for one test.
struct Record {
    _tagParameters* r = nullptr;
    explicit Record(const _allConfigureParameters& config) { LMTC_TriLocateMemory(config, &r); }
    ~Record() { LMTC_TriReleaseMemory(r); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

const Camera kPlainCamera{1000, 1000, 639.5, 359.5, 0, 0, 0, 1280, 720};
const Camera kDistortedCamera{1210, 1195, 652.0, 371.0, -0.18, 0.09, -0.02, 1280, 720};

struct Tolerance {
    double focal;    // relative
    double centre;   // pixels
    double radial;   // absolute, k1 and k2
    double radial3;  // absolute, k3
    double pose;     // rotation (rad) and relative translation
};

// Checks one slot's results against the truth: focal lengths as a ratio, the principal point in
// pixels, radial terms absolutely, and the skew and last two distortion entries as exact zeros.
// Poses are packed three values per board, so board j's rotation and translation start at 3*j. The
// translation tolerance scales with the true distance, e.g. tol.pose 1e-5 on a translation of norm
// 600 allows 0.006.
void expectCamera(const _tagParameters* record, int slot, const Camera& truth, const Target& target,
                  const Tolerance& tol) {
    // slotFields takes a non-const record, so the const is cast away; only reads follow.
    const rigcal::SlotFields f = rigcal::slotFields(const_cast<_tagParameters*>(record), slot);
    EXPECT_NEAR(f.intrinsic[0] / truth.fx, 1.0, tol.focal);
    EXPECT_NEAR(f.intrinsic[1] / truth.fy, 1.0, tol.focal);
    EXPECT_NEAR(f.intrinsic[2], truth.cx, tol.centre);
    EXPECT_NEAR(f.intrinsic[3], truth.cy, tol.centre);
    EXPECT_EQ(f.intrinsic[4], 0.0);
    EXPECT_NEAR(f.distortion[0], truth.k1, tol.radial);
    EXPECT_NEAR(f.distortion[1], truth.k2, tol.radial);
    EXPECT_NEAR(f.distortion[2], truth.k3, tol.radial3);
    EXPECT_EQ(f.distortion[3], 0.0);
    EXPECT_EQ(f.distortion[4], 0.0);
    for (size_t j = 0; j < target.boards.size(); ++j) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.rvecs[3 * j + i], target.boards[j].pose.rvec[i], tol.pose) << j;
            EXPECT_NEAR(f.tvecs[3 * j + i], target.boards[j].pose.tvec[i],
                        tol.pose * cv::norm(target.boards[j].pose.tvec))
                << j;
        }
    }
}

// One calibration scenario. An empty grids list keeps the full 9 x 6 boards; otherwise entry j
// replaces board j's detected cols and rows. slot picks which record slot (0 to 2 here) is stored
// and calibrated.
struct ExactCase {
    const char* name;
    Camera camera;
    std::vector<cv::Vec2i> grids;  // detected {cols, rows} per board
    bool withCentres;
    int slot;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << c.name;
}

class ExactPoints : public ::testing::TestWithParam<ExactCase> {};

// Exact synthetic points (rounded to float as detection hands them over) give back the camera.
TEST_P(ExactPoints, RecoverTheCameraAndBoardPoses) {
    const ExactCase& c = GetParam();
    // Four tilted boards of 9 x 6 corners with 25-unit squares.
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    target.withCentres = c.withCentres;
    // Sizes are overridden before the record and the detection are made from the target, so both
    // see the part grids.
    for (size_t j = 0; j < c.grids.size(); ++j) {
        target.boards[j].cols = c.grids[j][0];
        target.boards[j].rows = c.grids[j][1];
    }
    Record record(rigcal_test::configurationFor(target));
    ASSERT_NE(record.r, nullptr);
    // Projects the target through the case's camera into the chosen slot.
    rigcal_test::storeDetection(record.r, c.slot, c.camera, target);

    ASSERT_EQ(chessboardCalibration(record.r, rigcal_test::configurationFor(target), c.slot), 0);
    // Tolerances are tight because the points carry only float rounding: 1e-5 relative focal, 0.01
    // px centre, 1e-4 on k1 and k2, 1e-3 on k3, 1e-5 on the poses.
    expectCamera(record.r, c.slot, c.camera, target, {1e-5, 0.01, 1e-4, 1e-3, 1e-5});

    // The target-plane arrays hold each board's points in detection order.
    const rigcal::SlotFields f = rigcal::slotFields(record.r, c.slot);
    for (size_t j = 0; j < target.boards.size(); ++j) {
        const std::vector<cv::Point3d> expected =
            rigcal_test::boardPlanePoints(target, static_cast<int>(j));
        ASSERT_NE(f.planePoints[j], nullptr);
        for (size_t k = 0; k < expected.size(); ++k) {
            // Exact equality: plane coordinates are interleaved x, y per point and must be the
            // very doubles boardPlanePoints computes, part-grid origins included.
            EXPECT_EQ(f.planePoints[j][2 * k], expected[k].x) << j << "/" << k;
            EXPECT_EQ(f.planePoints[j][2 * k + 1], expected[k].y) << j << "/" << k;
        }
    }
}

// The last argument names each instantiation after ExactCase::name, so failing cases are reported
// by name rather than by index.
INSTANTIATE_TEST_SUITE_P(
    Targets, ExactPoints,
    ::testing::Values(
        ExactCase{"FullBoardsNoDistortion", kPlainCamera, {}, false, 0},
        ExactCase{"FullBoardsDistorted", kDistortedCamera, {}, false, 2},
        ExactCase{"PartGrids", kDistortedCamera, {{8, 6}, {9, 5}, {9, 5}, {8, 5}}, false, 1},
        ExactCase{
            "PartGridsWithCentres", kDistortedCamera, {{7, 6}, {9, 4}, {8, 5}, {8, 6}}, true, 0}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// Arguments are board index, full 9 x 6 grid, detected cols and rows, square size. In these cases
// each missing column shifts x by h on boards 0 and 1, each missing row shifts y by h on boards 0
// and 2, and board 3 stays at (0, 0); board 0 at 7 x 4 lacks two of each, giving (2h, 2h).
TEST(TargetPoints, PartGridOriginsFollowTheBoardOrder) {
    const double h = 25.0;
    EXPECT_EQ(rigcal::boardOrigin(0, 9, 6, 8, 6, h), cv::Point2d(h, 0));
    EXPECT_EQ(rigcal::boardOrigin(1, 9, 6, 9, 5, h), cv::Point2d(0, 0));
    EXPECT_EQ(rigcal::boardOrigin(2, 9, 6, 9, 5, h), cv::Point2d(0, h));
    EXPECT_EQ(rigcal::boardOrigin(3, 9, 6, 8, 5, h), cv::Point2d(0, 0));
    EXPECT_EQ(rigcal::boardOrigin(0, 9, 6, 7, 4, h), cv::Point2d(2 * h, 2 * h));
    EXPECT_EQ(rigcal::boardOrigin(1, 9, 6, 7, 4, h), cv::Point2d(2 * h, 0));
}

TEST(TargetPoints, CentresFollowTheCorners) {
    // Origin (10, 20), 9 x 6 corners, square 2, centres included.
    const rigcal::BoardObjectPoints points = rigcal::boardObjectPoints({10, 20}, 9, 6, 2.0, true);
    // 54 corners followed by one centre per square, 8 x 5 = 40.
    ASSERT_EQ(points.size(), 54u + 40u);
    EXPECT_EQ(rigcal::boardPointCount(9, 6, true), 94);
    EXPECT_EQ(rigcal::boardPointCount(9, 6, false), 54);
    EXPECT_EQ(points[0], cv::Point3d(10, 20, 0));
    // Corners run row by row: index 8 ends the first row at 10 + 8 * 2 = 26, and index 9 starts
    // the next at y = 22.
    EXPECT_EQ(points[8], cv::Point3d(26, 20, 0));
    EXPECT_EQ(points[9], cv::Point3d(10, 22, 0));
    // Centres sit half a square inside the corners, 8 per row: the first is (11, 21), index 62
    // starts their second row, and the last, 93, is (11 + 7 * 2, 21 + 4 * 2) = (25, 29).
    EXPECT_EQ(points[54], cv::Point3d(11, 21, 0));
    EXPECT_EQ(points[54 + 8], cv::Point3d(11, 23, 0));
    EXPECT_EQ(points[93], cv::Point3d(25, 29, 0));
}

// Noisy points: both calibrations minimise the same reprojection error, so they agree.
TEST(NoisyPoints, AgreeWithOpenCvCalibrateCamera) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    // A fifth board with its own pose gives both calibrations five views.
    target.boards.push_back({{{0.05, 0.5, 0.2}, {-60, -40, 650}}, 9, 6});
    Record record(rigcal_test::configurationFor(target));
    ASSERT_NE(record.r, nullptr);
    // The trailing arguments 0.3 and 7 make slot 2's stored points noisy.
    rigcal_test::storeDetection(record.r, 2, kDistortedCamera, target, 0.3, 7);
    ASSERT_EQ(chessboardCalibration(record.r, rigcal_test::configurationFor(target), 2), 0);

    std::vector<std::vector<cv::Point3f>> objectPoints;
    std::vector<std::vector<cv::Point2f>> imagePoints;
    // corners2 holds slot 2's corners of all boards back to back in detection order, so one
    // pointer walking through them pairs with each board's plane points in turn.
    const cv::Point_<double>* corner = record.r->corners2;
    for (size_t j = 0; j < target.boards.size(); ++j) {
        objectPoints.emplace_back();
        imagePoints.emplace_back();
        for (const cv::Point3d& p : rigcal_test::boardPlanePoints(target, static_cast<int>(j))) {
            objectPoints.back().emplace_back(p);
            // Narrowed to float because calibrateCamera is fed Point3f and Point2f vectors here.
            imagePoints.back().emplace_back(static_cast<float>(corner->x),
                                            static_cast<float>(corner->y));
            ++corner;
        }
    }
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    // Tangential terms are fixed at zero like the record's two zero entries, and 200 iterations
    // with epsilon 1e-15 drive OpenCV close to convergence before comparing.
    cv::calibrateCamera(
        objectPoints, imagePoints, cv::Size(1280, 720), K, dist, rvecs, tvecs,
        cv::CALIB_ZERO_TANGENT_DIST,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-15));
    const double* intrinsic = record.r->intrinsic2;
    EXPECT_NEAR(intrinsic[0] / K.at<double>(0, 0), 1.0, 1e-4);
    EXPECT_NEAR(intrinsic[1] / K.at<double>(1, 1), 1.0, 1e-4);
    EXPECT_NEAR(intrinsic[2], K.at<double>(0, 2), 0.05);
    EXPECT_NEAR(intrinsic[3], K.at<double>(1, 2), 0.05);
    // OpenCV orders distortion as k1, k2, p1, p2, k3, so the record's third entry is compared with
    // index 4; tolerances widen from k1 to k3.
    EXPECT_NEAR(record.r->distortion2[0], dist.at<double>(0), 1e-3);
    EXPECT_NEAR(record.r->distortion2[1], dist.at<double>(1), 5e-3);
    EXPECT_NEAR(record.r->distortion2[2], dist.at<double>(4), 2e-2);
    for (size_t j = 0; j < target.boards.size(); ++j)
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(record.r->rvecs2[3 * j + i], rvecs[j].at<double>(i), 1e-4);
            // Rotations must agree to 1e-4 rad, translations to 0.05 in absolute units.
            EXPECT_NEAR(record.r->tvecs2[3 * j + i], tvecs[j].at<double>(i), 0.05);
        }
    // And both stay near the truth.
    EXPECT_NEAR(intrinsic[0] / kDistortedCamera.fx, 1.0, 2e-2);
}

// A board count other than the configuration's four is refused with kInconsistent before anything
// is written.
TEST(Failures, BoardCountOtherThanTheTargetsIsRefusedUntouched) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    Record record(rigcal_test::configurationFor(target));
    ASSERT_NE(record.r, nullptr);
    // Slot 1 never detected: counter 0.
    EXPECT_EQ(chessboardCalibration(record.r, rigcal_test::configurationFor(target), 1),
              kInconsistent);
    rigcal_test::storeDetection(record.r, 1, kPlainCamera, target);
    // Three boards counted against a configuration of four.
    record.r->detected1 = 3;
    EXPECT_EQ(chessboardCalibration(record.r, rigcal_test::configurationFor(target), 1),
              kInconsistent);
    // The refusal leaves the intrinsics zero and allocates no target planes.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(record.r->intrinsic1[i], 0.0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(record.r->planePoints1[j], nullptr);
}

// gridSizes0 holds cols and rows per board at 2*j and 2*j+1, so indices 4 and 5 belong to board 2.
TEST(Failures, GridsThatDoNotFitTheRecordAreRefused) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    Record record(rigcal_test::configurationFor(target));
    ASSERT_NE(record.r, nullptr);
    rigcal_test::storeDetection(record.r, 0, kPlainCamera, target);
    const auto config = rigcal_test::configurationFor(target);
    // A zero and a negative column count, 300 rows against a 6-row board, and 65536 x 65536, whose
    // point count 2^32 exceeds the int range.
    for (cv::Vec2i grid :
         {cv::Vec2i(0, 6), cv::Vec2i(-3, 6), cv::Vec2i(9, 300), cv::Vec2i(65536, 65536)}) {
        record.r->gridSizes0[4] = grid[0];
        record.r->gridSizes0[5] = grid[1];
        EXPECT_EQ(chessboardCalibration(record.r, config, 0), kInconsistent) << grid;
    }
    // Restoring board 2's grid leaves only the board count wrong in the last case.
    record.r->gridSizes0[4] = 9;
    record.r->gridSizes0[5] = 6;
    record.r->boardNum = 5;  // more boards than the record was made for
    record.r->detected0 = 5;
    EXPECT_EQ(chessboardCalibration(record.r, config, 0), kInconsistent);
}

// An error above 20 fails; the results stay, and the target planes of slots 0 to the
// calibrated one are released (and nulled), later slots keep theirs.
TEST(Failures, LargeErrorReleasesTheTargetPlanesUpToTheSlot) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    const auto config = rigcal_test::configurationFor(target);
    Record record(config);
    ASSERT_NE(record.r, nullptr);
    // Calibrating all three slots first means each holds target planes before the failure.
    for (int slot = 0; slot < 3; ++slot) {
        rigcal_test::storeDetection(record.r, slot, kPlainCamera, target);
        ASSERT_EQ(chessboardCalibration(record.r, config, slot), 0);
    }
    // The arguments 40.0 and 3 perturb slot 1's corners enough to push the error past the limit.
    rigcal_test::storeDetection(record.r, 1, kPlainCamera, target, 40.0, 3);
    EXPECT_EQ(chessboardCalibration(record.r, config, 1), kCalibrationFailed);
    // The failed calibration's intrinsics stay in the record.
    EXPECT_NE(record.r->intrinsic1[0], 0.0);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(record.r->planePoints0[j], nullptr);
        EXPECT_EQ(record.r->planePoints1[j], nullptr);
        EXPECT_NE(record.r->planePoints2[j], nullptr);
    }
}

// A non-finite error must not pass the threshold test as a success with NaN intrinsics.
TEST(Failures, NonFiniteErrorFailsAndReleasesTheTargetPlanes) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    const auto config = rigcal_test::configurationFor(target);
    Record record(config);
    ASSERT_NE(record.r, nullptr);
    rigcal_test::storeDetection(record.r, 0, kPlainCamera, target);
    // Index 17 lies in board 0's 54 corners; one NaN corner is enough to fail.
    record.r->corners0[17].x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(chessboardCalibration(record.r, config, 0), kCalibrationFailed);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(record.r->planePoints0[j], nullptr);
}

// An OpenCV error inside the calibration (here: a target of no boards) becomes a result code.
TEST(Failures, OpenCvErrorsBecomeTheCalibrationFailureCode) {
    // A configuration of no boards, so OpenCV raises inside the calibration.
    _allConfigureParameters config{};
    config.cornerCols = 9;
    config.cornerRows = 6;
    config.boardNum = 0;
    config.squareSize = 1.0;
    Record record(config);
    ASSERT_NE(record.r, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(chessboardCalibration(record.r, config, 0), kCalibrationFailed);
    // Something is written to standard error while the OpenCV error is turned into the code.
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// Repeated calibrations of one slot replace the target planes; release frees what is left.
// Leaks or double frees show under AddressSanitizer.
TEST(Memory, RepeatedCalibrationsAndReleaseAreClean) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    const auto config = rigcal_test::configurationFor(target);
    Record record(config);
    ASSERT_NE(record.r, nullptr);
    // Slot 2 is calibrated twice in a row, so the second run meets the target planes the first one
    // left.
    rigcal_test::storeDetection(record.r, 2, kDistortedCamera, target);
    ASSERT_EQ(chessboardCalibration(record.r, config, 2), 0);
    const double first = record.r->intrinsic2[0];
    ASSERT_EQ(chessboardCalibration(record.r, config, 2), 0);
    // Same input, same result: the repeat gives bit-identical intrinsics.
    EXPECT_EQ(record.r->intrinsic2[0], first);
    rigcal_test::storeDetection(record.r, 0, kPlainCamera, target);
    ASSERT_EQ(chessboardCalibration(record.r, config, 0), 0);
    // A failure after that releases slots 0 to 2; a later calibration allocates afresh.
    rigcal_test::storeDetection(record.r, 2, kPlainCamera, target, 40.0, 5);
    EXPECT_EQ(chessboardCalibration(record.r, config, 2), kCalibrationFailed);
    rigcal_test::storeDetection(record.r, 0, kPlainCamera, target);
    // Slot 0's planes were released by that failure, so this calibration allocates them again.
    ASSERT_EQ(chessboardCalibration(record.r, config, 0), 0);
}

TEST(Homography, ExactPointsGiveTheExactHomography) {
    // Row-major truth with nonzero perspective terms and a last entry of 1.
    const cv::Matx33d truth(1.1, 0.05, 300, -0.02, 0.95, 200, 1e-4, -2e-4, 1);
    rigcal::BoardObjectPoints plane = rigcal::boardObjectPoints({0, 0}, 9, 6, 25.0, false);
    std::vector<CvPoint2D32f> image;
    for (const cv::Point3d& p : plane) {
        const cv::Vec3d y = truth * cv::Vec3d(p.x, p.y, 1);
        image.push_back(cvPoint2D32f(y[0] / y[2], y[1] / y[2]));
    }
    double h[9];
    // A CvMat header over h, so iniHomography writes straight into the array.
    CvMat H = cvMat(3, 3, CV_64FC1, h);
    iniHomography(plane, image.data(), static_cast<int>(image.size()), &H);
    // Each entry is held to 1e-5 of its size plus a floor of about 1e-8 for the tiny perspective
    // terms; matching truth.val[8] = 1 shows the result is scaled so its last entry is 1.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(h[i], truth.val[i], 1e-5 * (std::fabs(truth.val[i]) + 1e-3)) << i;
}

TEST(Homography, ModelGivesTwoWhereTheDenominatorVanishes) {
    rigcal::BoardObjectPoints points = {{1, 2, 0}, {0, 0, 0}, {3, 1, 0}};
    // Worked through: (1, 2) and (0, 0) get 2 for both coordinates, while (3, 1) maps to (3 + 5, 1
    // + 7) / (3 - 0.5) = 8 / 2.5 = 3.2.
    double p[9] = {1, 0, 5, 0, 1, 7, 1, -0.5, 0};  // w = x - y / 2: 0 at (1, 2) and (0, 0)
    double hx[6];
    // 9 parameters, 6 values: three points, x and y each.
    homoFunc(p, hx, 9, 6, &points);
    EXPECT_EQ(hx[0], 2.0);
    EXPECT_EQ(hx[1], 2.0);
    EXPECT_EQ(hx[2], 2.0);
    EXPECT_EQ(hx[3], 2.0);
    EXPECT_DOUBLE_EQ(hx[4], 8.0 / 2.5);
    EXPECT_DOUBLE_EQ(hx[5], 8.0 / 2.5);
}

// 7 camera parameters plus 6 per board over 4 boards is 31; 4 boards of 54 points with x and y
// give 432 values.
TEST(ParaFunc, FourFullBoardsFill432ValuesFrom31Parameters) {
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    rigcal::ObjectPoints objects;
    std::vector<double> p = {1000, 1000, 639.5, 359.5, 0, 0, 0};
    for (int j = 0; j < 4; ++j) {
        objects.push_back(rigcal_test::boardPlanePoints(target, j));
        for (int i = 0; i < 3; ++i) p.push_back(target.boards[j].pose.rvec[i]);
        for (int i = 0; i < 3; ++i) p.push_back(target.boards[j].pose.tvec[i]);
    }
    ASSERT_EQ(p.size(), 31u);
    // One extra entry holding -7 shows any write past the 432 values.
    std::vector<double> hx(433, -7.0);
    paraFunc(p.data(), hx.data(), 31, 432, &objects);
    EXPECT_EQ(hx[432], -7.0);
    int k = 0;
    for (int j = 0; j < 4; ++j)
        for (const cv::Point2d& q : rigcal_test::renderBoard(kPlainCamera, target, j)) {
            EXPECT_NEAR(hx[k++], q.x, 1e-9);
            EXPECT_NEAR(hx[k++], q.y, 1e-9);
        }
    EXPECT_EQ(k, 432);

    std::vector<double> untouched(12, -7.0);
    // Counts that do not match the four boards leave the output untouched.
    paraFunc(p.data(), untouched.data(), 12, 12, &objects);
    for (double v : untouched) EXPECT_EQ(v, -7.0);
}

// Poses from the normalised-point homography, for a flat board and for a non-planar point set.
TEST(ExtrinsicInit, RecoversPosesOfFlatAndNonPlanarPointSets) {
    const Camera camera = kPlainCamera;
    // The plain camera has no distortion, so the projections below use none.
    const double f[2] = {camera.fx, camera.fy}, c[2] = {camera.cx, camera.cy};
    Target target = rigcal_test::fourTiltedBoards(9, 6, 25.0);
    rigcal::ObjectPoints objects;
    rigcal::ImagePoints images;
    std::vector<rigcal_test::Pose> poses;
    for (int j = 0; j < 2; ++j) {
        objects.push_back(rigcal_test::boardPlanePoints(target, j));
        poses.push_back(target.boards[j].pose);
    }
    // A non-planar set: points of a box corner.
    rigcal::BoardObjectPoints box;
    // 16 points on the z = 0 face and 16 on the y = 0 face at heights 30 to 120, so the set is not
    // flat.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            box.emplace_back(30.0 * i, 30.0 * k, 0);
            box.emplace_back(30.0 * i, 0, 30.0 * (k + 1));
        }
    objects.push_back(box);
    poses.push_back({{0.2, -0.4, 0.1}, {-40, -30, 600}});

    for (size_t j = 0; j < objects.size(); ++j) {
        const cv::Matx33d K(camera.fx, 0, camera.cx, 0, camera.fy, camera.cy, 0, 0, 1);
        std::vector<cv::Point2d> projected;
        // Exact projections through K with no distortion, handed over as float points.
        cv::projectPoints(objects[j], poses[j].rvec, poses[j].tvec, K, cv::noArray(), projected);
        images.emplace_back();
        for (const cv::Point2d& q : projected) images.back().push_back(cvPoint2D32f(q.x, q.y));
    }
    // rot and trans own the matrices; the raw views passed to compute_extrinsic_init stay valid
    // while those vectors live.
    std::vector<rigcal::MatPtr> rot, trans;
    std::vector<CvMat*> rotViews, transViews;
    for (size_t j = 0; j < objects.size(); ++j) {
        rot.push_back(rigcal::makeMat(3, 1, CV_64FC1));
        trans.push_back(rigcal::makeMat(3, 1, CV_64FC1));
        rotViews.push_back(rot.back().get());
        transViews.push_back(trans.back().get());
    }
    compute_extrinsic_init(rotViews, transViews, objects, images, f, c);
    for (size_t j = 0; j < objects.size(); ++j)
        for (int i = 0; i < 3; ++i) {
            // Rotations to 1e-4 rad and translations to 0.05, for the two boards and the box
            // alike.
            EXPECT_NEAR(cvmGet(rotViews[j], i, 0), poses[j].rvec[i], 1e-4) << j;
            EXPECT_NEAR(cvmGet(transViews[j], i, 0), poses[j].tvec[i], 0.05) << j;
        }
}

}  // namespace
