// Otsu thresholds against OpenCV's, connected components against OpenCV's as pixel sets, the
// component table bound, and the region measures.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "detection/binary_analysis.h"
#include "mmem.h"

namespace {

// Frees the point arrays labeling made.
void freePoints(ConnectedDomain2* table, int count) {
    // Entry 0 of the table is skipped because labels start at 1, and each of entries 1..count
    // holds a points array that must go back through MMemFree.
    for (int l = 1; l <= count; ++l) MMemFree(nullptr, table[l].points);
}

// Each pixel is light with probability lightShare and dark otherwise, plus Gaussian noise, clamped
// to 0..255 by saturate_cast. The fixed seed makes every image repeatable.
cv::Mat bimodal(int rows, int cols, int dark, int light, double lightShare, double spread,
                unsigned seed) {
    cv::Mat m(rows, cols, CV_8UC1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, spread);
    // The linear index is valid only because a freshly allocated Mat is continuous.
    for (int i = 0; i < rows * cols; ++i)
        m.data[i] =
            cv::saturate_cast<uchar>((unit(random) < lightShare ? light : dark) + noise(random));
    return m;
}

TEST(Otsu, AgreesWithOpenCvWithinOneLevel) {
    struct Case {
        int dark, light;
        double share, spread;
    };
    const Case cases[] = {{40, 200, 0.3, 12},
                          {90, 130, 0.5, 8},
                          {10, 250, 0.8, 30},
                          {100, 160, 0.1, 20},
                          {0, 255, 0.5, 0}};
    // Incrementing the seed gives each case its own image.
    unsigned seed = 1;
    for (const Case& c : cases) {
        const cv::Mat image = bimodal(60, 80, c.dark, c.light, c.share, c.spread, seed++);
        // A sub-region at an offset, read through the image's row stride.
        const cv::Rect region(7, 5, 53, 41);
        cv::Mat expectedBinary;
        // With THRESH_OTSU, cv::threshold ignores the given 0 and returns the threshold it picked,
        // computed from the region's pixels only.
        const double expected = cv::threshold(image(region), expectedBinary, 0, 255,
                                              cv::THRESH_BINARY | cv::THRESH_OTSU);
        // cvIplImage gives a header over the Mat's own pixels, so the region is read through its
        // row stride.
        IplImage ipl = cvIplImage(image);
        // The arguments run x, y, then height before width.
        const int t = getThreshVal(&ipl, region.x, region.y, region.height, region.width);
        EXPECT_NEAR(t, expected, 1.0) << c.dark << "/" << c.light;
        std::vector<unsigned char> out(region.area());
        // The output is packed at the region's width, not the image's. With delta 0, only pixels
        // strictly above t take the maximum, as the loop below checks.
        adaptiveThresholdOtsu(&ipl, out.data(), region.x, region.y, region.height, region.width,
                              255, 0.0);
        for (int i = 0; i < region.height; ++i)
            for (int j = 0; j < region.width; ++j)
                ASSERT_EQ(out[i * region.width + j],
                          image.at<uchar>(region.y + i, region.x + j) > t ? 255 : 0);
    }
}

TEST(Otsu, SingleGreyValueAndDelta) {
    cv::Mat flat(4, 4, CV_8UC1, cv::Scalar(17));
    flat.at<uchar>(0, 0) = 0;  // one dark pixel: still a threshold of its own
    IplImage ipl = cvIplImage(flat);
    // The 3 x 3 region at (1, 1) leaves out the dark pixel and holds only 17s; such a flat region
    // yields a threshold of 0.
    EXPECT_EQ(getThreshVal(&ipl, 1, 1, 3, 3), 0);
    std::vector<unsigned char> out(16);
    // Over the whole image, the single 0 separates from the fifteen 17s: the threshold falls below
    // 17, so those pixels take the maximum 200.
    adaptiveThresholdOtsu(&ipl, out.data(), 0, 0, 4, 4, 200, 0.0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 200);
    // delta 0.3 rounds up to 1: pixels equal to the threshold become the maximum as well.
    cv::Mat two(1, 4, CV_8UC1);
    two.at<uchar>(0) = two.at<uchar>(1) = 50;
    two.at<uchar>(2) = two.at<uchar>(3) = 150;
    IplImage ipl2 = cvIplImage(two);
    // With two 50s and two 150s, the threshold lands on the lower value, 50.
    const int t = getThreshVal(&ipl2, 0, 0, 1, 4);
    EXPECT_EQ(t, 50);
    adaptiveThresholdOtsu(&ipl2, out.data(), 0, 0, 1, 4, 255, 0.0);
    // The 50s equal the threshold rather than exceed it, so with delta 0 they stay 0.
    EXPECT_EQ(out[0], 0);
    adaptiveThresholdOtsu(&ipl2, out.data(), 0, 0, 1, 4, 255, 0.3);
    EXPECT_EQ(out[0], 255);
}

// The components as sets of pixels, compared with OpenCV's labelling.
std::set<std::set<int>> componentSets(const ConnectedDomain2* table, int count, int width) {
    std::set<std::set<int>> sets;
    for (int l = 1; l <= count; ++l) {
        std::set<int> pixels;
        // Points are stored as (x, y) pairs. The key y * width + x matches OpenCV's row-major
        // pixel index, so both sides name pixels alike.
        for (int k = 0; k < table[l].filled; ++k)
            pixels.insert(table[l].points[2 * k + 1] * width + table[l].points[2 * k]);
        sets.insert(pixels);
    }
    return sets;
}

std::set<std::set<int>> openCvSets(const cv::Mat& binary, int connectivity) {
    cv::Mat labels;
    // The returned count includes the background label 0.
    const int n = cv::connectedComponents(binary, labels, connectivity, CV_32S);
    std::vector<std::set<int>> byLabel(n);
    for (int i = 0; i < binary.rows * binary.cols; ++i)
        if (labels.at<int>(i) > 0) byLabel[labels.at<int>(i)].insert(i);
    // Dropping label 0 removes the background. As a set of sets, the comparison ignores label
    // numbers and their order.
    return std::set<std::set<int>>(byLabel.begin() + 1, byLabel.end());
}

TEST(Labeling, ComponentsMatchOpenCvAsPixelSets) {
    for (int connectivity : {4, 8}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            cv::Mat noise = bimodal(23, 31, 0, 255, 0.45, 0, seed);
            // A 23 x 31 image has 713 pixels, so there are at most 713 components, and 1000
            // entries never fill.
            std::vector<ConnectedDomain2> table(1000);
            int count = 0;
            labeling(nullptr, noise.data, noise.cols, noise.rows, connectivity, count, table.data(),
                     1000);
            // For every component, filled must equal count.
            for (int l = 1; l <= count; ++l) EXPECT_EQ(table[l].filled, table[l].count);
            EXPECT_EQ(componentSets(table.data(), count, noise.cols),
                      openCvSets(noise, connectivity))
                << "connectivity " << connectivity;
            freePoints(table.data(), count);
        }
    }
}

TEST(Labeling, DiagonalPixelsAndRasterOrder) {
    const unsigned char diagonal[9] = {255, 0, 0, 0, 255, 0, 0, 0, 0};
    ConnectedDomain2 table[4] = {};
    int count = 0;
    labeling(nullptr, diagonal, 3, 3, 8, count, table, 4);
    // Under 8-connectivity, the diagonal pixels (0, 0) and (1, 1) form one component.
    EXPECT_EQ(count, 1);
    freePoints(table, count);
    // count is reused as output and is overwritten.
    labeling(nullptr, diagonal, 3, 3, 4, count, table, 4);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[1].points[0], 0);
    EXPECT_EQ(table[2].points[0], 1);
    EXPECT_EQ(table[2].points[1], 1);
    freePoints(table, count);
    // A U shape: its first pixel in raster order names it, and its points come in raster order.
    const unsigned char shape[12] = {255, 0,   255, 0,    //
                                     255, 0,   255, 255,  //
                                     255, 255, 255, 0};
    labeling(nullptr, shape, 4, 3, 4, count, table, 4);
    ASSERT_EQ(count, 1);
    // The U holds 2 + 3 + 3 light pixels, all joined through 4-neighbours, including the lone (3,
    // 1) beside (2, 1).
    ASSERT_EQ(table[1].count, 8);
    EXPECT_EQ(table[1].points[2], 2);   // second pixel: (2, 0)
    EXPECT_EQ(table[1].points[14], 2);  // last pixel: (2, 2)
    freePoints(table, count);
}

// More components than the table holds: labelling stops at the table's last entry.
TEST(Labeling, StopsAtTheEndOfTheTable) {
    cv::Mat dots(60, 60, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < 60; y += 2)
        for (int x = 0; x < 60; x += 2) dots.at<uchar>(y, x) = 255;  // 900 single pixels
    std::vector<ConnectedDomain2> table(100);
    int count = 0;
    labeling(nullptr, dots.data, 60, 60, 8, count, table.data(), 100);
    // Entry 0 is unused, so a 100-entry table holds 99 components.
    EXPECT_EQ(count, 99);
    // table[99] holds dot 98 in raster order. With 30 dots per row, that is row 3, column 8,
    // giving x = 16, which equals 2 * 98 % 60.
    EXPECT_EQ(table[99].points[0], 2 * 98 % 60);
    freePoints(table.data(), count);
}

TEST(Labeling, UnknownConnectivityGrowsNothing) {
    const unsigned char block[4] = {255, 255, 255, 255};
    ConnectedDomain2 table[8] = {};
    int count = 0;
    testing::internal::CaptureStdout();
    // Connectivity 6 is neither 4 nor 8. A message goes to stdout, and each of the 4 pixels
    // becomes a component on its own.
    labeling(nullptr, block, 2, 2, 6, count, table, 8);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("mode is error"), std::string::npos);
    EXPECT_EQ(count, 4);
    freePoints(table, count);
}

TEST(RegionProps, SquareDiscAndBorder) {
    std::vector<unsigned char> square(7 * 7, 0);
    for (int r = 2; r <= 4; ++r)
        for (int c = 2; c <= 4; ++c) square[r * 7 + c] = 255;
    cv::Point_<double> centroid;
    double m[4];
    // A 3 x 3 block at rows and columns 2..4 has centroid (3, 3) and 9 pixels. For a square, m[0]
    // and m[1] come out equal.
    ASSERT_EQ(regionprops(square.data(), 7, 7, centroid, m), 0);
    EXPECT_EQ(centroid, cv::Point_<double>(3, 3));
    EXPECT_EQ(m[2], 9);
    EXPECT_EQ(m[3], 8);
    EXPECT_DOUBLE_EQ(m[0], m[1]);

    // An upright ellipse: the major axis runs along the rows.
    cv::Mat ellipse(41, 41, CV_8UC1, cv::Scalar(0));
    // cv::Size gives the half-axes: 6 across the columns and 15 down the rows.
    cv::ellipse(ellipse, cv::Point(20, 20), cv::Size(6, 15), 0, 0, 360, cv::Scalar(255),
                cv::FILLED);
    ASSERT_EQ(regionprops(ellipse.data, 41, 41, centroid, m), 0);
    // The ratio m[0] / m[1] follows the axes, 15 / 6, within 0.15.
    EXPECT_NEAR(m[0] / m[1], 15.0 / 6.0, 0.15);
    EXPECT_EQ(m[2], cv::countNonZero(ellipse));

    square[0] = 255;
    // The -1 sentinel shows whether regionprops writes m when it returns 1.
    m[0] = -1;
    // Setting pixel (0, 0) puts foreground on the image's edge, and regionprops then returns 1.
    EXPECT_EQ(regionprops(square.data(), 7, 7, centroid, m), 1);
    EXPECT_EQ(m[0], -1);
}

}  // namespace
