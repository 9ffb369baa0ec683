// Corner refinement at full resolution.
#include "detection/corner_refinement.h"

#include <algorithm>

#include "detection/case_map_rows.h"
#include "detection/filter_context.h"
#include "detection/likelihood.h"
#include "detection/template_tables.h"
#include "detection/toolbox.h"

namespace {

// Blocks of 4 x 4 pixels, each maximum compared with its neighbours within 3 pixels.
constexpr int kSuppressionBlock = 3;
constexpr float kSuppressionThreshold = 0.025f;
constexpr int kRefineRadius = 9;
constexpr int kWindowCols = rigcal::RefinementScratch::kWindowCols;
// The three window radii over which scoreOneCorner takes the best score.
const int kScoreRadii[3] = {3, 4, 9};

// The template set's radius rounded to the nearest integer. Templates come four per set, so
// template i belongs to set i / 4.
int templateRadius(int set) {
    return static_cast<int>(kFullResolutionTemplates[set].radius + 0.5);
}

}  // namespace

// Sequential, unlike the coarse version, with a shift limit of 4r: r = 9 gives 36, so a move of 6
// pixels or more invalidates a corner.
void refineCornersFine(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                       CornerPoints& p, CornerPoints& v1, CornerPoints& v2, int r) {
    for (size_t k = 0; k < p.size(); ++k)
        refineOneCorner(du, dv, weight, angle, p[k], v1[k], v2[k], r, 4.0 * r);
}

void scoreCornersFine(const CvMat* image, const CvMat* weight, const CvMat* /*angle*/,
                      const int* radii, CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                      std::vector<double>& scores) {
    for (size_t k = 0; k < p.size(); ++k)
        scores[k] = scoreOneCorner(image, weight, radii, p[k], v1[k], v2[k]);
}

namespace rigcal {

// Each template's taps are built for a source row of kWindowCols plus twice its set's radius, the
// width of a window extended by that radius.
std::vector<CorrelationTaps> fullResolutionTaps(const std::vector<CvMat*>& templates) {
    std::vector<CorrelationTaps> taps;
    for (size_t i = 0; i < templates.size(); ++i)
        taps.push_back(correlationTaps(templates[i], kWindowCols + 2 * templateRadius(i / 4)));
    return taps;
}

// shared_ keeps the taps as given. restrided_ starts with one empty entry per template and is
// filled on demand. The gradient taps start with stride 3 and are restrided in finish.
RefinementScratch::RefinementScratch(const std::vector<CorrelationTaps>& taps)
    : shared_(taps),
      restrided_(taps.size()),
      duTaps_(correlationTaps(gradientKernel(false).get(), 3)),
      dvTaps_(correlationTaps(gradientKernel(true).get(), 3)) {
    // Element (y, x) of an extended window of stride S lies at (y S + x) kBatch in the
    // interleaved copy: every offset scales by kBatch.
    for (const CorrelationTaps& t : taps) {
        CorrelationTaps lanes = t;
        for (ptrdiff_t& offset : lanes.offsets) offset *= kBatch;
        lanes.stride = t.stride * kBatch;
        interleaved_.push_back(std::move(lanes));
    }
}

// Slot w of kBatch contiguous kWindowCols-square windows. The caller fills slots 0 to count-1
// before refineBatch.
CvMat RefinementScratch::batchWindow(int w) {
    const size_t size = static_cast<size_t>(kWindowCols) * kWindowCols;
    if (batch_.size() < kBatch * size) batch_.resize(kBatch * size);
    return cvMat(kWindowCols, kWindowCols, CV_32FC1, batch_.data() + w * size);
}

// The buffer only grows. A returned header points into it and stays valid until the same buffer is
// enlarged again.
CvMat RefinementScratch::matrix(std::vector<float>& buffer, int rows, int cols) {
    const size_t size = static_cast<size_t>(rows) * cols;
    if (buffer.size() < size) buffer.resize(size);
    return cvMat(rows, cols, CV_32FC1, buffer.data());
}

CvMat RefinementScratch::window(int rows, int cols) {
    return matrix(window_, rows, cols);
}

// Returns the shared taps when the stride matches. Otherwise it uses a per-template copy,
// restrided once and kept until a different stride is asked for.
const CorrelationTaps& RefinementScratch::tapsFor(int index, ptrdiff_t srcStride) {
    if (shared_[index].stride == srcStride) return shared_[index];
    CorrelationTaps& own = restrided_[index];
    if (own.stride != srcStride) {
        own = shared_[index];
        restrideTaps(own, srcStride);
    }
    return own;
}

void RefinementScratch::refine(const CvMat* window, cv::Point_<double>& result,
                               const cv::Point_<double>& start) {
    const int rows = window->rows, cols = window->cols;
    CvMat likelihood = matrix(likelihood_, rows, cols);
    // The likelihood is zeroed first, because all four sets are folded into it.
    cvSetZero(&likelihood);
    CvMat caseMaximum = matrix(caseMaximum_, rows, cols);
    int extendedBy = -1;
    CvMat source{};
    for (int k = 0; k < 4; ++k) {
        const int r = templateRadius(k);
        if (r != extendedBy) {  // sets of one radius share the extended window
            source = matrix(extended_, rows + 2 * r, cols + 2 * r);
            extendImg(window, &source, r);
            extendedBy = r;
        }
        // Set k uses templates 4k to 4k+3, with taps for the extended window's stride.
        const SetTaps taps = {&tapsFor(4 * k, cols + 2 * r), &tapsFor(4 * k + 1, cols + 2 * r),
                              &tapsFor(4 * k + 2, cols + 2 * r), &tapsFor(4 * k + 3, cols + 2 * r)};
        setCaseMaximum(source.data.fl, cols + 2 * r, caseMaximum.data.fl, cols, cols, rows, taps,
                       responses_);
        foldLikelihood(&caseMaximum, &likelihood);
    }
    finish(window, &likelihood, result, start);
}

void RefinementScratch::refineBatch(int count, cv::Point_<double>* results,
                                    const cv::Point_<double>* starts) {
    if (count <= 0) return;
    constexpr int n = kWindowCols;
    constexpr size_t plane = static_cast<size_t>(n) * n * kBatch;
    // Zeroed like the single-window likelihood, because the four sets fold into it. Lanes are
    // interleaved: element i of window w sits at i * kBatch + w.
    laneLikelihood_.assign(plane, 0.0f);
    if (laneMaximum_.size() < plane) laneMaximum_.resize(plane);
    int extendedBy = -1;
    for (int k = 0; k < 4; ++k) {
        const int r = templateRadius(k);
        const int stride = n + 2 * r;
        if (r != extendedBy) {
            // Lanes past count repeat window 0; their sums are never read.
            const size_t size = static_cast<size_t>(stride) * stride;
            if (lanes_.size() < size * kBatch) lanes_.resize(size * kBatch);
            for (int w = 0; w < kBatch; ++w) {
                const CvMat window = batchWindow(w < count ? w : 0);
                CvMat source = matrix(extended_, stride, stride);
                extendImg(&window, &source, r);
                // Copies window w into its lane, so one pass of setCaseMaximum serves all kBatch
                // windows.
                for (size_t i = 0; i < size; ++i) lanes_[i * kBatch + w] = source.data.fl[i];
            }
            extendedBy = r;
        }
        const SetTaps taps = {&interleaved_[4 * k], &interleaved_[4 * k + 1],
                              &interleaved_[4 * k + 2], &interleaved_[4 * k + 3]};
        setCaseMaximum(lanes_.data(), stride * kBatch, laneMaximum_.data(), n * kBatch, n * kBatch,
                       n, taps, responses_);
        foldRow(laneMaximum_.data(), laneLikelihood_.data(), plane);
    }
    for (int w = 0; w < count; ++w) {
        CvMat likelihood = matrix(likelihood_, n, n);
        // Pulls lane w back out into an ordinary n x n likelihood before that window is finished.
        for (int i = 0; i < n * n; ++i) likelihood.data.fl[i] = laneLikelihood_[i * kBatch + w];
        const CvMat window = batchWindow(w);
        finish(&window, &likelihood, results[w], starts[w]);
    }
}

void RefinementScratch::finish(const CvMat* window, const CvMat* likelihood,
                               cv::Point_<double>& result, const cv::Point_<double>& start) {
    const int rows = window->rows, cols = window->cols;
    CvMat du = matrix(du_, rows, cols), dv = matrix(dv_, rows, cols);
    {
        CvMat source = matrix(extended_, rows + 2, cols + 2);
        // Gradients are taken from a window extended by one pixel. The taps are restrided on every
        // call because extended_ now has stride cols + 2.
        extendImg(window, &source, 1);
        restrideTaps(duTaps_, cols + 2);
        restrideTaps(dvTaps_, cols + 2);
        filterWithTaps(nullptr, &source, &du, duTaps_);
        filterWithTaps(nullptr, &source, &dv, dvTaps_);
    }
    CvMat weight = matrix(weight_, rows, cols), angle = matrix(angle_, rows, cols);
    magnitudeAndAngle(&du, &dv, &weight, &angle, false);

    p_.clear();
    // Margin 0: with blocks of 3, suppression starts 3 pixels inside the window.
    nonMaxSuppression(likelihood, kSuppressionBlock, kSuppressionThreshold, 0, p_);
    v1_.assign(p_.size(), cv::Point_<double>());
    v2_.assign(p_.size(), cv::Point_<double>());
    refineCornersFine(&du, &dv, &weight, &angle, p_, v1_, v2_, kRefineRadius);
    dropUndirectedCorners(p_, v1_, v2_);
    // A single surviving corner is returned without scoring.
    if (p_.size() == 1) {
        result = p_[0];
        return;
    }
    scores_.assign(p_.size(), 0.0);
    scoreCornersFine(window, &weight, &angle, kScoreRadii, p_, v1_, v2_, scores_);
    dropWeakCorners(p_, v1_, v2_, scores_);
    // When no corner survives, the start position is returned unchanged.
    if (p_.empty()) {
        result = start;
        return;
    }
    // After sorting with closeToCenter, the first corner is returned.
    std::sort(p_.begin(), p_.end(), closeToCenter);
    result = p_[0];
}

}  // namespace rigcal

void betterResolutionCorners(const CvMat* window, cv::Point_<double>& result,
                             const std::vector<CvMat*>& templates,
                             const cv::Point_<double>& start) {
    // The taps and the scratch buffers are built anew on every call.
    const std::vector<rigcal::CorrelationTaps> taps = rigcal::fullResolutionTaps(templates);
    rigcal::RefinementScratch scratch(taps);
    scratch.refine(window, result, start);
}
