// Corner detection on the scaled image: likelihood, candidates, refinement, scoring, boards.
#include "detection/corner_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "detection/board_recovery.h"
#include "detection/filter_context.h"
#include "detection/likelihood.h"
#include "detection/template_tables.h"
#include "detection/toolbox.h"
#include "detection/whole_target.h"
#include "record.h"
#include "thread_budget.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

constexpr double kToUnit = 0.00392156862745098;  // 1 / 255
constexpr int kSuppressionBlock = 3;
constexpr float kSuppressionThreshold = 0.025f;
constexpr int kRefineRadius = 10;
constexpr int kFewestCorners = 10;
constexpr int kFewestBoardCorners = 20;
constexpr int kExtraCornerRoom = 100;
const int kScoreRadii[3] = {4, 8, 12};

struct ContextRelease {
    void operator()(_tag_LUMVRF* ctx) const {
        void* handle = ctx;
        LUMVRF_Uninit(&handle);
    }
};
using ContextPtr = std::unique_ptr<_tag_LUMVRF, ContextRelease>;

// A filter context, or null (the filters then run on the calling thread).
ContextPtr makeContext() {
    void* handle = nullptr;
    if (LUMVRF_Init(nullptr, &handle) != 0) return ContextPtr();
    return ContextPtr(static_cast<_tag_LUMVRF*>(handle));
}

// The scaled templates' widest radius: one copy of the image extended by it serves every template
// set and the gradients, a narrower border being its inner part.
constexpr int widestScaledRadius() {
    int widest = 1;
    for (const TemplateRow& row : kScaledTemplates)
        widest = std::max(widest, static_cast<int>(row.radius + 0.5));
    return widest;
}
constexpr int kWidestRadius = widestScaledRadius();

// The inner part of `extended` (the image extended by kWidestRadius) that is the image extended
// by `border`.
CvMat extendedBy(const CvMat* extended, int border) {
    const int inset = kWidestRadius - border;
    CvMat region;
    cvGetSubRect(extended, &region,
                 cvRect(inset, inset, extended->cols - 2 * inset, extended->rows - 2 * inset));
    return region;
}

// Folds the case maps of template set k into the likelihood, which the four sets share.
// caseMaximum is the calling thread's image for them, made on its first set.
void foldTemplate(const CvMat* extended, const TemplateRow& row, MatPtr& caseMaximum,
                  CvMat* likelihood) {
    const int r = static_cast<int>(row.radius + 0.5);
    const int n = 2 * r + 1;
    MatPtr t[4] = {makeMat(n, n, CV_32FC1), makeMat(n, n, CV_32FC1), makeMat(n, n, CV_32FC1),
                   makeMat(n, n, CV_32FC1)};
    for (MatPtr& m : t) cvSetZero(m.get());
    createCorrelationFlipPatch(row.angle1, row.angle2, static_cast<float>(r), t[0].get(),
                               t[1].get(), t[2].get(), t[3].get());
    const CvMat source = extendedBy(extended, r);
    const ptrdiff_t stride = source.step / static_cast<int>(sizeof(float));
    const rigcal::CorrelationTaps taps[4] = {
        rigcal::correlationTaps(t[0].get(), stride), rigcal::correlationTaps(t[1].get(), stride),
        rigcal::correlationTaps(t[2].get(), stride), rigcal::correlationTaps(t[3].get(), stride)};
    if (!caseMaximum) caseMaximum = makeMat(source.rows - 2 * r, source.cols - 2 * r, CV_32FC1);
    {
        ContextPtr context = makeContext();
        rigcal::filterSetCaseMaximum(context.get(), &source, caseMaximum.get(), taps);
    }
#pragma omp critical
    rigcal::foldLikelihood(caseMaximum.get(), likelihood);
}

// Makes v2 right-handed to v1 (v1.x v2.y - v1.y v2.x > 0); parallel directions leave v2 = 0.
void orientSecondDirections(const CornerPoints& v1, CornerPoints& v2) {
    for (size_t k = 0; k < v1.size(); ++k) {
        const double a = v2[k].x * v1[k].y - v2[k].y * v1[k].x;
        const int f = (a == 0 || std::isnan(a)) ? 0 : static_cast<int>(-(a / std::fabs(a)));
        v2[k] = f * v2[k];
    }
}

// Every board fits the record: none larger than the configured grid, no more boards than the
// grid-size arrays hold, and no more points (with square centres under the marker) than the
// corner arrays hold.
bool boardsFitRecord(const _tagParameters* record, const BoardList& boards) {
    if (static_cast<int>(boards.size()) > rigcal::recordBoardCapacity(record)) return false;
    const int64_t configured = static_cast<int64_t>(record->cornerCols) * record->cornerRows;
    int64_t points = 0;
    for (const CvMat* b : boards) {
        const int64_t corners = static_cast<int64_t>(b->rows) * b->cols;
        if (corners > configured) return false;
        points += corners;
        if (record->markerFlag != 0) points += static_cast<int64_t>(b->rows - 1) * (b->cols - 1);
    }
    return points <= rigcal::recordPointCapacity(record);
}

int32_t* slotGridSizes(_tagParameters* record, int slot) {
    switch (slot) {
        case 0:
            return record->gridSizes0;
        case 1:
            return record->gridSizes1;
        case 2:
            return record->gridSizes2;
        default:
            return nullptr;
    }
}

struct BoardsOwner {
    BoardList list;
    ~BoardsOwner() {
        for (CvMat*& b : list) cvReleaseMat(&b);
    }
};

int detectCorners(_tagParameters* record, IplImage* image, CornerPoints& corners, int& boardCount,
                  int slot, int margin) {
    const rigcal::CoreBudget budget;
    // The filter contexts' workers take the cores next.
    rigcal::releaseIdleTeamThreads();
    const int rows = image->height, cols = image->width;
    MatPtr img = makeMat(rows, cols, CV_32FC1);
    cvConvertScale(image, img.get(), 1.0, 0);
    cvConvertScale(img.get(), img.get(), kToUnit, 0);

    // The likelihood first: the gradient maps are not held while the template sets' case maps
    // are.
    MatPtr extended = rigcal::extendedCopy(img.get(), kWidestRadius);
    MatPtr likelihood = makeMat(rows, cols, CV_32FC1);
    cvSetZero(likelihood.get());
    // Each set's thread waits while its filter context's workers correlate: as many sets at
    // once as their workers fill the cores. Sets alternate between the threads, so that two
    // threads share the small and the large templates alike.
    rigcal::teamRegion(rigcal::poolDriverTeam(kFilterWorkers), [&] {
        MatPtr caseMaximum;  // one per thread: one image, not one per set
#pragma omp for schedule(static, 1) nowait
        for (int k = 0; k < 4; ++k)
            foldTemplate(extended.get(), kScaledTemplates[k], caseMaximum, likelihood.get());
    });
    // The candidates next, on this thread alone with no team thread idling beside it; the
    // likelihood is freed before the gradient maps are made.
    rigcal::releaseIdleTeamThreads();
    CornerPoints p;
    p.reserve(static_cast<size_t>(record->cornerRows) * record->cornerCols * record->boardNum +
              kExtraCornerRoom);
    nonMaxSuppression(likelihood.get(), kSuppressionBlock, kSuppressionThreshold, margin, p);
    likelihood.reset();

    MatPtr du = makeMat(rows, cols, CV_32FC1), dv = makeMat(rows, cols, CV_32FC1);
    {
        CvMat source = extendedBy(extended.get(), 1);
        ContextPtr context = makeContext();
        MatPtr duKernel = rigcal::gradientKernel(false), dvKernel = rigcal::gradientKernel(true);
        cvFilter2D_FullCompute(context.get(), &source, du.get(), duKernel.get(), 1);
        cvFilter2D_FullCompute(context.get(), &source, dv.get(), dvKernel.get(), 1);
    }
    extended.reset();
    MatPtr weight = makeMat(rows, cols, CV_32FC1);
    rigcal::gradientMagnitude(du.get(), dv.get(), weight.get());
    MatPtr angle = makeMat(rows, cols, CV_32FC1);
    // The refinement reads the angle within its radius of each candidate, and nowhere else.
    rigcal::gradientAngleNear(du.get(), dv.get(), p, kRefineRadius, angle.get());
    CornerPoints v1(p.size()), v2(p.size());
    refineCornersCoarse(du.get(), dv.get(), weight.get(), angle.get(), p, v1, v2, kRefineRadius);
    rigcal::dropUndirectedCorners(p, v1, v2);
    std::vector<double> scores(p.size(), 0.0);
    scoreCornersCoarse(img.get(), weight.get(), angle.get(), kScoreRadii, p, v1, v2, scores);
    rigcal::dropWeakCorners(p, v1, v2, scores);
    orientSecondDirections(v1, v2);

    BoardsOwner boards;
    int recovered = 0;
    const int recovery = chessboardsFromCornersUsingMask(p, v1, v2, boards.list, recovered);
    if (recovery != 0) return recovery;
    if (static_cast<int>(p.size()) < kFewestCorners) return RIGCAL_ERR_BOARDS_NOT_FOUND;
    if (recovered != record->boardNum) return RIGCAL_ERR_BOARDS_NOT_FOUND;
    boardCount = static_cast<int>(boards.list.size());

    for (CvMat*& board : boards.list) {
        CvMat* oriented = canonicalBoard(board, p);
        cvReleaseMat(&board);
        board = oriented;
    }
    const std::vector<int> order = targetOrder(boards.list, p);
    testForWholeChessboard(boards.list, order, p, v1, v2);

    if (!boardsFitRecord(record, boards.list)) return RIGCAL_ERR_BOARD_TOO_SMALL;
    int32_t* gridSizes = slotGridSizes(record, slot);
    for (size_t k = 0; k < order.size(); ++k) {
        const CvMat* board = boards.list[order[k]];
        if (record->markerFlag == 0 && board->rows * board->cols < kFewestBoardCorners)
            return RIGCAL_ERR_BOARD_TOO_SMALL;
        if (gridSizes != nullptr) {
            gridSizes[2 * k] = board->cols;
            gridSizes[2 * k + 1] = board->rows;
        }
        for (int i = 0; i < board->rows; ++i)
            for (int j = 0; j < board->cols; ++j) corners.push_back(p[boardAt(board, i, j)]);
    }
    return 0;
}

}  // namespace

int initialCorners(_tagParameters* record, IplImage* image, CornerPoints& corners, int& boardCount,
                   int slot) {
    return detectCorners(record, image, corners, boardCount, slot, 0);
}

int initialCornersForVer(_tagParameters* record, IplImage* image, CornerPoints& corners,
                         int& boardCount, int slot) {
    return detectCorners(record, image, corners, boardCount, slot, 5);
}
