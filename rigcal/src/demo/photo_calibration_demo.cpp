// Calibrates one camera from chessboard photographs with the engine's single-camera calibration
// and shows the result beside OpenCV's calibrateCamera on the same corners.
// Usage: rigcal_photo_demo <folder with left01.jpg ... left06.jpg>
#include <opencv2/core.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "photo_boards.h"
#include "rigcal/lmtc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <photo folder>\n", argv[0]);
        return 2;
    }
    LMTC_GetVersion();

    rigcal_photos::Boards boards;
    cv::Size size;
    for (const rigcal_photos::Photo& photo : rigcal_photos::detectBoards(argv[1])) {
        // Photos without a board are skipped; the size kept is the last board photo's, so all
        // photos are taken to share one size.
        if (photo.corners.empty()) {
            std::printf("%s: no chessboard\n", photo.path.c_str());
            continue;
        }
        std::printf("%s: %zu corners\n", photo.name.c_str(), photo.corners.size());
        boards.push_back(photo.corners);
        size = photo.size;
    }
    // At least three boards are required here before either calibration runs.
    if (boards.size() < 3) return 1;

    int result = -1;
    _tagParameters* record = rigcal_photos::engineCalibration(boards, size, &result);
    // A null record means the library could not allocate one, so there is nothing to release.
    if (record == nullptr) return 1;
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    // OpenCV's error value is discarded; only K and dist are compared.
    rigcal_photos::openCvCalibration(boards, size, K, dist, rvecs, tvecs);

    std::printf("engine result 0x%X\n", static_cast<unsigned>(result));
    std::printf("%-8s %14s %14s\n", "", "engine", "calibrateCamera");
    const char* names[] = {"fx", "fy", "cx", "cy"};
    const double opencv[] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2),
                             K.at<double>(1, 2)};
    for (int i = 0; i < 4; ++i)
        std::printf("%-8s %14.4f %14.4f\n", names[i], record->intrinsic2[i], opencv[i]);
    const char* radial[] = {"k1", "k2", "k3"};
    // OpenCV orders its distortion as k1, k2, p1, p2, k3, so k3 is read at index 4.
    const int at[] = {0, 1, 4};
    for (int i = 0; i < 3; ++i)
        std::printf("%-8s %14.6f %14.6f\n", radial[i], record->distortion2[i],
                    dist.at<double>(at[i]));
    // The exit status follows only the engine's result; OpenCV's outcome never changes it.
    LMTC_TriReleaseMemory(record);
    return result == 0 ? 0 : 1;
}
