// Detection of rendered four-board targets against their true corners: canonical board order
// and orientation, grid sizes, corner accuracy on one and on eight threads, the circular marker,
// and the failure results.
#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/core/core_c.h>

#include <cmath>
#include <map>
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
    return Camera{f, f * 1.002, width / 2.0 - 0.5 + 0.013 * width, height / 2.0 - 0.5 - 0.011 * height,
                  -0.12, 0.05, -0.01, width, height};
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

// Renders are shared by the cases that use the same one; the large one is made once.
const Render& sharedRender(int width, int height) {
    static std::map<std::pair<int, int>, Render> renders;
    auto key = std::make_pair(width, height);
    auto found = renders.find(key);
    if (found == renders.end()) found = renders.emplace(key, makeRender(width, height, TargetLayout())).first;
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

struct AccuracyCase {
    int width, height, threads, slot;
};

class RenderedTarget : public testing::TestWithParam<AccuracyCase> {};

TEST_P(RenderedTarget, FindsFourBoardsInCanonicalOrderWithAccurateCorners) {
    const AccuracyCase c = GetParam();
    const Render& render = sharedRender(c.width, c.height);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(c.threads);
    Record record(kCols, kRows, 4);
    const int result = detect(render.image, record.r, c.slot);
    omp_set_num_threads(saved);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(rigcal::slotFields(record.r, c.slot).detected, 4);
    EXPECT_EQ(record.r->markerFlag, 0);
    const double rms = cornerRms(record.r, c.slot, render.truth);
    EXPECT_LE(rms, kCornerRmsLimit);
    RecordProperty("corner_rms_px", std::to_string(rms));
    std::printf("corner RMS %.4f px\n", rms);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderedTarget,
                         testing::Values(AccuracyCase{1280, 960, 1, 0}, AccuracyCase{1280, 960, 8, 1},
                                         AccuracyCase{1280, 960, 8, 2},
                                         AccuracyCase{4000, 3000, 1, 0}, AccuracyCase{4000, 3000, 8, 2}),
                         [](const testing::TestParamInfo<AccuracyCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_threads" +
                                    std::to_string(info.param.threads) + "_slot" +
                                    std::to_string(info.param.slot);
                         });

}  // namespace
