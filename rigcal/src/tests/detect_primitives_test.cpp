// Corner primitives: wedge templates, non-maximum suppression, orientation modes, the
// refinement of one corner on a synthetic X-junction, the score, and the full-resolution
// refinement of a window.
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "cv_mat_ptr.h"
#include "detection/corner_primitives.h"
#include "detection/corner_refinement.h"
#include "detection/filter_context.h"
#include "detection/likelihood.h"
#include "detection/toolbox.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

struct Templates {
    MatPtr m[4];
    explicit Templates(int r) {
        for (MatPtr& t : m) {
            t = makeMat(2 * r + 1, 2 * r + 1, CV_32FC1);
            cvSetZero(t.get());
        }
    }
};

TEST(Templates, EachWedgeSumsToOneAndTheFlippedSetIsTurned) {
    for (int r : {6, 12}) {
        Templates plain(r), turned(r);
        createCorrelationPatch(0.7853982f, -0.7853982f, static_cast<float>(r), plain.m[0].get(),
                               plain.m[1].get(), plain.m[2].get(), plain.m[3].get());
        createCorrelationFlipPatch(0.7853982f, -0.7853982f, static_cast<float>(r),
                                   turned.m[0].get(), turned.m[1].get(), turned.m[2].get(),
                                   turned.m[3].get());
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(cvSum(plain.m[k].get()).val[0], 1.0, 1e-5);
            cv::Mat flipped;
            cv::flip(cv::cvarrToMat(plain.m[k].get()), flipped, -1);
            EXPECT_EQ(cv::norm(flipped, cv::cvarrToMat(turned.m[k].get()), cv::NORM_INF), 0.0);
        }
        // The centre lies on both lines and belongs to no wedge.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(CV_MAT_ELEM(*plain.m[k], float, r, r), 0.0f);
    }
}

TEST(NonMaxSuppression, BlocksMarginsTiesAndNeighbours) {
    MatPtr seven = makeMat(7, 7, CV_32FC1);
    cvSetZero(seven.get());
    CV_MAT_ELEM(*seven, float, 4, 5) = 0.5f;
    CornerPoints found;
    nonMaxSuppression(seven.get(), 3, 0.025f, 0, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], cv::Point_<double>(5, 4));

    MatPtr six = makeMat(6, 6, CV_32FC1);
    cvSet(six.get(), cvScalar(1.0));
    found.clear();
    nonMaxSuppression(six.get(), 3, 0.025f, 0, found);
    EXPECT_TRUE(found.empty());

    // Two equal maxima in one block: the first row by row wins.
    MatPtr ties = makeMat(7, 7, CV_32FC1);
    cvSetZero(ties.get());
    CV_MAT_ELEM(*ties, float, 5, 3) = 0.4f;
    CV_MAT_ELEM(*ties, float, 4, 6) = 0.4f;
    found.clear();
    nonMaxSuppression(ties.get(), 3, 0.025f, 0, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], cv::Point_<double>(6, 4));

    // Below tau, or beaten by a neighbour outside the block: nothing.
    CV_MAT_ELEM(*seven, float, 4, 5) = 0.02f;
    found.clear();
    nonMaxSuppression(seven.get(), 3, 0.025f, 0, found);
    EXPECT_TRUE(found.empty());
    MatPtr beaten = makeMat(12, 12, CV_32FC1);
    cvSetZero(beaten.get());
    CV_MAT_ELEM(*beaten, float, 3, 3) = 0.5f;
    CV_MAT_ELEM(*beaten, float, 2, 2) = 0.9f;  // outside the block, within n
    found.clear();
    nonMaxSuppression(beaten.get(), 3, 0.025f, 0, found);
    EXPECT_TRUE(found.empty());
}

TEST(MeanShift, ModesOfFlatSinglePeakTwoPeakAndConstantHistograms) {
    float histogram[32] = {};
    std::vector<float> modes;
    EXPECT_EQ(findModesMeanShift(histogram, 32, 1.0f, modes), 1);
    EXPECT_TRUE(modes.empty());

    histogram[10] = 5;
    EXPECT_EQ(findModesMeanShift(histogram, 32, 1.0f, modes), 1);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], 10.0f);

    histogram[26] = 3;
    modes.clear();
    EXPECT_EQ(findModesMeanShift(histogram, 32, 1.0f, modes), 0);
    ASSERT_EQ(modes.size(), 4u);

    // Equal non-zero bins all round: every climb circles; it must still stop.
    for (float& h : histogram) h = 1.0f;
    modes.clear();
    findModesMeanShift(histogram, 32, 1.0f, modes);
    EXPECT_FALSE(modes.empty());
}

// A supersampled X-junction at (cx, cy) with edges along angles a1 and a2, values in [0, 1].
cv::Mat xJunction(int size, double cx, double cy, double a1, double a2) {
    cv::Mat img(size, size, CV_32FC1);
    const int n = 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum = 0;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const double px = x - 0.5 + (j + 0.5) / n - cx,
                                 py = y - 0.5 + (i + 0.5) / n - cy;
                    const double s1 = -std::sin(a1) * px + std::cos(a1) * py;
                    const double s2 = -std::sin(a2) * px + std::cos(a2) * py;
                    sum += (s1 > 0) == (s2 > 0) ? 0.85 : 0.15;
                }
            img.at<float>(y, x) = static_cast<float>(sum / (n * n));
        }
    cv::GaussianBlur(img, img, cv::Size(0, 0), 0.7);
    return img;
}

struct Gradients {
    MatPtr du, dv, weight, angle;
};

Gradients gradients(const CvMat* img) {
    MatPtr ext = makeMat(img->rows + 2, img->cols + 2, CV_32FC1);
    extendImg(img, ext.get(), 1);
    Gradients g{makeMat(img->rows, img->cols, CV_32FC1), makeMat(img->rows, img->cols, CV_32FC1),
                makeMat(img->rows, img->cols, CV_32FC1), makeMat(img->rows, img->cols, CV_32FC1)};
    MatPtr ku = rigcal::gradientKernel(false), kv = rigcal::gradientKernel(true);
    cvFilter2D_FullCompute(nullptr, ext.get(), g.du.get(), ku.get(), 1);
    cvFilter2D_FullCompute(nullptr, ext.get(), g.dv.get(), kv.get(), 1);
    rigcal::magnitudeAndAngle(g.du.get(), g.dv.get(), g.weight.get(), g.angle.get(), false);
    return g;
}

// The angle of a direction folded into [0, pi).
double folded(cv::Point_<double> v) {
    double a = std::atan2(v.y, v.x);
    return a < 0 ? a + CV_PI : a;
}

TEST(CornerRefinement, FindsTheDirectionsAndTheSubPixelPosition) {
    const double cx = 30.37, cy = 29.71, a1 = 0.3, a2 = 1.9;
    cv::Mat image = xJunction(60, cx, cy, a1, a2);
    CvMat img = cvMat(image.rows, image.cols, CV_32FC1, image.data);
    Gradients g = gradients(&img);
    cv::Point_<double> p(30, 30), v1, v2;
    refineOneCorner(g.du.get(), g.dv.get(), g.weight.get(), g.angle.get(), p, v1, v2, 10, 16);
    EXPECT_NEAR(p.x, cx, 0.03);
    EXPECT_NEAR(p.y, cy, 0.03);
    const double angles[2] = {folded(v1), folded(v2)};
    EXPECT_NEAR(std::min(angles[0], angles[1]), a1, 0.03);
    EXPECT_NEAR(std::max(angles[0], angles[1]), a2, 0.03);

    // A start too far from any corner has nothing to refine: both directions come out zero.
    cv::Mat flat(60, 60, CV_32FC1, cv::Scalar(0.5));
    CvMat flatImg = cvMat(60, 60, CV_32FC1, flat.data);
    Gradients f = gradients(&flatImg);
    cv::Point_<double> q(30, 30), w1(1, 1), w2(1, 1);
    refineOneCorner(f.du.get(), f.dv.get(), f.weight.get(), f.angle.get(), q, w1, w2, 10, 16);
    EXPECT_EQ(w1, cv::Point_<double>(0, 0));
    EXPECT_EQ(q, cv::Point_<double>(30, 30));
}

// The score as written first: the normalised filter divided element by element and the four
// template responses summed one after another; the library's faster order must give the same
// bits.
double scoreReference(const CvMat* image, const CvMat* weight, cv::Point_<double> v1,
                      cv::Point_<double> v2, int r) {
    const int n = 2 * r + 1, count = n * n;
    std::vector<double> filter(count, -1.0);
    for (int q = 0; q < n; ++q)
        for (int c = 0; c < n; ++c) {
            const double pu = c - r, pv = q - r;
            const double a1 = pu * v1.x + pv * v1.y, a2 = pu * v2.x + pv * v2.y;
            if (std::hypot(pu - a1 * v1.x, pv - a1 * v1.y) <= 1.5 ||
                std::hypot(pu - a2 * v2.x, pv - a2 * v2.y) <= 1.5)
                filter[q * n + c] = 1.0;
        }
    double filterMean = 0, weightMean = 0;
    for (int i = 0; i < count; ++i) {
        filterMean += filter[i];
        weightMean += weight->data.fl[i];
    }
    filterMean /= count;
    weightMean /= count;
    double filterVar = 0, weightVar = 0;
    for (int i = 0; i < count; ++i) {
        filterVar += (filter[i] - filterMean) * (filter[i] - filterMean);
        weightVar += (weight->data.fl[i] - weightMean) * (weight->data.fl[i] - weightMean);
    }
    const double filterSdv = std::sqrt(filterVar / count), weightSdv = std::sqrt(weightVar / count);
    double gradient = std::nan("");
    if (filterSdv > 0 && weightSdv > 0) {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ((weight->data.fl[i] - weightMean) / weightSdv) *
                   ((filter[i] - filterMean) / filterSdv);
        gradient = sum / (count - 1);
    }
    Templates t(r);
    createCorrelationPatch(static_cast<float>(std::atan2(v1.y, v1.x)),
                           static_cast<float>(std::atan2(v2.y, v2.x)), static_cast<float>(r),
                           t.m[0].get(), t.m[1].get(), t.m[2].get(), t.m[3].get());
    double responses[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < count; ++i)
            responses[k] += static_cast<float>(t.m[k]->data.fl[i] * image->data.fl[i]);
    const double a1 = responses[0], a2 = responses[1], b1 = responses[2], b2 = responses[3];
    const double mu = (a1 + a2 + b1 + b2) * 0.25;
    const double case1 = std::min(std::min(a1 - mu, a2 - mu), std::min(mu - b1, mu - b2));
    const double case2 = std::min(std::min(mu - a1, mu - a2), std::min(b1 - mu, b2 - mu));
    const double intensity = std::max(case1, case2);
    if (std::isnan(gradient)) return gradient;
    return std::max(gradient, 0.0) * std::max(intensity, 0.0);
}

// Scores of windows around X-junctions at sub-pixel positions, with noise, for directions near
// and far from the true ones and every radius the detector and the refinement use, bit for bit
// against the reference order.
TEST(CornerScore, EqualsTheReferenceOrderBitForBit) {
    cv::RNG random(5);
    for (int r : {3, 4, 8, 9, 12}) {
        const int n = 2 * r + 1;
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(testing::Message() << "radius " << r << ", case " << k);
            const double a1 = 0.2 * k, a2 = a1 + 1.2 + 0.05 * k;
            cv::Mat image = xJunction(n, r + 0.1 * k - 0.4, r - 0.07 * k, a1, a2);
            cv::Mat noise(n, n, CV_32FC1);
            random.fill(noise, cv::RNG::UNIFORM, 0.0, 0.03 * (k % 3));
            image += noise;
            CvMat img = cvMat(n, n, CV_32FC1, image.data);
            Gradients g = gradients(&img);
            const double skew = k % 2 == 0 ? 0.0 : 0.3;
            const cv::Point_<double> v1(std::cos(a1 + skew), std::sin(a1 + skew));
            const cv::Point_<double> v2(-std::cos(a2), -std::sin(a2));
            const double ours = cornerCorrelationScore(&img, g.weight.get(), v1, v2, r);
            const double reference = scoreReference(&img, g.weight.get(), v1, v2, r);
            EXPECT_EQ(std::memcmp(&ours, &reference, sizeof ours), 0) << ours << " " << reference;
        }
    }
}

TEST(CornerScore, RealCornerScoresFlatWindowIsNan) {
    cv::Mat image = xJunction(41, 20, 20, 0.3, 1.9);
    CvMat img = cvMat(41, 41, CV_32FC1, image.data);
    Gradients g = gradients(&img);
    const int radii[3] = {4, 8, 12};
    const cv::Point_<double> v1(std::cos(0.3), std::sin(0.3)), v2(std::cos(1.9), std::sin(1.9));
    const double good = scoreOneCorner(&img, g.weight.get(), radii, {20, 20}, v1, v2);
    EXPECT_GT(good, 0.01);
    const cv::Point_<double> w1(1, 0), w2(0, 1);
    EXPECT_LT(scoreOneCorner(&img, g.weight.get(), radii, {20, 20}, w1, w2), good);

    cv::Mat flat(9, 9, CV_32FC1, cv::Scalar(0.5)), zero(9, 9, CV_32FC1, cv::Scalar(0));
    CvMat flatImg = cvMat(9, 9, CV_32FC1, flat.data), flatWeight = cvMat(9, 9, CV_32FC1, zero.data);
    EXPECT_TRUE(std::isnan(cornerCorrelationScore(&flatImg, &flatWeight, v1, v2, 4)));
}

std::vector<MatPtr> fullResolutionTemplates() {
    const float rows[4][3] = {{0.0f, 1.5707964f, 8},
                              {0.7853982f, -0.7853982f, 8},
                              {0.0f, 1.5707964f, 16},
                              {0.7853982f, -0.7853982f, 16}};
    std::vector<MatPtr> t;
    for (const auto& row : rows) {
        const int r = static_cast<int>(row[2] + 0.5);
        Templates set(r);
        createCorrelationPatch(row[0], row[1], static_cast<float>(r), set.m[0].get(),
                               set.m[1].get(), set.m[2].get(), set.m[3].get());
        for (MatPtr& m : set.m) {
            cvFlip(m.get(), m.get(), -1);
            t.push_back(std::move(m));
        }
    }
    return t;
}

TEST(FullResolution, WindowWithOneCornerAndFlatWindow) {
    const std::vector<MatPtr> owned = fullResolutionTemplates();
    std::vector<CvMat*> templates;
    for (const MatPtr& m : owned) templates.push_back(m.get());

    cv::Mat image = xJunction(19, 9.4, 8.7, 0.5, 2.2);
    CvMat window = cvMat(19, 19, CV_32FC1, image.data);
    cv::Point_<double> result;
    betterResolutionCorners(&window, result, templates, {9, 9});
    EXPECT_NEAR(result.x, 9.4, 0.1);
    EXPECT_NEAR(result.y, 8.7, 0.1);

    // A window clipped at the image's top-left corner: positions stay window coordinates (the
    // replicated border costs some accuracy this close to the edge). The start lies about 2.5
    // pixels from the corner, so only a found corner lands within the tolerance, never the start
    // handed back unchanged.
    cv::Mat clipped = xJunction(13, 3.2, 4.6, 0.5, 2.2);
    CvMat clippedWindow = cvMat(13, 13, CV_32FC1, clipped.data);
    const cv::Point_<double> clippedStart(5, 6.5);
    betterResolutionCorners(&clippedWindow, result, templates, clippedStart);
    EXPECT_NEAR(result.x, 3.2, 0.5);
    EXPECT_NEAR(result.y, 4.6, 0.5);

    cv::Mat flat(19, 19, CV_32FC1, cv::Scalar(0.4));
    CvMat flatWindow = cvMat(19, 19, CV_32FC1, flat.data);
    betterResolutionCorners(&flatWindow, result, templates, {7, 11});
    EXPECT_EQ(result, cv::Point_<double>(7, 11));
}

// Windows refined a batch at a time equal the windows refined one by one, bit for bit: corners
// at sub-pixel positions and angles that vary per window, noise, a flat window (the start comes
// back) and a window with a second corner, in a full batch and in a short one (the unused lanes
// must not leak into the results).
TEST(FullResolution, BatchedWindowsEqualWindowsRefinedAlone) {
    const std::vector<MatPtr> owned = fullResolutionTemplates();
    std::vector<CvMat*> templates;
    for (const MatPtr& m : owned) templates.push_back(m.get());
    const std::vector<rigcal::CorrelationTaps> taps = rigcal::fullResolutionTaps(templates);
    constexpr int kBatch = rigcal::RefinementScratch::kBatch;
    cv::RNG random(11);
    std::vector<cv::Mat> windows;
    for (int w = 0; w < kBatch; ++w) {
        cv::Mat image = xJunction(19, 6 + 0.37 * w, 12 - 0.29 * w, 0.1 * w, 1.6 + 0.05 * w);
        cv::Mat noise(19, 19, CV_32FC1);
        random.fill(noise, cv::RNG::NORMAL, 0, 0.02 * (w % 4));
        windows.push_back(image + noise);
    }
    windows[3].setTo(0.4);
    windows[7] = xJunction(41, 14, 14, 0.4, 2.0)(cv::Rect(5, 6, 19, 19)).clone();
    for (int count : {kBatch, 5}) {
        SCOPED_TRACE(testing::Message() << count << " windows");
        rigcal::RefinementScratch alone(taps), batched(taps);
        cv::Point_<double> starts[kBatch], results[kBatch];
        for (int w = 0; w < count; ++w) {
            starts[w] = cv::Point_<double>(9 - w % 3, 8 + w % 2);
            CvMat window = batched.batchWindow(w);
            std::memcpy(window.data.fl, windows[w].data, sizeof(float) * 19 * 19);
        }
        batched.refineBatch(count, results, starts);
        for (int w = 0; w < count; ++w) {
            CvMat window = cvMat(19, 19, CV_32FC1, windows[w].data);
            cv::Point_<double> expected;
            alone.refine(&window, expected, starts[w]);
            EXPECT_EQ(std::memcmp(&results[w], &expected, sizeof expected), 0)
                << "window " << w << ": " << results[w] << " against " << expected;
        }
    }
}

}  // namespace
