// Calibration from real chessboard photographs (OpenCV's sample images, 640 x 480, 9 x 6 inner
// corners): the corners OpenCV detects in each photo are fed as one board each.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

#include "calibration/single_camera.h"

namespace {

const std::string kData = RIGCAL_TEST_DATA_DIR;
constexpr int kCols = 9, kRows = 6;
constexpr double kSquare = 25.0;

std::vector<std::vector<cv::Point2f>> detectBoards() {
    std::vector<std::vector<cv::Point2f>> boards;
    for (const char* name : {"left01", "left02", "left03", "left04", "left05", "left06"}) {
        const cv::Mat image = cv::imread(kData + "/" + name + ".jpg", cv::IMREAD_GRAYSCALE);
        EXPECT_EQ(image.size(), cv::Size(640, 480)) << name;
        std::vector<cv::Point2f> corners;
        if (!cv::findChessboardCorners(image, cv::Size(kCols, kRows), corners)) {
            ADD_FAILURE() << "no chessboard in " << name;
            continue;
        }
        cv::cornerSubPix(
            image, corners, cv::Size(11, 11), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        boards.push_back(corners);
    }
    return boards;
}

TEST(RealPhotos, CalibrationAgreesWithOpenCv) {
    const std::vector<std::vector<cv::Point2f>> boards = detectBoards();
    ASSERT_EQ(boards.size(), 6u);

    _allConfigureParameters config{};
    config.passNum = 1;
    config.cornerCols = kCols;
    config.cornerRows = kRows;
    config.boardNum = static_cast<int>(boards.size());
    config.squareSize = kSquare;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    ASSERT_NE(record, nullptr);
    int k = 0;
    for (size_t j = 0; j < boards.size(); ++j) {
        for (const cv::Point2f& p : boards[j]) record->corners2[k++] = cv::Point_<double>(p.x, p.y);
        record->gridSizes2[2 * j] = kCols;
        record->gridSizes2[2 * j + 1] = kRows;
    }
    record->detected2 = config.boardNum;
    record->width2 = 640;
    record->height2 = 480;
    ASSERT_EQ(chessboardCalibration(record, config, 2), 0);

    std::vector<std::vector<cv::Point3f>> objects(boards.size());
    for (auto& board : objects)
        for (int v = 0; v < kRows; ++v)
            for (int u = 0; u < kCols; ++u) board.emplace_back(kSquare * u, kSquare * v, 0.f);
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::calibrateCamera(
        objects, boards, cv::Size(640, 480), K, dist, rvecs, tvecs, cv::CALIB_ZERO_TANGENT_DIST,
        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-15));
    ASSERT_LT(rms, 1.0);

    EXPECT_NEAR(record->intrinsic2[0] / K.at<double>(0, 0), 1.0, 1e-3);
    EXPECT_NEAR(record->intrinsic2[1] / K.at<double>(1, 1), 1.0, 1e-3);
    EXPECT_NEAR(record->intrinsic2[2], K.at<double>(0, 2), 0.5);
    EXPECT_NEAR(record->intrinsic2[3], K.at<double>(1, 2), 0.5);
    EXPECT_NEAR(record->distortion2[0], dist.at<double>(0), 5e-3);
    EXPECT_NEAR(record->distortion2[1], dist.at<double>(1), 5e-2);
    for (size_t j = 0; j < boards.size(); ++j)
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(record->rvecs2[3 * j + i], rvecs[j].at<double>(i), 1e-3) << j;
            EXPECT_NEAR(record->tvecs2[3 * j + i], tvecs[j].at<double>(i), 0.5) << j;
        }
    LMTC_TriReleaseMemory(record);
}

}  // namespace
