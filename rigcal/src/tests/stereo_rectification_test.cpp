// Rectification geometry against OpenCV's calib3d: rectifying rotations against stereoRectify,
// point undistortion against undistortPoints, epipolar distances against
// computeCorrespondEpilines, the undistort-rectify map against initUndistortRectifyMap, and the
// corner pairing of part-grid boards.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <vector>

#include "stereo/rectification.h"
#include "stereo/undistort_map.h"

namespace {

using rigcal::RectifyingRotations;

// One rig under test: om is a Rodrigues rotation vector, T the translation between the cameras,
// and horizontal the orientation rectifyingRotations is expected to report.
struct RigCase {
    const char* name;
    cv::Vec3d om;
    cv::Vec3d T;
    bool horizontal;
};

// The first two cases have a dominant x baseline of either sign and the third a dominant y. The
// fourth has |Tx| equal to |Ty| and expects a tie to count as not horizontal. The fifth puts T
// exactly on the x axis with no rotation.
const RigCase kRigs[] = {
    {"side by side, right of left", {0.01, -0.02, 0.005}, {-25.0, 0.3, 0.1}, true},
    {"side by side, left of left", {-0.03, 0.01, 0.02}, {40.0, -1.0, 2.0}, true},
    {"stacked", {0.02, 0.01, -0.01}, {0.5, -18.0, 0.2}, false},
    {"equal in-plane components", {0.0, 0.0, 0.0}, {10.0, 10.0, 0.0}, false},
    {"along the axis exactly", {0.0, 0.0, 0.0}, {-30.0, 0.0, 0.0}, true},
};

// The same K serves both cameras with no distortion, and only R1 and R2 are compared, so the cases
// differ only in om and T.
TEST(RectifyingRotations, AgreeWithOpenCvStereoRectify) {
    const cv::Matx33d K(800, 0, 320, 0, 800, 240, 0, 0, 1);
    for (const RigCase& rig : kRigs) {
        SCOPED_TRACE(rig.name);
        const RectifyingRotations r = rigcal::rectifyingRotations(rig.om.val, rig.T.val);
        EXPECT_EQ(r.horizontal, rig.horizontal);
        cv::Matx33d R;
        cv::Rodrigues(rig.om, R);
        cv::Mat R1, R2, P1, P2, Q;
        // Flags 0 leaves CALIB_ZERO_DISPARITY off. P1, P2 and Q are computed but never checked.
        cv::stereoRectify(K, cv::noArray(), K, cv::noArray(), cv::Size(640, 480), R, rig.T, R1, R2,
                          P1, P2, Q, 0);
        // The nine stored doubles are viewed as a row-major 3x3 matrix. const_cast is needed only
        // because this cv::Mat constructor takes non-const data, and the 1e-12 bound asks for the
        // same arithmetic as OpenCV.
        EXPECT_LE(cv::norm(cv::Mat(3, 3, CV_64F, const_cast<double*>(r.left)), R1, cv::NORM_INF),
                  1e-12);
        EXPECT_LE(cv::norm(cv::Mat(3, 3, CV_64F, const_cast<double*>(r.right)), R2, cv::NORM_INF),
                  1e-12);
        // The baseline ends up on one axis of both rectified cameras.
        const cv::Vec3d t = cv::Matx33d(r.right) * rig.T;
        // A horizontal rig must leave no y component and a vertical one no x component; z must
        // vanish in both.
        EXPECT_NEAR(rig.horizontal ? t[1] : t[0], 0.0, 1e-9);
        EXPECT_NEAR(t[2], 0.0, 1e-9);
    }
}

TEST(UndistortPoint, AgreesWithTwentyStepsOfOpenCvUndistortPoints) {
    // The engine takes k3 third, while OpenCV wants k1, k2, p1, p2, k3, hence the reordering in
    // the call below.
    const double k[5] = {-0.25, 0.09, -0.015, 1.5e-3, -8e-4};  // k1, k2, k3, p1, p2
    const std::vector<cv::Point2d> points = {{0, 0}, {0.3, -0.2}, {-0.45, 0.35}, {0.6, 0.05}};
    std::vector<cv::Point2d> expected;
    // The identity camera matrix keeps input and output in normalized coordinates. COUNT with 20
    // and no epsilon runs exactly twenty iterations, so agreement to 1e-12 needs undistortPoint to
    // take the same twenty steps.
    cv::undistortPoints(points, expected, cv::Matx33d::eye(),
                        std::vector<double>{k[0], k[1], k[3], k[4], k[2]}, cv::noArray(),
                        cv::noArray(), cv::TermCriteria(cv::TermCriteria::COUNT, 20, 0));
    for (size_t i = 0; i < points.size(); ++i) {
        const cv::Point2d u = rigcal::undistortPoint(points[i], k);
        EXPECT_NEAR(u.x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(u.y, expected[i].y, 1e-12) << i;
    }
}

TEST(EpipolarDistance, IsZeroForTrueCorrespondencesAndMatchesOpenCvLines) {
    const double om[3] = {0.02, -0.03, 0.01}, T[3] = {-30, 0.5, 1.0};
    // Each array is fx, fy, cx, cy and a fifth entry that is zero here, so no skew enters K.
    const double intrinsicL[5] = {900, 905, 330, 245, 0}, intrinsicR[5] = {1200, 1190, 310, 250, 0};
    double KL[9], KR[9], F[9];
    rigcal::cameraMatrix(intrinsicL, KL);
    rigcal::cameraMatrix(intrinsicR, KR);
    rigcal::fundamentalMatrix(KL, KR, om, T, F);

    cv::Matx33d R;
    cv::Rodrigues(cv::Vec3d(om), R);
    const std::vector<cv::Point3d> scene = {{10, 20, 500}, {-50, 5, 700}, {30, -40, 900}};
    // Each scene point is projected into both cameras, left at the origin and right at R X + T, so
    // each pair is a true correspondence with zero distance.
    for (const cv::Point3d& X : scene) {
        const cv::Vec3d pl = cv::Matx33d(KL) * cv::Vec3d(X);
        const cv::Vec3d pr = cv::Matx33d(KR) * (R * cv::Vec3d(X) + cv::Vec3d(T));
        EXPECT_NEAR(rigcal::epipolarDistance(F, {pl[0] / pl[2], pl[1] / pl[2]},
                                             {pr[0] / pr[2], pr[1] / pr[2]}),
                    0.0, 1e-9);
    }

    // Off the epipolar lines: each distance is that of a point from the other's line.
    const cv::Point2d left(100, 200), right(140, 190);
    std::vector<cv::Vec3d> linesInRight, linesInLeft;
    const cv::Mat f(3, 3, CV_64F, F);
    // With whichImage 1 the left point gives a line in the right image, and with 2 the reverse.
    // OpenCV normalizes each line so a² + b² = 1, which makes the dot products below signed pixel
    // distances.
    cv::computeCorrespondEpilines(std::vector<cv::Point2d>{left}, 1, f, linesInRight);
    cv::computeCorrespondEpilines(std::vector<cv::Point2d>{right}, 2, f, linesInLeft);
    const double dR = linesInRight[0].dot(cv::Vec3d(right.x, right.y, 1));
    const double dL = linesInLeft[0].dot(cv::Vec3d(left.x, left.y, 1));
    // The expected value is the root of the summed squares, so distances of 3 and 4 pixels would
    // give 5.
    EXPECT_NEAR(rigcal::epipolarDistance(F, left, right), std::sqrt(dR * dR + dL * dL), 1e-9);
}

TEST(CentringPrincipalPoint, KeepsAnUnrotatedUndistortedCameraCentred) {
    const int w = 640, h = 480;
    const double fx = 700, fy = 690, cx = 301.5, cy = 257.25;
    std::vector<cv::Point3d> rays;
    // Each corner is back-projected through the chosen fx, fy, cx, cy to a ray at depth 1. cx and
    // cy are not whole or half pixels, so a rounding or half-pixel slip would show.
    for (const cv::Point2d& c : rigcal::imageCorners(w, h))
        rays.emplace_back((c.x - cx) / fx, (c.y - cy) / fy, 1.0);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // With the identity rotation and the same focal lengths, the rays project back to the corners
    // shifted by (-cx, -cy), so centring must return cx, cy exactly.
    const cv::Point2d centre = rigcal::centringPrincipalPoint(rays, identity, fx, fy, w, h);
    EXPECT_NEAR(centre.x, cx, 1e-9);
    EXPECT_NEAR(centre.y, cy, 1e-9);
}

struct MapCase {
    const char* name;
    double K[9];
    // The order is OpenCV's, and the same array goes to both map builders.
    double distortion[5];  // k1, k2, p1, p2, k3
    cv::Vec3d rotation;
    double Knew[9];
    cv::Size size;
};

TEST(UndistortRectifyMap, AgreesWithOpenCvInitUndistortRectifyMap) {
    // The second case adds a nonzero K[1] and an odd image size. Its distortion has zero
    // tangential terms.
    const MapCase cases[] = {
        {"barrel, rotated",
         {600, 0, 318, 0, 605, 242, 0, 0, 1},
         {-0.28, 0.1, 1e-3, -5e-4, -0.02},
         {0.01, -0.02, 0.003},
         {640, 0, 330, 0, 640, 235, 0, 0, 1},
         {320, 240}},
        {"pincushion, skew ignored, other size",
         {820, 3.5, 402, 0, 818, 301, 0, 0, 1},
         {0.12, -0.03, 0, 0, 0.004},
         {-0.005, 0.0, 0.02},
         {800, 0, 390, 0, 800, 300, 0, 0, 1},
         {403, 301}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Matx33d R;
        cv::Rodrigues(c.rotation, R);
        cv::Mat mapX, mapY, expectedX, expectedY;
        rigcal::undistortRectifyMap(c.K, c.distortion, R.val, c.Knew, c.size, mapX, mapY);
        // The cast to void* is needed only because this cv::Mat constructor takes non-const data.
        // CV_32FC1 asks for two separate float maps.
        cv::initUndistortRectifyMap(cv::Matx33d(c.K), cv::Mat(1, 5, CV_64F, (void*)c.distortion), R,
                                    cv::Matx33d(c.Knew), c.size, CV_32FC1, expectedX, expectedY);
        // The type and size are asserted first because cv::norm needs both maps to match. The 1e-3
        // pixel bound allows for the float rounding of the maps.
        ASSERT_EQ(mapX.type(), CV_32FC1);
        ASSERT_EQ(mapX.size(), c.size);
        EXPECT_LE(cv::norm(mapX, expectedX, cv::NORM_INF), 1e-3);
        EXPECT_LE(cv::norm(mapY, expectedY, cv::NORM_INF), 1e-3);
    }
}

struct PairingCase {
    int board;
    // Column and row counts of the left and right grids.
    cv::Vec4i grids;            // cL, rL, cR, rR
    cv::Vec2i leftOut;          // block position (row, column) that is not paired
    // The left pair entry is a row-major point number in the left grid, and the right one in the
    // right grid.
    std::pair<int, int> first;  // first pair in point numbers of each grid
};

TEST(BoardCorrespondences, AlignTheCommonBlockToEachBoardsCornerAndLeaveOneOut) {
    // In the first case the block is 7 x 5, with the right grid offset by row 6 - 5 = 1 and column
    // 9 - 7 = 2. With block (0, 0) left out, the first pair is block (0, 1): left 0 * 7 + 1 = 1,
    // right (0 + 1) * 9 + 1 + 2 = 12. In every case the left-out position is the block corner
    // opposite the aligned one.
    const PairingCase cases[] = {
        // Left 7 x 5 part grid against a whole 9 x 6 board.
        {0, {7, 5, 9, 6}, {0, 0}, {1, 9 + 3}},  // bottom-right: right block starts at (1, 2)
        {1, {7, 5, 9, 6}, {4, 0}, {0, 2}},      // top-right
        {2, {7, 5, 9, 6}, {0, 6}, {0, 9}},      // bottom-left
        {3, {7, 5, 9, 6}, {4, 6}, {0, 0}},      // top-left
        {5, {9, 6, 9, 6}, {5, 8}, {0, 0}},      // equal grids: every corner but one
    };
    for (const PairingCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "board " << c.board);
        const int cL = c.grids[0], rL = c.grids[1], cR = c.grids[2], rR = c.grids[3];
        const auto pairs = rigcal::boardCorrespondences(c.board, cL, rL, cR, rR);
        const int mc = std::min(cL, cR), mr = std::min(rL, rR);
        // The common block is min columns by min rows with one position dropped, for example 7 * 5
        // - 1 = 34 pairs.
        ASSERT_EQ(static_cast<int>(pairs.size()), mr * mc - 1);
        EXPECT_EQ(pairs.front(), c.first);
        // Every pair keeps the same offset between the grids, so the block is rigidly aligned;
        // the missing block position is the left-out one.
        const bool bottom = c.board == 0 || c.board == 2, right = c.board == 0 || c.board == 1;
        const int rowOffL = bottom ? rL - mr : 0, colOffL = right ? cL - mc : 0;
        std::vector<bool> seen(mr * mc, false);
        for (const auto& p : pairs) {
            // Removing the left grid's offset from a point number gives its block row and column.
            // The bounds check catches pairs that fall outside the block.
            const int i = p.first / cL - rowOffL, j = p.first % cL - colOffL;
            ASSERT_TRUE(i >= 0 && i < mr && j >= 0 && j < mc);
            seen[i * mc + j] = true;
            const int rowOffR = bottom ? rR - mr : 0, colOffR = right ? cR - mc : 0;
            // The right point number must be the same block position shifted by the right grid's
            // offsets, numbered row-major with cR columns.
            EXPECT_EQ(p.second, (i + rowOffR) * cR + j + colOffR);
        }
        // Each block position must be paired exactly once, except the left-out one.
        for (int i = 0; i < mr; ++i)
            for (int j = 0; j < mc; ++j)
                EXPECT_EQ(seen[i * mc + j], !(i == c.leftOut[0] && j == c.leftOut[1]))
                    << i << "," << j;
    }
}

}  // namespace
