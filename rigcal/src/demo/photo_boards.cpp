/*
 * Reads six fixed photographs, finds and refines their 9 x 6 corners, and feeds the boards found
 * to two calibrations of the same data. detectBoards returns every photo in a fixed order, with
 * empty corners when a photo cannot be read or shows no board, so callers filter first.
 * engineCalibration allocates a library record, copies the corners into the slot 2 fields and runs
 * chessboardCalibration; openCvCalibration builds the matching flat grid and calls
 * calibrateCamera.
 */
#include "photo_boards.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/single_camera.h"

namespace rigcal_photos {

std::vector<Photo> detectBoards(const std::string& folder) {
    std::vector<Photo> photos;
    for (const char* name : {"left01", "left02", "left03", "left04", "left05", "left06"}) {
        Photo photo{name, folder + "/" + name + ".jpg", {}, {}};
        const cv::Mat image = cv::imread(photo.path, cv::IMREAD_GRAYSCALE);
        // The size is taken before the empty check, so a photo that cannot be read keeps an empty
        // size.
        photo.size = image.size();
        if (!image.empty() &&
            cv::findChessboardCorners(image, cv::Size(kCols, kRows), photo.corners)) {
            cv::cornerSubPix(
                image, photo.corners, cv::Size(11, 11), cv::Size(-1, -1),
                cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        } else {
            // Cleared so that an empty vector is the one sign of a failed photo, whatever the
            // finder left in it.
            photo.corners.clear();
        }
        photos.push_back(photo);
    }
    return photos;
}

_tagParameters* engineCalibration(const Boards& boards, cv::Size size, int* result) {
    _allConfigureParameters config{};
    config.passNum = 1;
    config.cornerCols = kCols;
    config.cornerRows = kRows;
    config.boardNum = static_cast<int>(boards.size());
    config.squareSize = kSquare;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    if (record == nullptr) return nullptr;
    // k runs across boards, so corners2 is one flat array with board j starting at j * 54; each
    // board must hold exactly kCols * kRows corners.
    int k = 0;
    for (size_t j = 0; j < boards.size(); ++j) {
        for (const cv::Point2f& p : boards[j]) record->corners2[k++] = cv::Point_<double>(p.x, p.y);
        record->gridSizes2[2 * j] = kCols;
        record->gridSizes2[2 * j + 1] = kRows;
    }
    // detected2 must equal boardNum, or chessboardCalibration returns RIGCAL_ERR_INCONSISTENT.
    record->detected2 = config.boardNum;
    record->width2 = size.width;
    record->height2 = size.height;
    *result = chessboardCalibration(record, config, 2);
    return record;
}

double openCvCalibration(const Boards& boards, cv::Size size, cv::Mat& K, cv::Mat& dist,
                         std::vector<cv::Mat>& rvecs, std::vector<cv::Mat>& tvecs,
                         const cv::TermCriteria& criteria) {
    std::vector<std::vector<cv::Point3f>> objects(boards.size());
    for (auto& board : objects)
        for (int v = 0; v < kRows; ++v)
            for (int u = 0; u < kCols; ++u) board.emplace_back(kSquare * u, kSquare * v, 0.f);
    // Zero tangential distortion matches the engine's p1 = p2 = 0; the value returned is OpenCV's
    // RMS reprojection error, not the engine's mean squared error.
    return cv::calibrateCamera(objects, boards, size, K, dist, rvecs, tvecs,
                               cv::CALIB_ZERO_TANGENT_DIST, criteria);
}

}  // namespace rigcal_photos
