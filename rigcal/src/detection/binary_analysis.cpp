// Otsu thresholding, connected-component labelling and region measures.
#include "detection/binary_analysis.h"

#include <cmath>
#include <cstdio>

#include "mmem.h"

// Builds a 256-bin histogram of the region, then tries every grey level i as the split (levels
// 0..i against the rest) and keeps the one with the largest between-class variance; the strict
// comparison keeps the lowest level among equal maxima, and a region where no finite variance
// beats 0 returns 0.
int getThreshVal(const IplImage* image, int x0, int y0, int rows, int cols) {
    int histogram[256] = {};
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(image->imageData + (y0 + i) * image->widthStep) +
            x0;
        for (int j = 0; j < cols; ++j) ++histogram[row[j]];
    }
    // This is the probability of one pixel, so the running sums below are directly the class
    // weight (omega) and first moment (mu).
    const float p = static_cast<float>(1.0 / (static_cast<double>(rows) * cols));
    float totalMean = 0.0f;
    for (int i = 0; i < 256; ++i) totalMean += static_cast<float>(i * histogram[i]);
    totalMean = p * totalMean;
    float omega = 0.0f, mu = 0.0f, best = 0.0f;
    int threshold = 0;
    for (int i = 0; i < 256; ++i) {
        omega += p * histogram[i];
        mu += p * histogram[i] * i;
        const float m0 = mu / omega;
        // This is the mean of the levels above i: the total mean minus the lower class's share
        // (omega * m0, which equals mu), over the upper class's weight.
        const float m1 = (totalMean - omega * m0) / (1.0f - omega);
        const float sigma = omega * (1.0f - omega) * (m0 - m1) * (m0 - m1);
        // A division by zero (omega 0 or 1) gives NaN or infinity and never wins.
        if (std::isfinite(sigma) && sigma > best) {
            best = sigma;
            threshold = i;
        }
    }
    return threshold;
}

void adaptiveThresholdOtsu(const IplImage* image, unsigned char* out, int x0, int y0, int rows,
                           int cols, unsigned char maxValue, double delta) {
    const int t = getThreshVal(image, x0, y0, rows, cols);
    const int d = static_cast<int>(std::ceil(delta));
    unsigned char table[768];
    // The index v + 255 - t lies in 0..510 for any v and t, so each pixel reads one entry, and
    // entry i is maxValue exactly when v - t > -d. Example: t 100 and delta 2.5 give d 3, so v 98
    // maps to maxValue and v 97 to 0.
    for (int i = 0; i < 768; ++i) table[i] = (i - 255 > -d) ? maxValue : 0;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row =
            reinterpret_cast<const unsigned char*>(image->imageData + (y0 + i) * image->widthStep) +
            x0;
        for (int j = 0; j < cols; ++j) out[i * cols + j] = table[row[j] + 255 - t];
    }
}

int RegionGrow(void* memHandle, int seedRow, int seedCol, const unsigned char* binary,
               int connectivity, int width, int height, int* labelMap, int initialCount,
               int label) {
    static const int kEight[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                     {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int kFour[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    int offsets[8][2] = {};
    int neighbours = 0;
    if (connectivity == 8) {
        neighbours = 8;
        for (int k = 0; k < 8; ++k) offsets[k][0] = kEight[k][0], offsets[k][1] = kEight[k][1];
    } else if (connectivity == 4) {
        neighbours = 4;
        for (int k = 0; k < 4; ++k) offsets[k][0] = kFour[k][0], offsets[k][1] = kFour[k][1];
    } else {
        std::printf("mode is error\n");
    }
    // Each pixel enters the queue at most once, because it is labelled before it is queued (the
    // seed by the caller), so width * height entries bound the queue.
    const int capacity = width * height;
    auto* qx = static_cast<int*>(MMemAlloc(memHandle, capacity * static_cast<int>(sizeof(int))));
    auto* qy = static_cast<int*>(MMemAlloc(memHandle, capacity * static_cast<int>(sizeof(int))));
    int count = initialCount;
    if (qx != nullptr && qy != nullptr) {
        int head = 0, tail = 0;
        qx[tail] = seedCol;
        qy[tail] = seedRow;
        ++tail;
        while (head < tail) {
            const int x = qx[head], y = qy[head];
            ++head;
            for (int k = 0; k < neighbours; ++k) {
                // offsets[k][0] shifts x (the column) and offsets[k][1] shifts y (the row).
                const int nx = x + offsets[k][0], ny = y + offsets[k][1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const int at = ny * width + nx;
                // Any non-zero pixel joins the component, while labeling seeds only at 255; a
                // pixel already carrying a label is never queued again.
                if (binary[at] == 0 || labelMap[at] != 0) continue;
                labelMap[at] = label;
                qx[tail] = nx;
                qy[tail] = ny;
                ++tail;
                ++count;
            }
        }
    }
    MMemFree(memHandle, qx);
    MMemFree(memHandle, qy);
    return count;
}

void labeling(void* memHandle, const unsigned char* binary, int width, int height, int connectivity,
              int& count, ConnectedDomain2* table, int tableSize) {
    count = 0;
    const int pixels = width * height;
    auto* labelMap =
        static_cast<int*>(MMemAlloc(memHandle, pixels * static_cast<int>(sizeof(int))));
    if (labelMap == nullptr) return;
    MMemSet(labelMap, 0, pixels * static_cast<int>(sizeof(int)));
    // A raster scan where each unlabelled 255 pixel starts a new label. The loop stops once count
    // reaches tableSize - 1, so table indices stay within 1..tableSize - 1.
    for (int at = 0; at < pixels && count < tableSize - 1; ++at) {
        if (binary[at] != 255 || labelMap[at] != 0) continue;
        const int label = count + 1;
        labelMap[at] = label;
        const int grown = RegionGrow(memHandle, at / width, at % width, binary, connectivity, width,
                                     height, labelMap, 1, label);
        ConnectedDomain2& entry = table[label];
        entry.count = grown;
        entry.filled = 0;
        // The buffer is sized from the grown pixel count so the second pass can write every pixel.
        // A failed allocation leaves points null, and that component's filled stays 0.
        entry.points = static_cast<int32_t*>(
            MMemAlloc(memHandle, 2 * grown * static_cast<int>(sizeof(int32_t))));
        count = label;
    }
    // This second pass lists each component's pixels in raster order rather than in the order they
    // were grown.
    for (int at = 0; at < pixels; ++at) {
        const int label = labelMap[at];
        if (label == 0 || label > count) continue;
        ConnectedDomain2& entry = table[label];
        if (entry.points == nullptr) continue;
        entry.points[2 * entry.filled] = at % width;
        entry.points[2 * entry.filled + 1] = at / width;
        ++entry.filled;
    }
    MMemFree(memHandle, labelMap);
}

int regionprops(const unsigned char* binary, int rows, int cols, cv::Point_<double>& centroid,
                double* measures) {
    // Any foreground on the outer ring is rejected first, which also lets the interior test below
    // read all four neighbours without bounds checks.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const bool onBorder = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
            if (onBorder && binary[r * cols + c] == 255) return 1;
        }
    double area = 0, sumRow = 0, sumCol = 0;
    int interior = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (binary[r * cols + c] != 255) continue;
            area += 1;
            sumRow += r;
            sumCol += c;
            // No foreground lies on the border, so every foreground pixel has four neighbours.
            if (binary[(r - 1) * cols + c] == 255 && binary[(r + 1) * cols + c] == 255 &&
                binary[r * cols + c - 1] == 255 && binary[r * cols + c + 1] == 255)
                ++interior;
        }
    if (area == 0) return 1;  // no foreground: nothing to measure
    const double meanRow = sumRow / area, meanCol = sumCol / area;
    double urr = 0, ucc = 0, urc = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (binary[r * cols + c] != 255) continue;
            urr += (r - meanRow) * (r - meanRow);
            ucc += (c - meanCol) * (c - meanCol);
            urc += (r - meanRow) * (c - meanCol);
        }
    urr /= area;
    ucc /= area;
    // The sign of urc does not affect the axes, since it enters only squared.
    urc = -urc / area;
    // This is the spread of the eigenvalues of the second-moment matrix; the axes are those of the
    // ellipse with the same moments, 4 * sqrt(eigenvalue) each. Example: three pixels in one row
    // give urr 0, ucc 2/3, urc 0 and common 2/3, so the major axis is 2.83 * sqrt(4/3) ≈ 3.27 and
    // the minor axis is 0.
    const double common = std::sqrt((urr - ucc) * (urr - ucc) + 4 * urc * urc);
    constexpr double kTwoRootTwo = 2.8284271247461903;
    centroid = cv::Point_<double>(meanCol, meanRow);
    measures[0] = kTwoRootTwo * std::sqrt(urr + ucc + common);
    measures[1] = kTwoRootTwo * std::sqrt(urr + ucc - common);
    measures[2] = area;
    // Boundary pixels are the foreground pixels with at least one background 4-neighbour.
    measures[3] = area - interior;
    return 0;
}
