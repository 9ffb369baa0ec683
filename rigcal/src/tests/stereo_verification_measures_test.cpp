// Measuring parts of both verifications on synthetic corners: the rectification of a stored
// array against OpenCV's undistortPoints, the scale search of the stereo verification, and the
// remap verification's measures against the reference built from OpenCV's calib3d.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include "record.h"
#include "stereo/rectification.h"
#include "stereo/remap_verification.h"
#include "stereo/stereo_verification.h"
#include "stereo/working_record.h"
#include "stereo_params.h"
#include "stereo_reference.h"

namespace {

using rigcal::RecordPtr;

RecordPtr workingRecord(int cols, int rows) {
    return rigcal::verificationRecord(cols, rows);
}

// Whole-board corner (u, v) of board k on a flat grid of 30-pixel squares, boards side by side.
cv::Point2d gridCorner(int k, int u, int v) {
    return {100.0 + 400.0 * (k % 2) + 30.0 * u + 0.37 * v, 80.0 + 300.0 * (k / 2) + 30.0 * v};
}

// Writes board k's corners into a slot: a part grid of cols x rows cut from the whole board as
// the board order prescribes (board 0 lost its first columns and rows, 1 its first columns,
// 2 its first rows, 3 its last ones).
void storeGrid(_tagParameters* r, int slot, int nominalCols, int nominalRows,
               const std::vector<cv::Size>& grids, cv::Point2d shift = {}) {
    rigcal::SlotFields f = rigcal::slotFields(r, slot);
    int next = 0;
    for (int k = 0; k < 4; ++k) {
        const int cols = grids[k].width, rows = grids[k].height;
        const int firstCol = (k == 0 || k == 1) ? nominalCols - cols : 0;
        const int firstRow = (k == 0 || k == 2) ? nominalRows - rows : 0;
        for (int v = 0; v < rows; ++v)
            for (int u = 0; u < cols; ++u)
                f.corners[next++] = gridCorner(k, firstCol + u, firstRow + v) + shift;
        f.gridSizes[2 * k] = cols;
        f.gridSizes[2 * k + 1] = rows;
    }
    f.detected = 4;
}

TEST(VerificationMeasures, ParkedPartGridsMatchTheWholeBoardsWithoutOffset) {
    RecordPtr work = workingRecord(9, 6);
    storeGrid(work.get(), 0, 9, 6, {{7, 5}, {8, 4}, {6, 6}, {9, 5}});
    storeGrid(work.get(), 1, 9, 6, {{9, 6}, {9, 6}, {9, 6}, {9, 6}});
    double m[6];
    rigcal::verificationMeasures(work.get(), true, {640, 360}, m);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], 0.0, 1e-12) << i;
}

TEST(VerificationMeasures, ConstantShiftIsMeasuredAcrossTheBaselineOnly) {
    for (const bool acrossY : {true, false}) {
        SCOPED_TRACE(acrossY ? "rows" : "columns");
        RecordPtr work = workingRecord(9, 6);
        const std::vector<cv::Size> whole(4, cv::Size(9, 6));
        storeGrid(work.get(), 0, 9, 6, whole);
        // 1.5 pixels across the baseline, 40 along it (the disparity).
        const cv::Point2d shift = acrossY ? cv::Point2d(-40, -1.5) : cv::Point2d(-1.5, -40);
        storeGrid(work.get(), 1, 9, 6, whole, shift);
        double m[6];
        rigcal::verificationMeasures(work.get(), acrossY, {640, 360}, m);
        EXPECT_NEAR(m[0], 1.5, 1e-12);
        EXPECT_NEAR(m[1], 1.5, 1e-12);
        EXPECT_NEAR(m[2], 0.0, 1e-12);
        // Any other scale spreads the offsets, so scale 1.0 is the best.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m[3 + i], m[i]);
    }
}

TEST(VerificationMeasures, BestScaleUndoesAScaledRightImage) {
    RecordPtr work = workingRecord(9, 6);
    const std::vector<cv::Size> whole(4, cv::Size(9, 6));
    storeGrid(work.get(), 0, 9, 6, whole);
    storeGrid(work.get(), 1, 9, 6, whole);
    const cv::Point2d centre(420, 310);
    // The right image is 1.0025 times too small about the principal point.
    for (int i = 0; i < 4 * 54; ++i)
        work->corners1[i] = centre + (cv::Point2d(work->corners1[i]) - centre) * (1 / 1.0025);
    double m[6];
    rigcal::verificationMeasures(work.get(), true, centre, m);
    EXPECT_GT(m[0], 0.1);
    EXPECT_GT(m[2], 0.4);
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(m[i], 0.0, 1e-9) << i;
}

TEST(VerificationMeasures, EqualSpreadsKeepTheFirstScaleAndNoPairsGiveTheStartValues) {
    RecordPtr work = workingRecord(9, 6);
    const std::vector<cv::Size> whole(4, cv::Size(9, 6));
    storeGrid(work.get(), 0, 9, 6, whole);
    // Every right corner at the centre: scaling leaves them there, so all spreads are equal and
    // the first scale (0.995) stays the best; its measures equal those of scale 1.0.
    storeGrid(work.get(), 1, 9, 6, whole);
    const cv::Point2d centre(300, 200);
    for (int i = 0; i < 4 * 54; ++i) work->corners1[i] = centre;
    double m[6];
    rigcal::verificationMeasures(work.get(), true, centre, m);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m[3 + i], m[i]);

    storeGrid(work.get(), 0, 9, 6, std::vector<cv::Size>(4, cv::Size(0, 0)));
    rigcal::verificationMeasures(work.get(), true, centre, m);
    EXPECT_TRUE(std::isnan(m[0]));
    EXPECT_EQ(m[1], -1e10);
    EXPECT_EQ(m[2], -2e10);
    EXPECT_TRUE(std::isnan(m[3]));
    EXPECT_EQ(m[5], -2e10);
}

// A stored pair: left camera, right camera and the motion between them, encoded as the array.
struct StoredPair {
    double intrinsicL[5], distL[5];  // distortion k1, k2, k3, p1, p2
    double intrinsicR[5], distR[5];
    cv::Size sizeL, sizeR;
    cv::Vec3d om, T;

    std::vector<double> array() const {
        std::vector<double> p(32, 0.0);
        std::copy(intrinsicL, intrinsicL + 5, p.begin());
        std::copy(distL, distL + 3, p.begin() + 5);
        p[8] = distL[3] + 100.0 * sizeL.width;
        p[9] = distL[4] + 100.0 * sizeL.height;
        std::copy(intrinsicR, intrinsicR + 5, p.begin() + 10);
        std::copy(distR, distR + 3, p.begin() + 15);
        p[18] = distR[3] + 100.0 * sizeR.width;
        p[19] = distR[4] + 100.0 * sizeR.height;
        for (int i = 0; i < 3; ++i) {
            p[20 + i] = om[i];
            p[26 + i] = T[i];
        }
        p[31] = rigcal::kStereoParamTag;
        return p;
    }
};

cv::Matx33d cameraOf(const double* in) {
    return cv::Matx33d(in[0], in[4], in[2], 0, in[1], in[3], 0, 0, 1);
}
std::vector<double> openCvDistortion(const double* d) {
    return {d[0], d[1], d[3], d[4], d[2]};
}

const StoredPair kHalfPair = {{600, 598, 318, 182, 0},
                              {-0.12, 0.05, -0.01, 0.0, 0.0},
                              {720, 722, 322, 178, 0},
                              {-0.2, 0.07, -0.012, 0.0, 0.0},
                              {640, 360},
                              {640, 360},
                              {0.004, -0.01, 0.003},
                              {-20.0, 0.016, 0.008}};

TEST(VerificationRectification, RectifiedCorrespondencesShareTheirRows) {
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "side by side");
        StoredPair pair = kHalfPair;
        if (stacked) pair.T = {0.016, -20.0, 0.008};
        const std::vector<double> p = pair.array();
        const rigcal::VerificationRectification rect =
            rigcal::verificationRectification(p.data(), pair.sizeL, pair.sizeR);
        // The larger focal lengths, the right camera's principal point (larger fx) and size.
        EXPECT_EQ(rect.Knew[0], 720);
        EXPECT_EQ(rect.Knew[4], 722);
        EXPECT_EQ(rect.size, pair.sizeR);

        // Off-axis components below 0.05 are dropped: the rotation rectifies (t0, 0, 0).
        const rigcal::RectifyingRotations snapped = rigcal::rectifyingRotations(
            pair.om.val, stacked ? cv::Vec3d(0, pair.T[1], 0).val : cv::Vec3d(pair.T[0], 0, 0).val);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(rect.left[i], snapped.left[i]);

        // Points of the scene seen by both cameras land on one rectified row (or column).
        cv::Matx33d R;
        cv::Rodrigues(pair.om, R);
        const std::vector<cv::Point3d> scene = {{-60, -30, 800}, {50, 40, 600}, {10, -70, 1000}};
        std::vector<cv::Point2d> seenL, seenR, rectL, rectR;
        const cv::Vec3d Tsnapped =
            stacked ? cv::Vec3d(0, pair.T[1], 0) : cv::Vec3d(pair.T[0], 0, 0);
        cv::projectPoints(scene, cv::Vec3d(), cv::Vec3d(), cameraOf(pair.intrinsicL),
                          openCvDistortion(pair.distL), seenL);
        cv::Vec3d rvec;
        cv::Rodrigues(R, rvec);
        cv::projectPoints(scene, rvec, Tsnapped, cameraOf(pair.intrinsicR),
                          openCvDistortion(pair.distR), seenR);
        const cv::Mat Knew(3, 3, CV_64F, const_cast<double*>(rect.Knew));
        const cv::TermCriteria twenty(cv::TermCriteria::COUNT, 20, 0);
        cv::undistortPoints(seenL, rectL, cameraOf(pair.intrinsicL), openCvDistortion(pair.distL),
                            cv::Mat(3, 3, CV_64F, const_cast<double*>(rect.left)), Knew, twenty);
        cv::undistortPoints(seenR, rectR, cameraOf(pair.intrinsicR), openCvDistortion(pair.distR),
                            cv::Mat(3, 3, CV_64F, const_cast<double*>(rect.right)), Knew, twenty);
        for (size_t i = 0; i < scene.size(); ++i) {
            if (stacked) {
                EXPECT_NEAR(rectL[i].x, rectR[i].x, 1e-6) << i;
            } else {
                EXPECT_NEAR(rectL[i].y, rectR[i].y, 1e-6) << i;
            }
        }
    }
}

TEST(VerificationRectification, TiesChooseTheRightCameraAndLargerLeftFocalChoosesTheLeft) {
    StoredPair pair = kHalfPair;
    std::copy(pair.intrinsicR, pair.intrinsicR + 5, pair.intrinsicL);
    pair.sizeL = {600, 340};
    std::vector<double> p = pair.array();
    rigcal::VerificationRectification rect =
        rigcal::verificationRectification(p.data(), pair.sizeL, pair.sizeR);
    EXPECT_EQ(rect.size, pair.sizeR);

    pair.intrinsicL[0] = 800;  // larger fx: the left camera's principal point
    pair.intrinsicL[1] = 801;  // larger fy: the left camera's size
    p = pair.array();
    rect = rigcal::verificationRectification(p.data(), pair.sizeL, pair.sizeR);
    EXPECT_EQ(rect.size, pair.sizeL);
    EXPECT_EQ(rect.Knew[0], 800);
}

// Boards of 9 x 6 corners (30 mm squares) in front of the pair; image A sees a part grid of
// each, image B all of it.
struct RemapScene {
    std::vector<cv::Size> gridsA;
    bool withCentres;
};

TEST(RemapVerificationMeasures, AgreeWithTheReferenceAndVanishOnTheTruePose) {
    const RemapScene scenes[] = {{{{7, 5}, {8, 6}, {9, 4}, {6, 6}}, false},
                                 {{{8, 5}, {9, 6}, {7, 6}, {9, 6}}, true}};
    StoredPair truth = kHalfPair;
    truth.sizeL = {1280, 720};
    truth.sizeR = {1280, 720};
    truth.distL[3] = 1e-3;  // a tangential term rides in the size slot
    truth.T = {-20.0, 0.0, 0.0};
    for (const RemapScene& scene : scenes) {
        SCOPED_TRACE(scene.withCentres ? "with centres" : "corners only");
        RecordPtr work = workingRecord(9, 6);
        _tagParameters* r = work.get();
        r->markerFlag = scene.withCentres ? 1 : 0;
        r->width0 = truth.sizeL.width;
        r->height0 = truth.sizeL.height;
        r->width2 = truth.sizeR.width;
        r->height2 = truth.sizeR.height;
        cv::Matx33d R;
        cv::Rodrigues(truth.om, R);
        std::vector<cv::Point2d> pairedA, pairedB;
        int nextA = 0, nextB = 0;
        for (int b = 0; b < 4; ++b) {
            const cv::Vec3d boardRot(0.2 * (b % 2 ? 1 : -1), 0.15 * (b / 2 ? 1 : -1), 0.02);
            const cv::Vec3d boardPos(-280.0 + 300.0 * (b % 2), -200.0 + 220.0 * (b / 2), 900.0);
            std::vector<cv::Point3d> board, centres;
            for (int v = 0; v < 6; ++v)
                for (int u = 0; u < 9; ++u) board.emplace_back(30.0 * u, 30.0 * v, 0);
            for (int v = 0; v < 5; ++v)
                for (int u = 0; u < 8; ++u) centres.emplace_back(30.0 * u + 15, 30.0 * v + 15, 0);
            std::vector<cv::Point2d> inA, inB, centresA, centresB;
            cv::Vec3d omB, TB;
            cv::composeRT(boardRot, boardPos, truth.om, truth.T, omB, TB);
            cv::projectPoints(board, boardRot, boardPos, cameraOf(truth.intrinsicL),
                              openCvDistortion(truth.distL), inA);
            cv::projectPoints(board, omB, TB, cameraOf(truth.intrinsicR),
                              openCvDistortion(truth.distR), inB);
            cv::projectPoints(centres, boardRot, boardPos, cameraOf(truth.intrinsicL),
                              openCvDistortion(truth.distL), centresA);
            cv::projectPoints(centres, omB, TB, cameraOf(truth.intrinsicR),
                              openCvDistortion(truth.distR), centresB);
            const int cols = scene.gridsA[b].width, rows = scene.gridsA[b].height;
            const int firstCol = (b == 0 || b == 1) ? 9 - cols : 0;
            const int firstRow = (b == 0 || b == 2) ? 6 - rows : 0;
            for (int v = 0; v < rows; ++v)
                for (int u = 0; u < cols; ++u) {
                    const int whole = (firstRow + v) * 9 + firstCol + u;
                    r->corners0[nextA++] = inA[whole];
                    pairedA.push_back(inA[whole]);
                    pairedB.push_back(inB[whole]);
                }
            if (scene.withCentres)
                for (int i = 0; i < (cols - 1) * (rows - 1); ++i) r->corners0[nextA++] = {-1e6, 0};
            for (const cv::Point2d& p : inB) r->corners2[nextB++] = p;
            if (scene.withCentres)
                for (const cv::Point2d& p : centresB) r->corners2[nextB++] = p;
            r->gridSizes0[2 * b] = cols;
            r->gridSizes0[2 * b + 1] = rows;
        }

        double m[3];
        const std::vector<double> stored = truth.array();
        rigcal::remapVerificationMeasures(stored.data(), r, 9, 6, m);
        EXPECT_LT(m[0], 1e-6);
        EXPECT_LT(m[1], 1e-6);
        EXPECT_LT(m[2], 1e-6);

        // Stored rotation off by 0.2 degrees about the baseline's perpendicular.
        StoredPair off = truth;
        off.om[0] += 0.2 * CV_PI / 180;
        const std::vector<double> perturbed = off.array();
        rigcal::remapVerificationMeasures(perturbed.data(), r, 9, 6, m);
        double ref[3];
        rigcal_test::remapReference(perturbed.data(), truth.sizeL, truth.sizeR, pairedA, pairedB,
                                    ref);
        EXPECT_GT(m[1], 0.5);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], ref[i], 1e-6) << i;
    }
}

// A part grid larger than the whole board (a detection of more columns than the target has)
// would place some of A's corners outside B's board: those are left unpaired, and nothing is
// read outside B's corners.
TEST(RemapVerificationMeasures, CornersBeyondTheWholeBoardStayUnpaired) {
    RecordPtr work = workingRecord(9, 6);
    _tagParameters* r = work.get();
    r->width0 = r->width2 = 1280;
    r->height0 = r->height2 = 720;
    for (int b = 0; b < 4; ++b) {
        r->gridSizes0[2 * b] = b == 1 ? 12 : 9;  // board 1: three columns too many
        r->gridSizes0[2 * b + 1] = 6;
    }
    int next = 0;
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < r->gridSizes0[2 * b] * 6; ++i)
            r->corners0[next++] = {200.0 + 10 * b + i % 12, 300.0 + i / 12};
    for (int i = 0; i < 4 * 54; ++i) r->corners2[i] = {150.0 + i % 9, 300.0 + i / 9};
    StoredPair pair = kHalfPair;
    pair.sizeL = pair.sizeR = {1280, 720};
    const std::vector<double> p = pair.array();
    double m[3];
    rigcal::remapVerificationMeasures(p.data(), r, 9, 6, m);
    EXPECT_TRUE(std::isfinite(m[0]));
    EXPECT_TRUE(std::isfinite(m[1]));
    EXPECT_GE(m[2], 0.0) << "the boards' other corners are paired";
}

}  // namespace
