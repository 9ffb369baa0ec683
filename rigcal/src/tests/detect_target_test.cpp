// Detection of rendered four-board targets against their true corners: canonical board order
// and orientation, grid sizes, corner accuracy on one and on eight threads, the circular marker,
// and the failure results.
#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/core/core_c.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "detection/detection_driver.h"
#include "record.h"
#include "target_render.h"

namespace {

using rigcal_render::Camera;
using rigcal_render::Scene;
using rigcal_render::TargetLayout;

constexpr int kNotFound = static_cast<int>(0xB0000001u);
constexpr int kBoardTooSmall = static_cast<int>(0xB0000002u);
constexpr int kMarkerFailed = static_cast<int>(0xB0000005u);
constexpr int kCols = 9, kRows = 7;
constexpr double kCornerRmsLimit = 0.15;
#if RIGCAL_EMULATED_TESTS
// Under emulation the renders are smaller, the first still above the 720-pixel detection cap.
constexpr int kWidth = 960, kHeight = 720, kLargeWidth = 1600, kLargeHeight = 1200;
#else
constexpr int kWidth = 1280, kHeight = 960, kLargeWidth = 4000, kLargeHeight = 3000;
#endif

struct Record {
    _tagParameters* r = nullptr;
    Record(int cols, int rows, int boards) {
        _allConfigureParameters config{};
        config.passNum = 1;
        config.cornerCols = cols;
        config.cornerRows = rows;
        config.boardNum = boards;
        config.squareSize = 1.0;
        LMTC_TriLocateMemory(config, &r);
    }
    ~Record() { LMTC_TriReleaseMemory(r); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

Camera cameraFor(int width, int height) {
    const double f = 0.9 * width;
    return Camera{f,
                  f * 1.002,
                  width / 2.0 - 0.5 + 0.013 * width,
                  height / 2.0 - 0.5 - 0.011 * height,
                  -0.12,
                  0.05,
                  -0.01,
                  width,
                  height};
}

struct Render {
    Camera camera;
    Scene scene;
    cv::Mat image;
    rigcal_render::Truth truth;
};

Render makeRender(int width, int height, const TargetLayout& layout, bool markers = false,
                  unsigned seed = 7) {
    Render r;
    r.camera = cameraFor(width, height);
    r.scene = rigcal_render::fourBoardTarget(r.camera, layout);
    r.scene.markers = markers;
    rigcal_render::Options options;
    options.seed = seed;
    r.image = rigcal_render::render(r.camera, r.scene, options);
    r.truth = rigcal_render::groundTruth(r.camera, r.scene);
    return r;
}

// The plain render of one size, made once per test program.
const Render& sharedRender(int width, int height) {
    static std::map<std::pair<int, int>, Render> renders;
    auto key = std::make_pair(width, height);
    auto found = renders.find(key);
    if (found == renders.end())
        found = renders.emplace(key, makeRender(width, height, TargetLayout())).first;
    return found->second;
}

// Detection into `slot` with the slot's size cap (720 for slots 0 and 1, 960 for slot 2).
int detect(const cv::Mat& image, _tagParameters* record, int slot) {
    const double cap = slot == 2 ? 960.0 : 720.0;
    double scale = 1.0;
    if (image.cols > cap || image.rows > cap) scale = std::min(cap / image.cols, cap / image.rows);
    IplImage ipl = cvIplImage(image);
    return chessboardInitialization(&ipl, record, scale, slot);
}

// Root mean square distance between the slot's stored corners and the true ones, board by board
// in the order top-left, bottom-left, top-right, bottom-right (the render's order).
double cornerRms(_tagParameters* record, int slot, const rigcal_render::Truth& truth) {
    rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    double sum = 0;
    int count = 0, offset = 0;
    for (size_t b = 0; b < truth.corners.size(); ++b) {
        const int cols = fields.gridSizes[2 * b], rows = fields.gridSizes[2 * b + 1];
        EXPECT_EQ(cols, kCols) << "board " << b;
        EXPECT_EQ(rows, kRows) << "board " << b;
        if (cols != kCols || rows != kRows) return INFINITY;
        for (int k = 0; k < cols * rows; ++k) {
            const cv::Point2d d = fields.corners[offset + k] - truth.corners[b][k];
            sum += d.dot(d);
            ++count;
        }
        offset += cols * rows + (record->markerFlag ? (cols - 1) * (rows - 1) : 0);
    }
    return std::sqrt(sum / count);
}

// One detection on the given number of OpenMP threads (board recovery merges in thread order,
// so eight threads may keep other boards than one; the result must be as good).
int detectOnThreads(const cv::Mat& image, _tagParameters* record, int slot, int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    const int result = detect(image, record, slot);
    omp_set_num_threads(saved);
    return result;
}

struct AccuracyCase {
    int width, height;
};

class RenderedTarget : public testing::TestWithParam<AccuracyCase> {};

// Each size is rendered once and detected on one thread into slot 0 and on eight threads into
// slot 2 (whose size cap differs for the large image).
TEST_P(RenderedTarget, FindsFourBoardsInCanonicalOrderWithAccurateCorners) {
    const Render& render = sharedRender(GetParam().width, GetParam().height);
    for (const auto& [slot, threads] : {std::make_pair(0, 1), std::make_pair(2, 8)}) {
        SCOPED_TRACE("slot " + std::to_string(slot) + ", threads " + std::to_string(threads));
        Record record(kCols, kRows, 4);
        ASSERT_EQ(detectOnThreads(render.image, record.r, slot, threads), 0);
        EXPECT_EQ(rigcal::slotFields(record.r, slot).detected, 4);
        EXPECT_EQ(record.r->markerFlag, 0);
        const double rms = cornerRms(record.r, slot, render.truth);
        EXPECT_LE(rms, kCornerRmsLimit);
        RecordProperty("corner_rms_px_slot" + std::to_string(slot), std::to_string(rms));
        // Without the marker nothing follows the corners of the four boards.
        EXPECT_EQ(rigcal::slotFields(record.r, slot).corners[4 * kCols * kRows], cv::Point2d(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderedTarget,
                         testing::Values(AccuracyCase{kWidth, kHeight},
                                         AccuracyCase{kLargeWidth, kLargeHeight}),
                         [](const testing::TestParamInfo<AccuracyCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Largest distance between the stored square centres of every board and the true ones.
double worstCentreError(_tagParameters* record, int slot, const rigcal_render::Truth& truth) {
    rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    double worst = 0;
    int offset = 0;
    for (size_t b = 0; b < truth.corners.size(); ++b) {
        offset += kCols * kRows;
        for (size_t k = 0; k < truth.centres[b].size(); ++k)
            worst = std::max(worst, cv::norm(fields.corners[offset + k] - truth.centres[b][k]));
        offset += (kCols - 1) * (kRows - 1);
    }
    return worst;
}

TEST(MarkerTarget, SlotZeroSetsTheFlagAndEverySlotStoresSquareCentres) {
    const Render render = makeRender(kWidth, kHeight, TargetLayout(), true);
    Record record(kCols, kRows, 4);
    ASSERT_EQ(detect(render.image, record.r, 0), 0);
    EXPECT_EQ(record.r->markerFlag, 1);
    EXPECT_LE(cornerRms(record.r, 0, render.truth), kCornerRmsLimit);
    EXPECT_LT(worstCentreError(record.r, 0, render.truth), 0.5);
    // A later detection into another slot takes the marker path too.
    ASSERT_EQ(detect(render.image, record.r, 1), 0);
    EXPECT_LE(cornerRms(record.r, 1, render.truth), kCornerRmsLimit);
    EXPECT_LT(worstCentreError(record.r, 1, render.truth), 0.5);
}

TEST(MarkerTarget, MissingCircleFailsTheMarkerPathButKeepsTheOtherCentres) {
    Render render;
    render.camera = cameraFor(kWidth, kHeight);
    render.scene = rigcal_render::fourBoardTarget(render.camera, TargetLayout());
    render.scene.markers = true;
    render.scene.missingMarkers.emplace_back(2, 3, 4);  // top-right board, square (3, 4)
    render.image = rigcal_render::render(render.camera, render.scene, rigcal_render::Options());
    render.truth = rigcal_render::groundTruth(render.camera, render.scene);
    Record record(kCols, kRows, 4);
    EXPECT_EQ(detect(render.image, record.r, 0), kMarkerFailed);
    EXPECT_EQ(record.r->markerFlag, 1);
    EXPECT_EQ(record.r->detected0, 4);
    const int board2Centres = 2 * (kCols * kRows + (kCols - 1) * (kRows - 1)) + kCols * kRows;
    EXPECT_EQ(record.r->corners0[board2Centres + 3 * (kCols - 1) + 4], cv::Point2d(0, 0));
    EXPECT_LT(cv::norm(record.r->corners0[board2Centres] - render.truth.centres[2][0]), 0.5);
    EXPECT_LE(cornerRms(record.r, 0, render.truth), kCornerRmsLimit);
}

TEST(MarkerTarget, MarkerPathWithOtherThanFourBoardsStaysInBoundsAndFails) {
    Render render;
    render.camera = cameraFor(kWidth, kHeight);
    render.scene = rigcal_render::fourBoardTarget(render.camera, TargetLayout());
    render.scene.markers = true;
    render.scene.boards = {render.scene.boards[0], render.scene.boards[2]};  // the top row
    render.image = rigcal_render::render(render.camera, render.scene, rigcal_render::Options());
    render.truth = rigcal_render::groundTruth(render.camera, render.scene);
    Record record(kCols, kRows, 2);
    record.r->markerFlag = 1;
    EXPECT_EQ(detect(render.image, record.r, 1), kMarkerFailed);
    EXPECT_EQ(record.r->detected1, 2);
    EXPECT_LT(cv::norm(record.r->corners1[0] - render.truth.corners[0][0]), 0.5);
}

TEST(DetectionFailure, UniformImageFindsNothingAndKeepsTheSlot) {
    Record record(kCols, kRows, 4);
    // As left by an earlier detection.
    record.r->detected0 = 4;
    record.r->corners0[0] = cv::Point2d(12.5, 7.25);
    const cv::Mat uniform(kHeight, kWidth, CV_8UC1, cv::Scalar(128));
    EXPECT_EQ(detect(uniform, record.r, 0), kNotFound);
    EXPECT_EQ(record.r->detected0, 4);
    EXPECT_EQ(record.r->corners0[0], cv::Point2d(12.5, 7.25));
}

TEST(DetectionFailure, ThreeBoardsWhenFourAreExpected) {
    Render render;
    render.camera = cameraFor(kWidth, kHeight);
    render.scene = rigcal_render::fourBoardTarget(render.camera, TargetLayout());
    render.scene.boards.pop_back();
    render.image = rigcal_render::render(render.camera, render.scene, rigcal_render::Options());
    Record record(kCols, kRows, 4);
    EXPECT_EQ(detect(render.image, record.r, 0), kNotFound);
    EXPECT_EQ(record.r->detected0, 0);
}

// Boards with more corners than the configured grid would overrun the record's corner arrays:
// refused before anything is copied. The configured 7 x 8 holds fewer corners than the found
// 9 x 7 although its rows are more.
TEST(DetectionFailure, BoardsLargerThanTheConfiguredGridAreRefused) {
    const Render& render = sharedRender(kWidth, kHeight);
    Record record(7, 8, 4);
    EXPECT_EQ(detect(render.image, record.r, 0), kBoardTooSmall);
    EXPECT_EQ(record.r->detected0, 0);
    EXPECT_EQ(record.r->gridSizes0[0], 0);
    EXPECT_EQ(record.r->corners0[0], cv::Point2d(0, 0));
}

// A target rolled by 45 degrees gives degenerate marker rectangles; whatever the result, no
// access leaves its buffer (checked by the sanitizer build).
TEST(DetectionFailure, TargetRolledBy45DegreesRunsInBounds) {
    TargetLayout layout;
    layout.rollDegrees = 45;
    layout.fill = 0.7;
    const Render render = makeRender(kWidth, kHeight, layout, true);
    Record record(kCols, kRows, 4);
    const int first = detect(render.image, record.r, 0);
    EXPECT_TRUE(first == 0 || first == kNotFound || first == kBoardTooSmall ||
                first == kMarkerFailed)
        << std::hex << first;
    record.r->markerFlag = 1;
    const int second = detect(render.image, record.r, 1);
    EXPECT_TRUE(second == 0 || second == kNotFound || second == kBoardTooSmall ||
                second == kMarkerFailed)
        << std::hex << second;
}

TEST(VerificationDetection, RefinesCornersIntoTheSlot) {
    const Render& render = sharedRender(kWidth, kHeight);
    Record record(kCols, kRows, 4);
    IplImage ipl = cvIplImage(render.image);
    ASSERT_EQ(chessboardInitializationForVer(&ipl, record.r, 720.0 / kWidth, 2), 0);
    EXPECT_EQ(record.r->detected2, 4);
    EXPECT_LE(cornerRms(record.r, 2, render.truth), kCornerRmsLimit);
}

// The corners of rendered targets exactly as a known-good build stored them, one thread, slot
// 0: every sum of the detection has a fixed order, so a faster implementation must keep every
// bit. The scenes cover both image sizes, a marker target (square centres included) and a
// target that reaches within 10 pixels of the image border. RIGCAL_RECORD_CORNERS=<file>
// writes the file from the build under test instead of comparing.
struct GoldenScene {
    const char* name;
    int width, height;
    bool markers;
    double fill;
};

const GoldenScene kGoldenScenes[] = {
    {"plain_1280x960", 1280, 960, false, 0.85},
    {"plain_4000x3000", 4000, 3000, false, 0.85},
    {"marker_1280x960", 1280, 960, true, 0.85},
    {"border_1280x960", 1280, 960, false, 1.01},
};

double nearestBorderDistance(const rigcal_render::Truth& truth, int width, int height) {
    double nearest = INFINITY;
    for (const auto& board : truth.corners)
        for (const cv::Point2d& p : board)
            nearest = std::min({nearest, p.x, p.y, width - 1 - p.x, height - 1 - p.y});
    return nearest;
}

std::string detectedCorners(const GoldenScene& scene, int threads) {
    TargetLayout layout;
    layout.fill = scene.fill;
    // The plain renders are shared with the accuracy tests.
    const bool plain = !scene.markers && scene.fill == TargetLayout().fill;
    const Render render = plain ? sharedRender(scene.width, scene.height)
                                : makeRender(scene.width, scene.height, layout, scene.markers);
    if (scene.fill > 0.9) {
        EXPECT_LT(nearestBorderDistance(render.truth, scene.width, scene.height), 10.0);
    }
    Record record(kCols, kRows, 4);
    const int result = detectOnThreads(render.image, record.r, 0, threads);
    EXPECT_EQ(result, 0) << scene.name;
    EXPECT_EQ(record.r->markerFlag, scene.markers ? 1 : 0) << scene.name;
    EXPECT_LE(cornerRms(record.r, 0, render.truth), kCornerRmsLimit) << scene.name;
    const int count = 4 * (kCols * kRows + (scene.markers ? (kCols - 1) * (kRows - 1) : 0));
    std::ostringstream out;
    out << "scene " << scene.name << " result " << result << "\n";
    char line[96];
    for (int k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "%a %a\n", record.r->corners0[k].x,
                      record.r->corners0[k].y);
        out << line;
    }
    return out.str();
}

// The recorded file as one block of lines per scene, keyed by its "scene ..." line.
std::map<std::string, std::string> recordedScenes(std::istream& in) {
    std::map<std::string, std::string> scenes;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("scene ", 0) == 0) name = line.substr(6, line.find(' ', 6) - 6);
        scenes[name] += line + "\n";
    }
    return scenes;
}

// On 1, 2, 4 and 8 OpenMP threads: teams of every size (the detection keeps them within the
// cores the test may use) and one or two template sets' filter contexts at once.
class GoldenCorners : public testing::TestWithParam<int> {};

TEST_P(GoldenCorners, RenderedTargetsKeepEveryBitOfTheirCorners) {
    std::ifstream file(RIGCAL_TEST_DATA_DIR "/detected_corners.txt");
    const std::map<std::string, std::string> recorded = recordedScenes(file);
    const char* recordTo = std::getenv("RIGCAL_RECORD_CORNERS");
    ASSERT_TRUE(recordTo != nullptr || recorded.size() == std::size(kGoldenScenes))
        << "no recorded corners";
    std::string detectedAll;
    for (const GoldenScene& scene : kGoldenScenes) {
#if RIGCAL_EMULATED_TESTS
        if (scene.width > 1280) continue;  // too slow under emulation
#endif
        const std::string detected = detectedCorners(scene, GetParam());
        detectedAll += detected;
        if (recordTo != nullptr) continue;
        // Line by line, so that a difference names its corner.
        std::istringstream want(recorded.at(scene.name)), got(detected);
        std::string wantLine, gotLine;
        int line = 0, differences = 0;
        while (std::getline(want, wantLine)) {
            ++line;
            ASSERT_TRUE(std::getline(got, gotLine)) << scene.name << ": missing from line " << line;
            if (gotLine != wantLine && ++differences <= 5)
                ADD_FAILURE() << scene.name << ", line " << line << ": " << gotLine
                              << " instead of " << wantLine;
        }
        EXPECT_FALSE(std::getline(got, gotLine)) << scene.name << ": more corners than recorded";
        EXPECT_EQ(differences, 0) << scene.name;
    }
    if (recordTo != nullptr) {
        std::ofstream(recordTo) << detectedAll;
        GTEST_SKIP() << "recorded into " << recordTo;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, GoldenCorners, testing::Values(1, 2, 4, 8),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

}  // namespace
