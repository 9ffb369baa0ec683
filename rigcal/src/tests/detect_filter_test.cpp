// The filter context, the striped correlation and the small toolbox helpers: the stripes against
// a tap-order reference (bit-exact) and against OpenCV's filter2D with replicated borders.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <hwy/highway.h>

#include "cv_mat_ptr.h"
#include "detection/corner_primitives.h"
#include "detection/correlation_rows.h"
#include "detection/filter_context.h"
#include "detection/likelihood.h"
#include "detection/toolbox.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

MatPtr randomImage(int rows, int cols, unsigned seed) {
    MatPtr m = makeMat(rows, cols, CV_32FC1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < rows * cols; ++i) m->data.fl[i] = unit(random);
    return m;
}

MatPtr extendedCopy(const CvMat* img, int border) {
    MatPtr out = makeMat(img->rows + 2 * border, img->cols + 2 * border, CV_32FC1);
    extendImg(img, out.get(), border);
    return out;
}

// dst(i, c) = sum over the non-zero kernel elements in row-major order of value * src(i + y,
// c + x), from 0 in single precision, on the extended source.
cv::Mat tapOrderReference(const CvMat* extended, const CvMat* kernel, int rows, int cols) {
    cv::Mat out(rows, cols, CV_32FC1);
    const cv::Mat src = cv::cvarrToMat(extended), k = cv::cvarrToMat(kernel);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) {
            float sum = 0.0f;
            for (int y = 0; y < k.rows; ++y)
                for (int x = 0; x < k.cols; ++x) {
                    const float v = k.at<float>(y, x);
                    if (v != 0.0f) sum += v * src.at<float>(i + y, c + x);
                }
            out.at<float>(i, c) = sum;
        }
    return out;
}

struct KernelCase {
    const char* name;
    int radius;
    MatPtr (*make)(int radius);
};

MatPtr gradientKernel(int) {
    MatPtr k = makeMat(3, 3, CV_32FC1);
    const float v[9] = {1, 0, -1, 1, 0, -1, 1, 0, -1};
    for (int i = 0; i < 9; ++i) k->data.fl[i] = v[i];
    return k;
}

// The four wedge templates (A1, A2, B1, B2) of the corner detector's diagonal set.
std::array<MatPtr, 4> wedgeSet(int radius) {
    const int n = 2 * radius + 1;
    std::array<MatPtr, 4> t = {makeMat(n, n, CV_32FC1), makeMat(n, n, CV_32FC1),
                               makeMat(n, n, CV_32FC1), makeMat(n, n, CV_32FC1)};
    for (MatPtr& m : t) cvSetZero(m.get());
    createCorrelationFlipPatch(0.7853982f, -0.7853982f, static_cast<float>(radius), t[0].get(),
                               t[1].get(), t[2].get(), t[3].get());
    return t;
}

// One of the wedge templates: non-zero in about a quarter of its square.
MatPtr wedgeKernel(int radius) {
    return std::move(wedgeSet(radius)[1]);
}

MatPtr denseKernel(int radius) {
    return randomImage(2 * radius + 1, 2 * radius + 1, 99);
}

const KernelCase kKernels[] = {
    {"gradient", 1, gradientKernel}, {"wedge6", 6, wedgeKernel},   {"wedge12", 12, wedgeKernel},
    {"dense2", 2, denseKernel},      {"dense25", 25, denseKernel},  // 2601 taps: more than the
                                                                    // stripe's default table holds
};

// Row counts below 8 (stripes 0-6 empty, stripe 7 takes all) and of the form 8k + r.
const int kRowCounts[] = {1, 3, 7, 8, 9, 8 * 2 + 5, 8 * 5 + 7, 8 * 9};

class StripedFilter : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StripedFilter, MatchesTheTapOrderSumExactlyAndOpenCvClosely) {
    const KernelCase& kc = kKernels[std::get<0>(GetParam())];
    const int rows = std::get<1>(GetParam());
    const int cols = 37;  // groups of four columns plus a remainder
    MatPtr img = randomImage(rows, cols, 5 + rows);
    MatPtr kernel = kc.make(kc.radius);
    MatPtr extended = extendedCopy(img.get(), kc.radius);
    const cv::Mat reference = tapOrderReference(extended.get(), kernel.get(), rows, cols);

    void* handle = nullptr;
    ASSERT_EQ(LUMVRF_Init(nullptr, &handle), 0);
    MatPtr pooled = makeMat(rows, cols, CV_32FC1);
    ASSERT_EQ(cvFilter2D_FullCompute(static_cast<_tag_LUMVRF*>(handle), extended.get(),
                                     pooled.get(), kernel.get(), kc.radius),
              0);
    LUMVRF_Uninit(&handle);
    MatPtr inline_ = makeMat(rows, cols, CV_32FC1);
    ASSERT_EQ(
        cvFilter2D_FullCompute(nullptr, extended.get(), inline_.get(), kernel.get(), kc.radius), 0);

    const cv::Mat pooledMat = cv::cvarrToMat(pooled.get()),
                  inlineMat = cv::cvarrToMat(inline_.get());
    EXPECT_EQ(cv::norm(pooledMat, reference, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(inlineMat, reference, cv::NORM_INF), 0.0);

    cv::Mat opencv;
    cv::filter2D(cv::cvarrToMat(img.get()), opencv, CV_32F, cv::cvarrToMat(kernel.get()),
                 cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    // Within 1e-5 of the result's size (the dense kernels sum thousands of taps).
    EXPECT_LE(cv::norm(pooledMat, opencv, cv::NORM_INF),
              1e-5 * std::max(1.0, cv::norm(reference, cv::NORM_INF)));
}

INSTANTIATE_TEST_SUITE_P(KernelsAndRows, StripedFilter,
                         testing::Combine(testing::Range(0, 5), testing::ValuesIn(kRowCounts)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kKernels[std::get<0>(info.param)].name) + "_rows" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Every vector target the machine runs, and the plain loop, against the tap-order sum over
// widths around the vector sizes (4, 8 and 16 lanes, blocks of 8 vectors, the overlapping last
// vector, rows ending in 1 to 8 vectors that run several rows at once), the detection's template
// radii and stripe heights. The source holds negative values
// and zeros, so products of -0 occur.
TEST(StripedFilter, EveryTargetIsBitIdenticalToTheTapOrderSum) {
    const int widths[] = {1, 3, 7, 8, 9, 19, 23, 24, 25, 31, 32, 33, 45, 57, 100, 200, 720};
    const int radii[] = {1, 6, 8, 12, 16};
    const int heights[] = {1, 5, 7, 8, 19};
    // Without run-time dispatch (32-bit ARM) Highway lists no targets, yet the
    // correlation runs the one it was compiled for.
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    if (targets.empty()) targets.push_back(HWY_STATIC_TARGET);
    for (int radius : radii) {
        MatPtr kernel = radius == 1 ? gradientKernel(1) : wedgeKernel(radius);
        for (int rows : heights) {
            for (int cols : widths) {
                SCOPED_TRACE(testing::Message()
                             << "radius " << radius << ", " << rows << " x " << cols);
                MatPtr img = randomImage(rows, cols, 17 * rows + cols);
                for (int i = 0; i < rows * cols; ++i)
                    img->data.fl[i] = i % 5 == 0 ? 0.0f : 2.0f * img->data.fl[i] - 1.0f;
                MatPtr extended = extendedCopy(img.get(), radius);
                const cv::Mat reference =
                    tapOrderReference(extended.get(), kernel.get(), rows, cols);
                const int srcStride = extended->cols;
                auto matches = [&](const cv::Mat& out) {
                    return std::memcmp(out.data, reference.data, sizeof(float) * rows * cols) == 0;
                };
                for (int64_t target : targets) {
                    hwy::SetSupportedTargetsForTest(target);
                    cv::Mat out(rows, cols, CV_32FC1, cv::Scalar(7));
                    cvFilter2D_FullCompute_Stripe(extended->data.fl, srcStride,
                                                  reinterpret_cast<float*>(out.data), cols, 0, cols,
                                                  kernel.get(), 0, rows, radius);
                    EXPECT_TRUE(matches(out)) << hwy::TargetName(target);
                }
                hwy::SetSupportedTargetsForTest(0);
                const rigcal::CorrelationTaps taps =
                    rigcal::correlationTaps(kernel.get(), srcStride);
                cv::Mat plain(rows, cols, CV_32FC1, cv::Scalar(7));
                rigcal::correlateRowsPlain(
                    extended->data.fl, srcStride, reinterpret_cast<float*>(plain.data), cols, cols,
                    rows, taps.offsets.data(), taps.values.data(), taps.values.size());
                EXPECT_TRUE(matches(plain)) << "plain loop";
            }
        }
    }
}

// A template set's case maximum made band by band (one call on the calling thread, and the 8
// stripes on a context's pool reading a region of a copy extended wider than the radius, as the
// detector shares one copy among its sets) against the four whole responses of the striped
// filter followed by the fused case maps. Sizes cover refinement windows (one band), several
// bands per stripe, one-row bands and stripes with remainders.
TEST(StripedFilter, SetCaseMaximumEqualsFourWholeResponsesBitForBit) {
    struct Size {
        int rows, cols;
    };
    const Size sizes[] = {{19, 19}, {12, 19}, {1, 9}, {75, 720}, {9, 3000}, {61, 100}};
    for (int radius : {6, 8, 12, 16}) {
        const std::array<MatPtr, 4> t = wedgeSet(radius);
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << "radius " << radius << ", " << size.rows << " x " << size.cols);
            MatPtr img = randomImage(size.rows, size.cols, 5 * size.rows + size.cols);
            for (int i = 0; i < size.rows * size.cols; ++i)
                if (i % 7 == 0) img->data.fl[i] = i % 2 == 0 ? 0.0f : -0.0f;
            MatPtr extended = extendedCopy(img.get(), radius);
            MatPtr response[4], reference = makeMat(size.rows, size.cols, CV_32FC1);
            for (int i = 0; i < 4; ++i) {
                response[i] = makeMat(size.rows, size.cols, CV_32FC1);
                cvFilter2D_FullCompute(nullptr, extended.get(), response[i].get(), t[i].get(),
                                       radius);
            }
            rigcal::templateCaseMaximum(response[0].get(), response[1].get(), response[2].get(),
                                        response[3].get(), reference.get());
            const size_t bytes = sizeof(float) * size.rows * size.cols;

            const int wider = radius + 4;
            MatPtr wide = extendedCopy(img.get(), wider);
            CvMat region;
            cvGetSubRect(wide.get(), &region,
                         cvRect(wider - radius, wider - radius, size.cols + 2 * radius,
                                size.rows + 2 * radius));
            rigcal::CorrelationTaps taps[4];
            for (int i = 0; i < 4; ++i) taps[i] = rigcal::correlationTaps(t[i].get(), wide->cols);
            void* handle = nullptr;
            ASSERT_EQ(LUMVRF_Init(nullptr, &handle), 0);
            MatPtr striped = makeMat(size.rows, size.cols, CV_32FC1);
            EXPECT_EQ(rigcal::filterSetCaseMaximum(static_cast<_tag_LUMVRF*>(handle), &region,
                                                   striped.get(), taps),
                      0);
            LUMVRF_Uninit(&handle);
            EXPECT_EQ(std::memcmp(striped->data.fl, reference->data.fl, bytes), 0) << "stripes";

            const rigcal::SetTaps set = {&taps[0], &taps[1], &taps[2], &taps[3]};
            std::vector<float> band(3, 7.0f);
            MatPtr single = makeMat(size.rows, size.cols, CV_32FC1);
            rigcal::setCaseMaximum(region.data.fl, wide->cols, single->data.fl, size.cols,
                                   size.cols, size.rows, set, band);
            EXPECT_EQ(std::memcmp(single->data.fl, reference->data.fl, bytes), 0) << "one call";
        }
    }
}

TEST(StripedFilter, AllZeroKernelLeavesTheDestination) {
    MatPtr img = randomImage(11, 9, 1);
    MatPtr kernel = makeMat(5, 5, CV_32FC1);
    cvSetZero(kernel.get());
    MatPtr extended = extendedCopy(img.get(), 2);
    MatPtr dst = makeMat(11, 9, CV_32FC1);
    cvSet(dst.get(), cvScalar(7.5));
    void* handle = nullptr;
    ASSERT_EQ(LUMVRF_Init(nullptr, &handle), 0);
    cvFilter2D_FullCompute(static_cast<_tag_LUMVRF*>(handle), extended.get(), dst.get(),
                           kernel.get(), 2);
    LUMVRF_Uninit(&handle);
    EXPECT_EQ(cv::countNonZero(cv::cvarrToMat(dst.get()) != 7.5f), 0);
}

TEST(StripedFilter, SingleTapShiftsTheExtendedSource) {
    MatPtr img = randomImage(10, 12, 2);
    MatPtr kernel = makeMat(7, 7, CV_32FC1);
    cvSetZero(kernel.get());
    CV_MAT_ELEM(*kernel, float, 1, 5) = 0.5f;  // x = 5, y = 1
    MatPtr extended = extendedCopy(img.get(), 3);
    MatPtr dst = makeMat(10, 12, CV_32FC1);
    cvFilter2D_FullCompute(nullptr, extended.get(), dst.get(), kernel.get(), 3);
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 12; ++c)
            ASSERT_EQ(CV_MAT_ELEM(*dst, float, i, c),
                      0.5f * CV_MAT_ELEM(*extended, float, i + 1, c + 5));
}

TEST(FilterContext, InitMakesAPoolAndScratchAndUninitClearsTheHandle) {
    void* handle = nullptr;
    ASSERT_EQ(LUMVRF_Init(nullptr, &handle), 0);
    auto* ctx = static_cast<_tag_LUMVRF*>(handle);
    EXPECT_NE(ctx->engine, nullptr);
    EXPECT_EQ(ctx->engine2, nullptr);
    EXPECT_EQ(ctx->scratchSize, 32768);
    EXPECT_GE(ctx->scratchSize, kFilterScratchNeeded);
    EXPECT_EQ(ctx->pendingTask, 0);
    EXPECT_EQ(LUMVRF_Uninit(&handle), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(LUMVRF_Uninit(&handle), 0);
    EXPECT_EQ(LUMVRF_Uninit(nullptr), 0);
}

// A context whose scratch is too small for the stripe blocks grows it to what they need.
TEST(FilterContext, GrowsAShortScratchArea) {
    void* handle = nullptr;
    ASSERT_EQ(LUMVRF_Init(nullptr, &handle), 0);
    auto* ctx = static_cast<_tag_LUMVRF*>(handle);
    ctx->scratchSize = 16;
    MatPtr img = randomImage(20, 20, 3);
    MatPtr kernel = gradientKernel(1);
    MatPtr extended = extendedCopy(img.get(), 1);
    MatPtr dst = makeMat(20, 20, CV_32FC1);
    EXPECT_EQ(cvFilter2D_FullCompute(ctx, extended.get(), dst.get(), kernel.get(), 1), 0);
    EXPECT_EQ(ctx->scratchSize, kFilterScratchNeeded);
    EXPECT_EQ(cv::norm(cv::cvarrToMat(dst.get()),
                       tapOrderReference(extended.get(), kernel.get(), 20, 20), cv::NORM_INF),
              0.0);
    LUMVRF_Uninit(&handle);
}

TEST(Toolbox, ExtendImgReplicatesBorders) {
    MatPtr one = makeMat(1, 1, CV_32FC1);
    one->data.fl[0] = 0.25f;
    MatPtr three = extendedCopy(one.get(), 1);
    EXPECT_EQ(cv::countNonZero(cv::cvarrToMat(three.get()) != 0.25f), 0);
    EXPECT_EQ(three->rows, 3);

    MatPtr img = randomImage(4, 5, 4);
    MatPtr ours = extendedCopy(img.get(), 3);
    cv::Mat theirs;
    cv::copyMakeBorder(cv::cvarrToMat(img.get()), theirs, 3, 3, 3, 3, cv::BORDER_REPLICATE);
    EXPECT_EQ(cv::norm(cv::cvarrToMat(ours.get()), theirs, cv::NORM_INF), 0.0);
}

TEST(Toolbox, ElementWiseMinimumMaximumAndMean) {
    MatPtr a = randomImage(3, 7, 10), b = randomImage(3, 7, 11), c = randomImage(3, 7, 12),
           d = randomImage(3, 7, 13);
    MatPtr out = makeMat(3, 7, CV_32FC1), acc = makeMat(3, 7, CV_32FC1);
    cvSet(acc.get(), cvScalar(0.6));
    my_minMat(a.get(), b.get(), out.get());
    const cv::Mat A = cv::cvarrToMat(a.get()), B = cv::cvarrToMat(b.get());
    EXPECT_EQ(cv::norm(cv::cvarrToMat(out.get()), cv::min(A, B), cv::NORM_INF), 0.0);
    my_maxMat(a.get(), b.get(), acc.get());
    EXPECT_EQ(cv::norm(cv::cvarrToMat(acc.get()), cv::max(cv::max(A, B), 0.6), cv::NORM_INF), 0.0);
    my_averageMat(a.get(), b.get(), c.get(), d.get(), out.get());
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(out->data.fl[i],
                  (((a->data.fl[i] + b->data.fl[i]) + c->data.fl[i]) + d->data.fl[i]) * 0.25f);
}

// The likelihood fold of one template set as separate passes over the element-wise helpers.
void caseMapsPassByPass(const CvMat* a1, const CvMat* a2, const CvMat* b1, const CvMat* b2,
                        CvMat* likelihood) {
    const int rows = a1->rows, cols = a1->cols;
    MatPtr mu = makeMat(rows, cols, CV_32FC1), d[4], low = makeMat(rows, cols, CV_32FC1),
           high = makeMat(rows, cols, CV_32FC1), case1 = makeMat(rows, cols, CV_32FC1),
           case2 = makeMat(rows, cols, CV_32FC1);
    for (MatPtr& m : d) m = makeMat(rows, cols, CV_32FC1);
    my_averageMat(a1, a2, b1, b2, mu.get());
    cvSub(a1, mu.get(), d[0].get());
    cvSub(a2, mu.get(), d[1].get());
    cvSub(mu.get(), b1, d[2].get());
    cvSub(mu.get(), b2, d[3].get());
    my_minMat(d[0].get(), d[1].get(), low.get());
    my_minMat(d[2].get(), d[3].get(), high.get());
    my_minMat(low.get(), high.get(), case1.get());
    cvSub(mu.get(), a1, d[0].get());
    cvSub(mu.get(), a2, d[1].get());
    cvSub(b1, mu.get(), d[2].get());
    cvSub(b2, mu.get(), d[3].get());
    my_minMat(d[0].get(), d[1].get(), low.get());
    my_minMat(d[2].get(), d[3].get(), high.get());
    my_minMat(low.get(), high.get(), case2.get());
    my_maxMat(case1.get(), case2.get(), likelihood);
}

// Responses drawn from a few values, zeros of both signs half of them, so that equal differences,
// equal minima and zero results of either sign are common. The case maximum is compared alone
// (folded into -infinity, which the separate passes then hand back unchanged) and folded into a
// likelihood holding zeros of both signs and values the case maps tie with. Widths cover vector
// blocks and their tails; every vector target the machine runs takes its turn.
TEST(Toolbox, FusedCaseMapsEqualTheSeparatePassesBitForBit) {
    const float pool[] = {0.0f, -0.0f, 0.25f, -0.25f, 0.0f, -0.0f, 0.5f, 0.125f, -0.375f, 1.0f};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
    if (targets.empty()) targets.push_back(HWY_STATIC_TARGET);
    for (int64_t target : targets)
        for (int cols : {1, 7, 8, 17, 64, 133}) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(testing::Message() << cols << " columns, " << hwy::TargetName(target));
            const int rows = 5, n = rows * cols;
            MatPtr r[4];
            for (MatPtr& m : r) {
                m = makeMat(rows, cols, CV_32FC1);
                for (int i = 0; i < n; ++i) m->data.fl[i] = pool[pick(random)];
            }
            MatPtr maximum = makeMat(rows, cols, CV_32FC1);
            rigcal::templateCaseMaximum(r[0].get(), r[1].get(), r[2].get(), r[3].get(),
                                        maximum.get());
            MatPtr reference = makeMat(rows, cols, CV_32FC1),
                   folded = makeMat(rows, cols, CV_32FC1);
            cvSet(reference.get(), cvScalar(-INFINITY));
            caseMapsPassByPass(r[0].get(), r[1].get(), r[2].get(), r[3].get(), reference.get());
            EXPECT_EQ(std::memcmp(maximum->data.fl, reference->data.fl, sizeof(float) * n), 0);

            for (int i = 0; i < n; ++i) reference->data.fl[i] = pool[pick(random) % 4];
            cvCopy(reference.get(), folded.get());
            caseMapsPassByPass(r[0].get(), r[1].get(), r[2].get(), r[3].get(), reference.get());
            rigcal::foldLikelihood(maximum.get(), folded.get());
            EXPECT_EQ(std::memcmp(folded->data.fl, reference->data.fl, sizeof(float) * n), 0);
            hwy::SetSupportedTargetsForTest(0);
        }
}

// A tap list restrided from another source's stride equals the list read from the kernel for
// the new stride, offsets and values, for strides both wider and narrower than the first.
TEST(Toolbox, RestridedTapsEqualTapsReadForTheNewStride) {
    for (int radius : {1, 8, 16}) {
        const int n = 2 * radius + 1;
        MatPtr kernel = randomImage(n, n, 5);
        for (int i = 0; i < n * n; i += 3) kernel->data.fl[i] = 0.0f;
        for (int from : {n, n + 7, 3 * n}) {
            for (int to : {n, n + 1, n + 18, 4 * n}) {
                rigcal::CorrelationTaps taps = rigcal::correlationTaps(kernel.get(), from);
                rigcal::restrideTaps(taps, to);
                const rigcal::CorrelationTaps fresh = rigcal::correlationTaps(kernel.get(), to);
                EXPECT_EQ(taps.offsets, fresh.offsets) << radius << " " << from << " " << to;
                EXPECT_EQ(taps.values, fresh.values);
                EXPECT_EQ(taps.stride, to);
            }
        }
    }
}

// The magnitude alone and the angle near given points hold the bits the joint pass gives, the
// angle within the radius (clipped at the edges) of every point and 0 elsewhere.
TEST(Toolbox, MagnitudeAndAngleNearPointsEqualTheJointPass) {
    const int rows = 37, cols = 45, radius = 10;
    MatPtr du = randomImage(rows, cols, 7), dv = randomImage(rows, cols, 8);
    for (int i = 0; i < rows * cols; ++i) {
        du->data.fl[i] -= 0.5f;
        dv->data.fl[i] = i % 11 == 0 ? 0.0f : dv->data.fl[i] - 0.5f;
    }
    MatPtr weight = makeMat(rows, cols, CV_32FC1), angle = makeMat(rows, cols, CV_32FC1);
    rigcal::magnitudeAndAngle(du.get(), dv.get(), weight.get(), angle.get(), false);
    MatPtr alone = makeMat(rows, cols, CV_32FC1), near = makeMat(rows, cols, CV_32FC1);
    rigcal::gradientMagnitude(du.get(), dv.get(), alone.get());
    EXPECT_EQ(std::memcmp(alone->data.fl, weight->data.fl, sizeof(float) * rows * cols), 0);

    const CornerPoints points = {{2, 3}, {40, 30}, {20, 18}};
    rigcal::gradientAngleNear(du.get(), dv.get(), points, radius, near.get());
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            bool read = false;
            for (const cv::Point_<double>& p : points)
                read = read || (std::abs(i - p.y) <= radius && std::abs(j - p.x) <= radius);
            const float expected = read ? CV_MAT_ELEM(*angle, float, i, j) : 0.0f;
            EXPECT_EQ(std::memcmp(&CV_MAT_ELEM(*near, float, i, j), &expected, sizeof(float)), 0)
                << i << " " << j;
        }
}

TEST(Toolbox, GaussianDensity) {
    EXPECT_FLOAT_EQ(my_pdf(0.0f, 0.0f, 1.0f), 0.39894228f);
    EXPECT_FLOAT_EQ(my_pdf(3.0f, 1.0f, 2.0f), 0.19947114f * 0.60653066f);
}

TEST(Toolbox, CircularIndexArgMinAndComparators) {
    EXPECT_EQ(my_mode(-1, 32), 31);
    EXPECT_EQ(my_mode(-32, 32), 0);
    EXPECT_EQ(my_mode(5, 32), 5);
    EXPECT_EQ(my_mode(32, 32), 0);
    EXPECT_EQ(my_mode(33, 32), 1);
    EXPECT_EQ(my_mode(61, 32), 29);
    const double values[] = {3, 1, 1};
    EXPECT_EQ(my_smallest(values, 3), 1);
    EXPECT_EQ(my_smallest(values, 1), 0);
    EXPECT_EQ(my_smallest(values, 0), 0);
    EXPECT_FALSE(closeToCenter({9, 9}, {9, 9}));
    EXPECT_TRUE(closeToCenter({8, 9}, {10, 10}));
    EXPECT_FALSE(closeToCenter({10, 10}, {8, 9}));
    const _maskOfMessCenter p{1, 2, 0}, q{1, 3, 1};
    EXPECT_FALSE(ascendingXMark(p, q));
    EXPECT_FALSE(ascendingXMark(q, p));
    EXPECT_TRUE(ascendingYMark(p, q));
}

TEST(Toolbox, GrabRectangleUpToTheEdgeAndRefusesBeyond) {
    IplImage* src = cvCreateImage(cvSize(10, 6), IPL_DEPTH_8U, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            src->imageData[y * src->widthStep + x] = static_cast<char>(10 * y + x);
    IplImage* dst = cvCreateImage(cvSize(4, 3), IPL_DEPTH_8U, 1);
    EXPECT_EQ(myGrabImgROI(src, cvRect(6, 2, 4, 3), dst), 1);
    EXPECT_EQ(static_cast<unsigned char>(dst->imageData[0]), 26);
    EXPECT_EQ(static_cast<unsigned char>(dst->imageData[2 * dst->widthStep + 3]), 49);
    cvSet(dst, cvScalar(200));
    EXPECT_EQ(myGrabImgROI(src, cvRect(7, 2, 4, 3), dst), 0);
    EXPECT_EQ(myGrabImgROI(src, cvRect(-1, 0, 4, 3), dst), 0);
    EXPECT_EQ(myGrabImgROI(src, cvRect(0, 4, 4, 3), dst), 0);
    EXPECT_EQ(myGrabImgROI(src, cvRect(0, 0, 3, 3), dst), 0);
    EXPECT_EQ(myGrabImgROI(nullptr, cvRect(0, 0, 4, 3), dst), 0);
    EXPECT_EQ(static_cast<unsigned char>(dst->imageData[0]), 200);
    cvReleaseImage(&dst);
    cvReleaseImage(&src);
}

TEST(Toolbox, TapListSkipsZerosInRowOrder) {
    MatPtr k = makeMat(3, 3, CV_32FC1);
    const float v[9] = {0, 2, 0, 3, 0, 0, 0, 0, 4};
    for (int i = 0; i < 9; ++i) k->data.fl[i] = v[i];
    std::vector<cv::Point_<int>> taps;
    std::vector<float> values;
    const float* first = preprocess2DKernel(k.get(), taps, values);
    ASSERT_EQ(taps.size(), 3u);
    EXPECT_EQ(taps[0], cv::Point_<int>(1, 0));
    EXPECT_EQ(taps[1], cv::Point_<int>(0, 1));
    EXPECT_EQ(taps[2], cv::Point_<int>(2, 2));
    EXPECT_EQ(first[0], 2);
    EXPECT_EQ(first[2], 4);
}

}  // namespace
