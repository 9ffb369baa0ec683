// Calibrates one camera from chessboard photographs with the engine's single-camera calibration
// and shows the result beside OpenCV's calibrateCamera on the same corners.
// Usage: rigcal_photo_demo <folder with left01.jpg ... left06.jpg>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "calibration/single_camera.h"
#include "rigcal/lmtc.h"

namespace {

constexpr int kCols = 9, kRows = 6;
constexpr double kSquare = 25.0;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <photo folder>\n", argv[0]);
        return 2;
    }
    LMTC_GetVersion();

    std::vector<std::vector<cv::Point2f>> boards;
    cv::Size size;
    for (const char* name : {"left01", "left02", "left03", "left04", "left05", "left06"}) {
        const std::string path = std::string(argv[1]) + "/" + name + ".jpg";
        const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
        std::vector<cv::Point2f> corners;
        if (image.empty() || !cv::findChessboardCorners(image, cv::Size(kCols, kRows), corners)) {
            std::printf("%s: no chessboard\n", path.c_str());
            continue;
        }
        cv::cornerSubPix(
            image, corners, cv::Size(11, 11), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        std::printf("%s: %zu corners\n", name, corners.size());
        boards.push_back(corners);
        size = image.size();
    }
    if (boards.size() < 3) return 1;

    _allConfigureParameters config{};
    config.passNum = 1;
    config.cornerCols = kCols;
    config.cornerRows = kRows;
    config.boardNum = static_cast<int>(boards.size());
    config.squareSize = kSquare;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    if (record == nullptr) return 1;
    int k = 0;
    for (size_t j = 0; j < boards.size(); ++j) {
        for (const cv::Point2f& p : boards[j]) record->corners2[k++] = cv::Point_<double>(p.x, p.y);
        record->gridSizes2[2 * j] = kCols;
        record->gridSizes2[2 * j + 1] = kRows;
    }
    record->detected2 = config.boardNum;
    record->width2 = size.width;
    record->height2 = size.height;
    const int result = chessboardCalibration(record, config, 2);

    std::vector<std::vector<cv::Point3f>> objects(boards.size());
    for (auto& board : objects)
        for (int v = 0; v < kRows; ++v)
            for (int u = 0; u < kCols; ++u) board.emplace_back(kSquare * u, kSquare * v, 0.f);
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    cv::calibrateCamera(objects, boards, size, K, dist, rvecs, tvecs, cv::CALIB_ZERO_TANGENT_DIST);

    std::printf("engine result 0x%X\n", static_cast<unsigned>(result));
    std::printf("%-8s %14s %14s\n", "", "engine", "calibrateCamera");
    const char* names[] = {"fx", "fy", "cx", "cy"};
    const double opencv[] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                             K.at<double>(1, 2)};
    for (int i = 0; i < 4; ++i)
        std::printf("%-8s %14.4f %14.4f\n", names[i], record->intrinsic2[i], opencv[i]);
    const char* radial[] = {"k1", "k2", "k3"};
    const int at[] = {0, 1, 4};
    for (int i = 0; i < 3; ++i)
        std::printf("%-8s %14.6f %14.6f\n", radial[i], record->distortion2[i],
                    dist.at<double>(at[i]));
    LMTC_TriReleaseMemory(record);
    return result == 0 ? 0 : 1;
}
