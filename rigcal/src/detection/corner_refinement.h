// Full-resolution refinement of one corner inside a window of at most 19 x 19 pixels.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "detection/corner_primitives.h"
#include "detection/correlation_rows.h"

namespace rigcal {

// The tap lists of the 16 full-resolution templates (built once, shared read-only by every
// thread) and one thread's buffers for refining window after window with them: a window then
// costs no heap allocation once the buffers have grown to its size. Used by one thread at a
// time.
class RefinementScratch {
  public:
    // taps[i] belongs to templates[i]; it must outlive the scratch.
    explicit RefinementScratch(const std::vector<CorrelationTaps>& taps);

    // A rows x cols single-precision matrix header over the scratch's window buffer, for the
    // caller to fill before betterResolutionCorners. Valid until the next call.
    CvMat window(int rows, int cols);

    // Implementation of betterResolutionCorners below.
    void refine(const CvMat* window, cv::Point_<double>& result, const cv::Point_<double>& start);

    // Windows refined together by refineBatch: one per lane of the widest vectors.
    static constexpr int kBatch = 16;

    // The side of a whole refinement window, the only size refineBatch takes.
    static constexpr int kWindowCols = 19;

    // The header of batch window w (0 <= w < kBatch), 19 x 19, for the caller to fill before
    // refineBatch. Valid until the next call of refineBatch or refine.
    CvMat batchWindow(int w);

    // refine for batch windows 0 .. count - 1 (count at most kBatch), results[w] and starts[w]
    // belonging to window w: the same results bit for bit, with the likelihoods of all windows
    // computed at once, window w in lane w of an interleaved copy (every vector full, where a
    // 19-column window alone fills 19 of 32 lanes).
    void refineBatch(int count, cv::Point_<double>* results, const cv::Point_<double>* starts);

  private:
    CvMat matrix(std::vector<float>& buffer, int rows, int cols);
    const CorrelationTaps& tapsFor(int index, ptrdiff_t srcStride);
    // The window's candidates from its likelihood, and the result.
    void finish(const CvMat* window, const CvMat* likelihood, cv::Point_<double>& result,
                const cv::Point_<double>& start);

    const std::vector<CorrelationTaps>& shared_;
    std::vector<CorrelationTaps> restrided_;  // copies for windows clipped at the image's edge
    CorrelationTaps duTaps_, dvTaps_;         // the gradient kernels' taps
    std::vector<float> window_, extended_, du_, dv_, weight_, angle_, likelihood_, caseMaximum_;
    std::vector<float> responses_;              // bands of one template set's four responses
    std::vector<CorrelationTaps> interleaved_;  // the taps for kBatch interleaved windows
    std::vector<float> batch_;                  // the batch windows, one after another
    std::vector<float> lanes_;           // kBatch extended windows interleaved element by element
    std::vector<float> laneMaximum_;     // their case maximum, interleaved
    std::vector<float> laneLikelihood_;  // their likelihoods, interleaved
    CornerPoints p_, v1_, v2_;
    std::vector<double> scores_;
};

// Tap lists of the templates for 19-column windows (the common size).
std::vector<CorrelationTaps> fullResolutionTaps(const std::vector<CvMat*>& templates);

}  // namespace rigcal

// Runs the corner detector again on `window` (CV_32FC1, intensities in [0, 1]) with the 16
// full-resolution templates (4 sets of A1, A2, B1, B2, already turned by 180 degrees, for
// radii 8, 8, 16, 16) and writes into `result` the surviving candidate nearest (9, 9) in L1
// distance, in window coordinates; `start` when none survives. Runs on the calling thread; the
// templates are only read.
void betterResolutionCorners(const CvMat* window, cv::Point_<double>& result,
                             const std::vector<CvMat*>& templates, const cv::Point_<double>& start);

// refineCornersCoarse on the calling thread, with a shift limit of 4 r squared pixels.
void refineCornersFine(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                       CornerPoints& p, CornerPoints& v1, CornerPoints& v2, int r);

// scoreCornersCoarse on the calling thread. The angle image is not read.
void scoreCornersFine(const CvMat* image, const CvMat* weight, const CvMat* angle, const int* radii,
                      CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                      std::vector<double>& scores);
