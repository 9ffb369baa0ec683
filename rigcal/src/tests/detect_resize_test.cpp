// The area reduction of the scaled detection image, byte for byte against OpenCV's
// cv::resize(INTER_AREA) on a table of sizes and images, on every compiled target and with the
// plain loops.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <hwy/highway.h>

#include "detection/area_resize.h"

namespace {

struct SizeCase {
    const char* name;
    int srcWidth, srcHeight, dstWidth, dstHeight;
    bool large;  // left out under emulation
};

// Reductions that take the weighted tables, then sizes OpenCV sends elsewhere (resizeArea passes
// those to cvResize).
const SizeCase kSizes[] = {
    {"frame4000", 4000, 3000, 720, 540, true},
    {"frame1920", 1920, 1080, 720, 405, true},
    {"frame1280", 1280, 960, 720, 540, false},
    {"odd", 641, 479, 300, 227, false},
    {"oddSmall", 1001, 333, 97, 41, false},
    {"justAbove1", 101, 99, 100, 98, false},
    // 1001 / 1000: the covered part of the last pixel of the first cell is 0.00099999... of it,
    // under the threshold; 2000 / 1999 and 5001 / 2500 cross it in both directions along the row.
    {"threshold1001", 1001, 37, 1000, 36, false},
    {"threshold2000", 2000, 5, 1999, 4, false},
    {"threshold5001", 5001, 7, 2500, 3, false},
    {"onePixel", 37, 23, 1, 1, false},
    {"oneColumn", 640, 480, 1, 5, false},
    {"oneRow", 640, 480, 7, 1, false},
    {"wide", 4001, 3, 333, 2, false},
    {"veryWide", 20000, 2, 7, 1, false},
    {"tall", 3, 4001, 2, 333, false},
    {"narrowSource", 7, 9, 5, 4, false},
    {"integerAcrossOnly", 900, 90, 300, 40, false},
    {"integerDownOnly", 901, 90, 300, 45, false},
    // Not the tables: integer factors on both axes, an enlargement across, equal sizes.
    {"integerBoth", 1280, 960, 640, 480, false},
    {"integerThree", 900, 600, 300, 200, false},
    {"enlargedAcross", 100, 100, 150, 80, false},
    {"same", 33, 17, 33, 17, false},
};

enum class Fill { kRandom, kBlack, kWhite, kGradient };
const Fill kFills[] = {Fill::kRandom, Fill::kBlack, Fill::kWhite, Fill::kGradient};

const char* fillName(Fill fill) {
    switch (fill) {
        case Fill::kRandom:
            return "random";
        case Fill::kBlack:
            return "all 0";
        case Fill::kWhite:
            return "all 255";
        case Fill::kGradient:
            return "gradient";
    }
    return "?";
}

// The source in a buffer that ends where its last row ends, so that a read past the image is a
// read past the allocation; its rows lie 0 to 7 bytes further apart than its width.
cv::Mat sourceImage(const SizeCase& size, Fill fill, std::vector<uint8_t>& storage) {
    const int stride = size.srcWidth + size.srcWidth % 8;
    storage.assign(static_cast<size_t>(stride) * (size.srcHeight - 1) + size.srcWidth, 0);
    cv::Mat src(size.srcHeight, size.srcWidth, CV_8UC1, storage.data(), stride);
    std::mt19937 random(size.srcWidth * 31 + size.srcHeight);
    for (int y = 0; y < src.rows; ++y) {
        uint8_t* row = src.ptr<uint8_t>(y);
        for (int x = 0; x < src.cols; ++x) {
            switch (fill) {
                case Fill::kRandom:
                    row[x] = static_cast<uint8_t>(random());
                    break;
                case Fill::kBlack:
                    row[x] = 0;
                    break;
                case Fill::kWhite:
                    row[x] = 255;
                    break;
                case Fill::kGradient:
                    row[x] = static_cast<uint8_t>((255 * x / std::max(1, src.cols - 1) + y) / 2);
                    break;
            }
        }
    }
    return src;
}

cv::Mat openCvArea(const cv::Mat& src, const SizeCase& size) {
    cv::Mat out;
    cv::resize(src, out, cv::Size(size.dstWidth, size.dstHeight), 0, 0, cv::INTER_AREA);
    return out;
}

bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.rows; ++y)
        if (std::memcmp(a.ptr(y), b.ptr(y), a.cols) != 0) return false;
    return true;
}

// A destination with guard bytes after each row, which no version may touch.
constexpr int kGuard = 5;
constexpr uint8_t kGuardByte = 0xA5;

struct GuardedDestination {
    cv::Mat storage, image;
    explicit GuardedDestination(const SizeCase& size)
        : storage(size.dstHeight, size.dstWidth + kGuard, CV_8UC1, cv::Scalar(kGuardByte)),
          image(storage(cv::Rect(0, 0, size.dstWidth, size.dstHeight))) {}
    bool guardsIntact() const {
        for (int y = 0; y < storage.rows; ++y)
            for (int x = image.cols; x < storage.cols; ++x)
                if (storage.at<uint8_t>(y, x) != kGuardByte) return false;
        return true;
    }
};

std::vector<const SizeCase*> casesHere() {
    std::vector<const SizeCase*> cases;
    for (const SizeCase& size : kSizes) {
#if RIGCAL_EMULATED_TESTS
        if (size.large) continue;
#endif
        cases.push_back(&size);
    }
    return cases;
}

TEST(AreaResize, TablesApplyExactlyWhereOpenCvSumsWeightedTables) {
    struct Case {
        int sw, sh, dw, dh;
        bool applies;
    };
    const Case cases[] = {
        {4000, 3000, 720, 540, true}, {1280, 960, 720, 540, true},  {900, 90, 300, 40, true},
        {901, 90, 300, 45, true},     {1280, 960, 640, 480, false}, {900, 600, 300, 200, false},
        {100, 100, 150, 80, false},   {100, 100, 80, 150, false},   {33, 17, 33, 17, false},
        {33, 17, 33, 16, true},       {3, 3, 1, 1, false},          {1000, 1000, 3, 7, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rigcal::areaTablesApply(c.sw, c.sh, c.dw, c.dh), c.applies)
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
}

// Each column lists consecutive source pixels from its first one, and the words of the word
// columns lie inside the source row: with the 8 bytes more that a 16-byte load of a column pair
// reads where neighbouring columns start at most 8 pixels apart. The table has sizes of both.
TEST(AreaResize, ColumnWordsStayInsideTheSourceRow) {
    int paired = 0, copied = 0;
    for (const SizeCase& size : kSizes) {
        if (!rigcal::areaTablesApply(size.srcWidth, size.srcHeight, size.dstWidth, size.dstHeight))
            continue;
        SCOPED_TRACE(size.name);
        const rigcal::AreaTables t =
            rigcal::areaTables(size.srcWidth, size.srcHeight, size.dstWidth, size.dstHeight);
        ASSERT_EQ(t.slots % 4, 0);
        ASSERT_EQ(t.slotWeight.size(), static_cast<size_t>(t.slots) * t.columns);
        const bool pairs = !t.pairControl.empty();
        (pairs ? paired : copied) += 1;
        const int reach = (t.slots + 7) / 8 * 8 + (pairs ? 8 : 0);
        for (int d = 0; d < t.columns; ++d) {
            for (int e = t.x.first[d]; e < t.x.first[d + 1]; ++e)
                EXPECT_EQ(t.x.source[e], t.firstSource[d] + e - t.x.first[d]);
            if (d < t.wordColumns) {
                EXPECT_LE(t.firstSource[d] + reach, size.srcWidth);
            }
            if (pairs && d + 1 < t.wordColumns) {
                EXPECT_LE(t.firstSource[d + 1] - t.firstSource[d], 8);
            }
        }
    }
    EXPECT_GT(paired, 0);
    EXPECT_GT(copied, 0);
}

// resizeArea, as the detection calls it (on the team this machine gives), and on a team of three
// whatever the machine has, so that the bands of rows are split even on one core: against OpenCV
// on every size and image. Several destination heights leave a remainder when split in three.
TEST(AreaResize, MatchesOpenCvByteForByte) {
    for (const SizeCase* size : casesHere()) {
        for (Fill fill : kFills) {
            std::vector<uint8_t> storage;
            cv::Mat src = sourceImage(*size, fill, storage);
            const cv::Mat expected = openCvArea(src, *size);
            for (const int team : {0, 3}) {
                SCOPED_TRACE(testing::Message()
                             << size->name << ", " << fillName(fill) << ", "
                             << (team == 0 ? "the machine's team" : "team of 3"));
                GuardedDestination dst(*size);
                IplImage in = cvIplImage(src), out = cvIplImage(dst.image);
                if (team == 0) {
                    rigcal::resizeArea(&in, &out);
                } else {
                    rigcal::resizeAreaOnTeam(&in, &out, team);
                }
                EXPECT_TRUE(sameBytes(dst.image, expected));
                EXPECT_TRUE(dst.guardsIntact());
            }
        }
    }
}

// Three channels and a region of interest are OpenCV's own resize, region and all.
TEST(AreaResize, OtherFormatsAndRegionsAreOpenCvs) {
    cv::Mat colour(97, 131, CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat expected, ours(29, 37, CV_8UC3, cv::Scalar::all(0));
    cv::resize(colour, expected, ours.size(), 0, 0, cv::INTER_AREA);
    IplImage in = cvIplImage(colour), out = cvIplImage(ours);
    rigcal::resizeArea(&in, &out);
    EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0);

    cv::Mat grey(97, 131, CV_8UC1), small(17, 23, CV_8UC1, cv::Scalar(0));
    cv::randu(grey, 0, 256);
    const cv::Rect region(10, 7, 80, 60);
    cv::resize(grey(region), expected, small.size(), 0, 0, cv::INTER_AREA);
    IplImage whole = cvIplImage(grey), scaled = cvIplImage(small);
    cvSetImageROI(&whole, cvRect(region.x, region.y, region.width, region.height));
    rigcal::resizeArea(&whole, &scaled);
    cvResetImageROI(&whole);  // frees the region
    EXPECT_EQ(cv::norm(small, expected, cv::NORM_INF), 0.0);
}

// Each vector target the machine runs, and the plain loops, against OpenCV, whole and in bands
// of destination rows that each start afresh.
TEST(AreaResize, EveryTargetAndThePlainLoopsMatchOpenCv) {
    // Without run-time dispatch (32-bit ARM) Highway lists no targets, yet the reduction runs
    // the one it was compiled for.
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    if (targets.empty()) targets.push_back(HWY_STATIC_TARGET);
    for (const SizeCase* size : casesHere()) {
        if (!rigcal::areaTablesApply(size->srcWidth, size->srcHeight, size->dstWidth,
                                     size->dstHeight))
            continue;
        const rigcal::AreaTables tables =
            rigcal::areaTables(size->srcWidth, size->srcHeight, size->dstWidth, size->dstHeight);
        for (Fill fill : {Fill::kRandom, Fill::kGradient}) {
            std::vector<uint8_t> storage;
            cv::Mat src = sourceImage(*size, fill, storage);
            const cv::Mat expected = openCvArea(src, *size);
            auto run = [&](const std::string& what, bool plain, int band) {
                SCOPED_TRACE(testing::Message() << size->name << ", " << fillName(fill) << ", "
                                                << what << ", bands of " << band);
                GuardedDestination dst(*size);
                for (int from = 0; from < size->dstHeight; from += band) {
                    const int to = std::min(from + band, size->dstHeight);
                    (plain ? rigcal::resizeAreaRowsPlain : rigcal::resizeAreaRows)(
                        tables, src.data, src.step, dst.image.data, dst.image.step, from, to);
                }
                EXPECT_TRUE(sameBytes(dst.image, expected));
                EXPECT_TRUE(dst.guardsIntact());
            };
            for (int64_t target : targets) {
                hwy::SetSupportedTargetsForTest(target);
                run(hwy::TargetName(target), false, size->dstHeight);
                run(hwy::TargetName(target), false, 3);
            }
            hwy::SetSupportedTargetsForTest(0);
            run("plain loops", true, size->dstHeight);
            run("plain loops", true, 3);
        }
    }
}

}  // namespace
