// Calibration from real chessboard photographs (OpenCV's sample images, 640 x 480, 9 x 6 inner
// corners): the corners OpenCV detects in each photo are fed as one board each.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

#include "photo_boards.h"

namespace {

// Every photo must be 640 x 480. A photo with no detected board is reported and skipped, so the
// count check in the test catches it too.
rigcal_photos::Boards detectBoards() {
    rigcal_photos::Boards boards;
    for (const rigcal_photos::Photo& photo : rigcal_photos::detectBoards(RIGCAL_TEST_DATA_DIR)) {
        EXPECT_EQ(photo.size, cv::Size(640, 480)) << photo.name;
        if (photo.corners.empty()) {
            ADD_FAILURE() << "no chessboard in " << photo.name;
            continue;
        }
        boards.push_back(photo.corners);
    }
    return boards;
}

TEST(RealPhotos, CalibrationAgreesWithOpenCv) {
    const rigcal_photos::Boards boards = detectBoards();
    // Exactly six boards are needed; anything less stops the test before calibrating.
    ASSERT_EQ(boards.size(), 6u);

    int result = -1;
    // The engine allocates and fills a record, which the test releases at the end.
    _tagParameters* record = rigcal_photos::engineCalibration(boards, cv::Size(640, 480), &result);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(result, 0);

    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = rigcal_photos::openCvCalibration(
        boards, cv::Size(640, 480), K, dist, rvecs, tvecs,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-15));
    ASSERT_LT(rms, 1.0);

    // Focal lengths are compared as ratios within 0.1%, and the principal point within half a
    // pixel.
    EXPECT_NEAR(record->intrinsic2[0] / K.at<double>(0, 0), 1.0, 1e-3);
    EXPECT_NEAR(record->intrinsic2[1] / K.at<double>(1, 1), 1.0, 1e-3);
    EXPECT_NEAR(record->intrinsic2[2], K.at<double>(0, 2), 0.5);
    EXPECT_NEAR(record->intrinsic2[3], K.at<double>(1, 2), 0.5);
    EXPECT_NEAR(record->distortion2[0], dist.at<double>(0), 5e-3);
    EXPECT_NEAR(record->distortion2[1], dist.at<double>(1), 5e-2);
    for (size_t j = 0; j < boards.size(); ++j)
        for (int i = 0; i < 3; ++i) {
            // Slot 2 keeps three values per board in a row, so board j's vector starts at 3*j.
            EXPECT_NEAR(record->rvecs2[3 * j + i], rvecs[j].at<double>(i), 1e-3) << j;
            EXPECT_NEAR(record->tvecs2[3 * j + i], tvecs[j].at<double>(i), 0.5) << j;
        }
    LMTC_TriReleaseMemory(record);
}

}  // namespace
