// Square test of the circular marker: Otsu threshold, components and their shape.
#include "detection/marker_test.h"

#include <cmath>
#include <vector>

#include "mmem.h"

namespace {

constexpr unsigned char kForeground = 255;
constexpr double kSmallestBlobShare = 0.04;
constexpr double kRoundestShape = 7.8539816325;   // boundary^2 / area of a digital disc, low
constexpr double kRoughestShape = 14.7654854691;  // and high limits
constexpr double kLargestLogAxisRatio = 1.0986122886681098;  // ln 3
constexpr int kSmallestSide = 3;

}  // namespace

int countCircularBlobs(const IplImage* smoothed, int x0, int y0, int x1, int y1,
                       ConnectedDomain2* table, cv::Point_<double>& centre) {
    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    // Truncated corners of a strongly rolled board can give a flat or inverted rectangle.
    if (cols < kSmallestSide || rows < kSmallestSide) return 0;
    if (x0 < 0 || y0 < 0 || x1 >= smoothed->width || y1 >= smoothed->height) return 0;
    const int size = rows * cols;
    std::vector<unsigned char> binary(size);
    adaptiveThresholdOtsu(smoothed, binary.data(), x0, y0, rows, cols, kForeground, 0.0);
    // Make the blob in the middle white, whichever colour the circle has.
    const int c = (rows / 2) * cols + cols / 2;
    if (binary[c] + binary[c - 1] + binary[c + 1] + binary[c - cols] < 512)
        for (unsigned char& b : binary) b = static_cast<unsigned char>(~b);

    int components = 0;
    labeling(nullptr, binary.data(), cols, rows, 8, components, table, kMarkerTableEntries);
    int found = 0;
    std::vector<unsigned char> blob(size);
    for (int label = 1; label <= components && label < kMarkerTableEntries; ++label) {
        ConnectedDomain2& entry = table[label];
        if (entry.count < kSmallestBlobShare * size) {
            MMemFree(nullptr, entry.points);
            entry.points = nullptr;
            continue;
        }
        std::fill(blob.begin(), blob.end(), 0);
        for (int k = 0; k < entry.filled; ++k)
            blob[entry.points[2 * k + 1] * cols + entry.points[2 * k]] = kForeground;
        MMemFree(nullptr, entry.points);
        entry.points = nullptr;
        cv::Point_<double> centroid;
        double m[4];
        const int touches = regionprops(blob.data(), rows, cols, centroid, m);
        if (touches != 0) continue;
        const double shape = m[3] * m[3] / m[2];
        const bool round =
            shape > kRoundestShape && shape < kRoughestShape &&
            std::fabs(std::log(m[0] / 2) - std::log(m[1] / 2)) < kLargestLogAxisRatio;
        if (!round) continue;
        ++found;
        centre = cv::Point_<double>(x0 + centroid.x, y0 + centroid.y);
    }
    return found;
}
