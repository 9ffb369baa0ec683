// Corner refinement at full resolution.
#include "detection/corner_refinement.h"

#include <algorithm>

#include "detection/filter_context.h"
#include "detection/likelihood.h"
#include "detection/template_tables.h"
#include "detection/toolbox.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

constexpr int kSuppressionBlock = 3;
constexpr float kSuppressionThreshold = 0.025f;
constexpr int kRefineRadius = 9;
const int kScoreRadii[3] = {3, 4, 9};

void filterAll(const CvMat* source, CvMat* dst, const CvMat* kernel, int radius) {
    cvFilter2D_FullCompute_Stripe(source->data.fl, source->step / sizeof(float), dst->data.fl,
                                  dst->cols, 0, dst->step / sizeof(float), kernel, 0, dst->rows,
                                  radius);
}

}  // namespace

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

void betterResolutionCorners(const CvMat* window, cv::Point_<double>& result,
                             const std::vector<CvMat*>& templates,
                             const cv::Point_<double>& start) {
    const int rows = window->rows, cols = window->cols;
    MatPtr du = makeMat(rows, cols, CV_32FC1), dv = makeMat(rows, cols, CV_32FC1);
    {
        MatPtr source = rigcal::extendedCopy(window, 1);
        MatPtr duKernel = rigcal::gradientKernel(false), dvKernel = rigcal::gradientKernel(true);
        filterAll(source.get(), du.get(), duKernel.get(), 1);
        filterAll(source.get(), dv.get(), dvKernel.get(), 1);
    }
    MatPtr weight = makeMat(rows, cols, CV_32FC1), angle = makeMat(rows, cols, CV_32FC1);
    rigcal::magnitudeAndAngle(du.get(), dv.get(), weight.get(), angle.get(), false);

    MatPtr likelihood = makeMat(rows, cols, CV_32FC1);
    cvSetZero(likelihood.get());
    MatPtr response[4] = {makeMat(rows, cols, CV_32FC1), makeMat(rows, cols, CV_32FC1),
                          makeMat(rows, cols, CV_32FC1), makeMat(rows, cols, CV_32FC1)};
    MatPtr caseMaximum = makeMat(rows, cols, CV_32FC1);
    for (int k = 0; k < 4; ++k) {
        const int r = static_cast<int>(kFullResolutionTemplates[k].radius + 0.5);
        MatPtr source = rigcal::extendedCopy(window, r);
        for (int i = 0; i < 4; ++i)
            filterAll(source.get(), response[i].get(), templates[4 * k + i], r);
        rigcal::templateCaseMaximum(response[0].get(), response[1].get(), response[2].get(),
                                    response[3].get(), caseMaximum.get());
        rigcal::foldLikelihood(caseMaximum.get(), likelihood.get());
    }

    CornerPoints p;
    nonMaxSuppression(likelihood.get(), kSuppressionBlock, kSuppressionThreshold, 0, p);
    CornerPoints v1(p.size()), v2(p.size());
    refineCornersFine(du.get(), dv.get(), weight.get(), angle.get(), p, v1, v2, kRefineRadius);
    rigcal::dropUndirectedCorners(p, v1, v2);
    if (p.size() == 1) {
        result = p[0];
        return;
    }
    std::vector<double> scores(p.size(), 0.0);
    scoreCornersFine(window, weight.get(), angle.get(), kScoreRadii, p, v1, v2, scores);
    rigcal::dropWeakCorners(p, v1, v2, scores);
    if (p.empty()) {
        result = start;
        return;
    }
    std::sort(p.begin(), p.end(), closeToCenter);
    result = p[0];
}
