// Detection driver: scaled detection, full-resolution refinement, marker test and marker path.
#include "detection/detection_driver.h"

#include <opencv2/imgproc/imgproc_c.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "cv_mat_ptr.h"
#include "detection/area_resize.h"
#include "detection/corner_detection.h"
#include "detection/corner_refinement.h"
#include "detection/marker_test.h"
#include "detection/template_tables.h"
#include "detection/toolbox.h"
#include "record.h"
#include "thread_budget.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

constexpr double kToUnit = 0.00392156862745098;  // 1 / 255
constexpr int kWindowHalf = 9;
static_assert(2 * kWindowHalf + 1 == rigcal::RefinementScratch::kWindowCols,
              "a whole window is a batch window");
constexpr int kMarkerBoards = 4;

struct ImageRelease {
    void operator()(IplImage* image) const { cvReleaseImage(&image); }
};
using ImagePtr = std::unique_ptr<IplImage, ImageRelease>;

ImagePtr makeImage(int width, int height) {
    return ImagePtr(cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 1));
}

// The 16 full-resolution templates, each set turned by 180 degrees.
std::vector<MatPtr> fullResolutionTemplates() {
    std::vector<MatPtr> templates(16);
    rigcal::staticLoop(4, rigcal::computeTeam(), [&](int k) {
        const TemplateRow& row = kFullResolutionTemplates[k];
        const int r = static_cast<int>(row.radius + 0.5);
        for (int i = 0; i < 4; ++i) {
            templates[4 * k + i] = makeMat(2 * r + 1, 2 * r + 1, CV_32FC1);
            cvSetZero(templates[4 * k + i].get());
        }
        createCorrelationPatch(row.angle1, row.angle2, static_cast<float>(r),
                               templates[4 * k].get(), templates[4 * k + 1].get(),
                               templates[4 * k + 2].get(), templates[4 * k + 3].get());
        for (int i = 0; i < 4; ++i)
            cvFlip(templates[4 * k + i].get(), templates[4 * k + i].get(), -1);
    });
    return templates;
}

// The window of at most 19 x 19 pixels of the full image centred on a corner's rounded
// full-resolution position, clipped to the image.
struct WindowPlace {
    int x, y;     // the rounded position
    CvRect rect;  // the window
};

WindowPlace windowPlace(const IplImage* image, cv::Point_<double> corner, double toFull) {
    const int W = image->width, H = image->height;
    const int x = std::min(std::max(static_cast<int>(toFull * corner.x + 0.5), 0), W - 1);
    const int y = std::min(std::max(static_cast<int>(toFull * corner.y + 0.5), 0), H - 1);
    const int x0 = std::max(x - kWindowHalf, 0), y0 = std::max(y - kWindowHalf, 0);
    const int x1 = std::min(x + kWindowHalf, W - 1), y1 = std::min(y + kWindowHalf, H - 1);
    return WindowPlace{x, y, cvRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1)};
}

// The window's pixels as intensities in [0, 1].
void fillWindow(const IplImage* image, const WindowPlace& place, CvMat* window) {
    CvMat grabbed;
    cvGetSubRect(image, &grabbed, place.rect);
    cvConvertScale(&grabbed, window, 1.0, 0);
    cvConvertScale(window, window, kToUnit, 0);
}

// The corner's position inside its window, where the refinement starts.
cv::Point_<double> windowStart(const WindowPlace& place) {
    return cv::Point_<double>(place.x - place.rect.x, place.y - place.rect.y);
}

// Full-resolution positions of all corners; each thread refines its share of them with buffers
// of its own, whole windows a batch at a time and windows clipped by the image one by one.
std::vector<cv::Point_<double>> refineAll(const IplImage* image, const CornerPoints& corners,
                                          double scale) {
    std::vector<MatPtr> owned = fullResolutionTemplates();
    std::vector<CvMat*> templates;
    for (MatPtr& m : owned) templates.push_back(m.get());
    const std::vector<rigcal::CorrelationTaps> taps = rigcal::fullResolutionTaps(templates);
    constexpr int kBatch = rigcal::RefinementScratch::kBatch;
    const double toFull = 1.0 / scale;
    const int n = static_cast<int>(corners.size());
    const int groups = (n + kBatch - 1) / kBatch;
    std::vector<cv::Point_<double>> refined(n);
    rigcal::teamRegion(rigcal::computeTeam(), [&] {
        rigcal::RefinementScratch scratch(taps);
#pragma omp for schedule(static) nowait
        for (int g = 0; g < groups; ++g) {
            int batched[kBatch];
            cv::Point_<double> starts[kBatch], results[kBatch];
            CvPoint origins[kBatch];
            int count = 0;
            for (int k = g * kBatch; k < std::min(n, (g + 1) * kBatch); ++k) {
                const WindowPlace place = windowPlace(image, corners[k], toFull);
                const CvRect& rect = place.rect;
                if (rect.width == 2 * kWindowHalf + 1 && rect.height == 2 * kWindowHalf + 1) {
                    CvMat window = scratch.batchWindow(count);
                    fillWindow(image, place, &window);
                    starts[count] = windowStart(place);
                    origins[count] = cvPoint(rect.x, rect.y);
                    batched[count++] = k;
                    continue;
                }
                CvMat window = scratch.window(rect.height, rect.width);
                fillWindow(image, place, &window);
                cv::Point_<double> result;
                scratch.refine(&window, result, windowStart(place));
                refined[k] = cv::Point_<double>(rect.x + result.x, rect.y + result.y);
            }
            scratch.refineBatch(count, results, starts);
            for (int w = 0; w < count; ++w)
                refined[batched[w]] =
                    cv::Point_<double>(origins[w].x + results[w].x, origins[w].y + results[w].y);
        }
    });
    return refined;
}

// Where each board's corners and square centres go.
struct BoardLayout {
    int cols, rows;
    int source;       // first corner in the refined list
    int destination;  // first point in the slot's corners
    int centres;      // first square centre in the slot's corners
};

std::vector<BoardLayout> markerLayout(const int32_t* gridSizes, int boards) {
    std::vector<BoardLayout> layout(boards);
    int source = 0, destination = 0;
    for (int b = 0; b < boards; ++b) {
        const int cols = gridSizes[2 * b], rows = gridSizes[2 * b + 1];
        const int corners = cols * rows, squares = (cols - 1) * (rows - 1);
        layout[b] = {cols, rows, source, destination, destination + corners};
        source += corners;
        destination += corners + squares;
    }
    return layout;
}

// Stores each board's corners followed by the circle centres of its squares; false when some
// square does not hold exactly one circular blob.
bool storeWithSquareCentres(const std::vector<cv::Point_<double>>& refined,
                            const std::vector<BoardLayout>& layout, const IplImage* smoothed,
                            cv::Point_<double>* out) {
    const int boards = static_cast<int>(layout.size());
    std::vector<std::vector<int>> rectangles(boards);
    for (int b = 0; b < boards; ++b) {
        const BoardLayout& l = layout[b];
        std::copy(refined.begin() + l.source, refined.begin() + l.source + l.cols * l.rows,
                  out + l.destination);
        if (l.rows < 2) continue;
        for (int i = 0; i + 1 < l.rows; ++i)
            for (int j = 0; j + 1 < l.cols; ++j) {
                const cv::Point_<double>& a = refined[l.source + i * l.cols + j];
                const cv::Point_<double>& c = refined[l.source + (i + 1) * l.cols + j + 1];
                rectangles[b].insert(rectangles[b].end(),
                                     {static_cast<int>(a.x), static_cast<int>(a.y),
                                      static_cast<int>(c.x), static_cast<int>(c.y)});
            }
    }
    std::atomic<bool> success(true);
    rigcal::staticLoop(boards, rigcal::computeTeam(), [&](int b) {
        std::vector<ConnectedDomain2> table(kMarkerTableEntries);
        const std::vector<int>& r = rectangles[b];
        for (size_t s = 0; 4 * s < r.size(); ++s) {
            cv::Point_<double> centre;
            const int found = countCircularBlobs(smoothed, r[4 * s], r[4 * s + 1], r[4 * s + 2],
                                                 r[4 * s + 3], table.data(), centre);
            if (found > 0) out[layout[b].centres + s] = centre;
            if (found != 1) success.store(false);
        }
    });
    return success.load();
}

// One detection's threads: teams sized from the cores the calling thread may use, read once,
// and no OpenMP thread left spinning idle when the detection returns (the corner detector ends
// them before its filter contexts start their workers).
class DetectionThreads {
  public:
    DetectionThreads() = default;
    ~DetectionThreads() { rigcal::releaseIdleTeamThreads(); }

  private:
    rigcal::CoreBudget budget_;
};

bool slotValid(int slot) {
    return slot >= 0 && slot <= 2;
}

using CornerDetector = int (*)(_tagParameters*, IplImage*, CornerPoints&, int&, int);

// Finds the corners on the image scaled by `scale` and refines them at full resolution into
// `refined`. Returns the detector's result; `refined` and `boards` are set only on success.
int detectAndRefine(IplImage* image, _tagParameters* record, double scale, int slot,
                    CornerDetector detector, std::vector<cv::Point_<double>>& refined,
                    int& boards) {
    ImagePtr small = makeImage(static_cast<int>(scale * image->width + 0.5),
                               static_cast<int>(scale * image->height + 0.5));
    rigcal::resizeArea(image, small.get());
    CornerPoints corners;
    const int found = detector(record, small.get(), corners, boards, slot);
    if (found == 0) refined = refineAll(image, corners, scale);
    return found;
}

}  // namespace

int chessboardInitialization(IplImage* image, _tagParameters* record, double scale, int slot) {
    const DetectionThreads threads;
    std::vector<cv::Point_<double>> refined;
    int boards = 0;
    const int found = detectAndRefine(image, record, scale, slot, initialCorners, refined, boards);
    if (found != 0 || !slotValid(slot)) return found;
    rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    fields.detected = boards;

    // The smoothed image serves the marker test (slot 0) and the square centres (with the
    // marker flag) only: a full frame of 12 MB at 4000 x 3000, not made for the other slots.
    ImagePtr smoothed;
    if (slot == 0 || record->markerFlag != 0) {
        rigcal::releaseIdleTeamThreads();  // the cores go to OpenCV's threads
        smoothed = makeImage(image->width, image->height);
        cvSmooth(image, smoothed.get(), CV_GAUSSIAN, 3, 0, 0, 0);
    }

    if (slot == 0 && refined.size() > static_cast<size_t>(fields.gridSizes[0]) + 1) {
        // The first square of the first board (the top-left one).
        const cv::Point_<double>& a = refined[0];
        const cv::Point_<double>& c = refined[fields.gridSizes[0] + 1];
        std::vector<ConnectedDomain2> table(kMarkerTableEntries);
        cv::Point_<double> centre;
        if (countCircularBlobs(smoothed.get(), static_cast<int>(a.x), static_cast<int>(a.y),
                               static_cast<int>(c.x), static_cast<int>(c.y), table.data(),
                               centre) == 1)
            record->markerFlag = 1;
    }

    if (record->markerFlag == 0) {
        std::copy(refined.begin(), refined.end(), fields.corners);
        return 0;
    }
    if (boards != kMarkerBoards) {
        // The marker layout is made for four boards: keep the corners, report the marker path
        // as failed.
        std::copy(refined.begin(), refined.end(), fields.corners);
        return RIGCAL_ERR_MARKER;
    }
    const std::vector<BoardLayout> layout = markerLayout(fields.gridSizes, boards);
    const BoardLayout& last = layout.back();
    const int points = last.centres + (last.cols - 1) * (last.rows - 1);
    if (last.source + last.cols * last.rows != static_cast<int>(refined.size()) ||
        points > rigcal::recordPointCapacity(record))
        return RIGCAL_ERR_BOARD_TOO_SMALL;
    return storeWithSquareCentres(refined, layout, smoothed.get(), fields.corners)
               ? 0
               : RIGCAL_ERR_MARKER;
}

int chessboardInitializationForVer(IplImage* image, _tagParameters* record, double scale,
                                   int slot) {
    const DetectionThreads threads;
    // A window reaching past the image is clipped to it, as in calibration.
    std::vector<cv::Point_<double>> refined;
    int boards = 0;
    const int found =
        detectAndRefine(image, record, scale, slot, initialCornersForVer, refined, boards);
    if (found != 0 || !slotValid(slot)) return found;
    rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    std::copy(refined.begin(), refined.end(), fields.corners);
    fields.detected = boards;
    return 0;
}
