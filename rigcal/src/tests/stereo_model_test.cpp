// Stereo camera model: projection and its derivatives against OpenCV's projectPoints and
// finite differences, motion composition against composeRT, and the Gauss-Newton refinement
// on synthetic pairs.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "cv_mat_ptr.h"
#include "stereo/stereo_model.h"

namespace {

using rigcal::MatPtr;

// Builds a cv::Mat header over the CvMat that m owns without copying, so the view is valid only
// while m still holds that matrix.
cv::Mat view(const MatPtr& m) {
    return cv::cvarrToMat(m.get());
}

// A size mismatch ends only this helper, because ASSERT in a void function just returns. The
// tolerance is relative to the largest magnitude in expected, with a floor of 1: an expected
// maximum of 1200 at tolerance 1e-9 allows an error of 1.2e-6.
void expectNear(const cv::Mat& actual, const cv::Mat& expected, double tolerance,
                const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // The floor of 1 keeps near-zero expectations, such as distortion columns, from needing an
    // absolute error below the tolerance itself.
    const double scale = std::max(1.0, cv::norm(expected, cv::NORM_INF));
    EXPECT_LE(cv::norm(actual, expected, cv::NORM_INF), tolerance * scale)
        << what << "\nactual\n"
        << actual << "\nexpected\n"
        << expected;
}

// A small tilted grid of planar points, (x, y) pairs.
std::vector<double> planarGrid(int cols, int rows, double step) {
    // Points are interleaved x, y, with x varying fastest. They are offset by (-40, -25), so a 6
    // by 4 grid at step 15 spans x from -40 to 35 and y from -25 to 20.
    std::vector<double> X;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            X.push_back(c * step - 40.0);
            X.push_back(r * step - 25.0);
        }
    return X;
}

// The fields follow the argument order of project_points, with k as k1, k2, k3, p1, p2. Every
// member is a double, which numericColumn relies on to address any scalar by its offset from the
// start of the struct.
struct Model {
    double om[3], T[3], f[2], c[2], k[5], alpha;
};

// Projection with all six derivatives, owned.
struct Projected {
    std::vector<double> xp;
    MatPtr dom, dT, df, dc, dk, dalpha;
};

// The point count is half the number of coordinates. project_points fills the six raw Jacobian
// pointers, and the MatPtr members then own them, so they are released together with the
// Projected.
Projected projectWith(const std::vector<double>& X, const Model& m) {
    const int n = static_cast<int>(X.size() / 2);
    Projected out;
    out.xp.resize(X.size());
    CvMat *dom, *dT, *df, *dc, *dk, *dalpha;
    project_points(X.data(), n, m.om, m.T, m.f, m.c, m.k, m.alpha, out.xp.data(), dom, dT, df, dc,
                   dk, dalpha);
    out.dom.reset(dom);
    out.dT.reset(dT);
    out.df.reset(df);
    out.dc.reset(dc);
    out.dk.reset(dk);
    out.dalpha.reset(dalpha);
    return out;
}

// Every model has zero skew because OpenCV's projectPoints has no skew term. The third model is an
// undistorted camera with no rotation.
const Model kModels[] = {
    // om, T, f, c, k (k1, k2, k3, p1, p2), alpha
    {{0.1, -0.2, 0.05}, {5, -3, 400}, {1200, 1180}, {640, 360}, {-0.2, 0.08, -0.01, 0, 0}, 0},
    {{-0.3, 0.25, 0.4}, {-20, 10, 300}, {900, 905}, {320, 250}, {0.1, -0.05, 0.02, 1e-3, -2e-3}, 0},
    {{0.0, 0.0, 0.0}, {0, 0, 500}, {1000, 1000}, {500, 400}, {0, 0, 0, 0, 0}, 0},
};

// OpenCV's Jacobian columns are 0 to 2 for the rotation vector, 3 to 5 for translation, 6 and 7
// for the focal lengths, 8 and 9 for the principal point and 10 to 14 for distortion in OpenCV's
// order.
TEST(ProjectPoints, ValuesAndDerivativesAgreeWithOpenCvWithoutSkew) {
    const std::vector<double> X = planarGrid(6, 4, 15.0);
    std::vector<cv::Point3d> points;
    for (size_t i = 0; i < X.size(); i += 2) points.emplace_back(X[i], X[i + 1], 0.0);
    for (const Model& m : kModels) {
        SCOPED_TRACE(::testing::Message() << "om " << m.om[0] << " k1 " << m.k[0]);
        const Projected p = projectWith(X, m);

        const cv::Matx33d K(m.f[0], 0, m.c[0], 0, m.f[1], m.c[1], 0, 0, 1);
        // OpenCV orders the distortion k1, k2, p1, p2, k3.
        const std::vector<double> dist = {m.k[0], m.k[1], m.k[3], m.k[4], m.k[2]};
        std::vector<cv::Point2d> image;
        cv::Mat J;
        cv::projectPoints(points, cv::Vec3d(m.om), cv::Vec3d(m.T), K, dist, image, J);
        // The interleaved pixels are reshaped to one row per point with x and y columns, the same
        // layout as the reshaped OpenCV output.
        expectNear(cv::Mat(p.xp).reshape(1, static_cast<int>(points.size())),
                   cv::Mat(image).reshape(1), 1e-9, "pixels");
        expectNear(view(p.dom), J.colRange(0, 3), 1e-8, "d/dom");
        expectNear(view(p.dT), J.colRange(3, 6), 1e-8, "d/dT");
        expectNear(view(p.df), J.colRange(6, 8), 1e-8, "d/df");
        expectNear(view(p.dc), J.colRange(8, 10), 1e-8, "d/dc");
        cv::Mat dk;
        // Columns 10, 11, 14, 12 and 13 put OpenCV's k1, k2, p1, p2, k3 derivatives into this
        // model's k1, k2, k3, p1, p2 order.
        cv::hconcat(std::vector<cv::Mat>{J.col(10), J.col(11), J.col(14), J.col(12), J.col(13)},
                    dk);
        expectNear(view(p.dk), dk, 1e-8, "d/dk");
    }
}

// Central differences of the pixels with respect to one scalar of the model.
// `value` points into `m`.
cv::Mat numericColumn(const std::vector<double>& X, const Model& m, const double* value, double h) {
    // The perturbation is applied to copies, so the caller's model is unchanged. Because value
    // points into m, its offset in doubles selects the same field in both copies.
    Model plus = m, minus = m;
    const ptrdiff_t offset = value - reinterpret_cast<const double*>(&m);
    reinterpret_cast<double*>(&plus)[offset] += h;
    reinterpret_cast<double*>(&minus)[offset] -= h;
    const Projected a = projectWith(X, plus), b = projectWith(X, minus);
    // The result has one row per pixel coordinate, 2n in all, matching the rows of the analytic
    // Jacobians.
    cv::Mat column(static_cast<int>(X.size()), 1, CV_64F);
    for (size_t i = 0; i < X.size(); ++i)
        column.at<double>(static_cast<int>(i)) = (a.xp[i] - b.xp[i]) / (2 * h);
    return column;
}

// A small nonzero skew makes this test cover the skew derivative, which the OpenCV comparison
// cannot check.
TEST(ProjectPoints, EveryDerivativeWithSkewMatchesFiniteDifferences) {
    const std::vector<double> X = planarGrid(5, 3, 20.0);
    Model m{{0.2, -0.1, 0.3},
            {12, -7, 350},
            {1100, 1090},
            {620, 340},
            {-0.15, 0.05, -0.01, 2e-3, -1e-3},
            0.01};
    const Projected p = projectWith(X, m);
    struct Column {
        const char* name;
        double* value;
        cv::Mat analytic;
        double step;
    };
    // Steps are larger for the translation depth, focal lengths and principal point, whose values
    // are in the hundreds, and small for rotation and distortion. The analytic columns come from
    // the unperturbed projection.
    const std::vector<Column> columns = {
        {"om0", &m.om[0], view(p.dom).col(0), 1e-6}, {"om1", &m.om[1], view(p.dom).col(1), 1e-6},
        {"om2", &m.om[2], view(p.dom).col(2), 1e-6}, {"T0", &m.T[0], view(p.dT).col(0), 1e-4},
        {"T1", &m.T[1], view(p.dT).col(1), 1e-4},    {"T2", &m.T[2], view(p.dT).col(2), 1e-3},
        {"fx", &m.f[0], view(p.df).col(0), 1e-3},    {"fy", &m.f[1], view(p.df).col(1), 1e-3},
        {"cx", &m.c[0], view(p.dc).col(0), 1e-3},    {"cy", &m.c[1], view(p.dc).col(1), 1e-3},
        {"k1", &m.k[0], view(p.dk).col(0), 1e-6},    {"k2", &m.k[1], view(p.dk).col(1), 1e-6},
        {"k3", &m.k[2], view(p.dk).col(2), 1e-6},    {"p1", &m.k[3], view(p.dk).col(3), 1e-6},
        {"p2", &m.k[4], view(p.dk).col(4), 1e-6},    {"alpha", &m.alpha, view(p.dalpha), 1e-6},
    };
    for (const Column& c : columns) {
        expectNear(c.analytic, numericColumn(X, m, c.value, c.step), 1e-6, c.name);
    }
}

// With no rotation, unit depth and a point on the z = 0 plane, the normalised coordinates are the
// inputs themselves. For example, (3, -2) maps to (800*3+320, 700*(-2)+240) = (2720, -1160).
TEST(ProjectPoints, UndistortedFrontalPointIsScaledAndShifted) {
    const std::vector<double> X = {3.0, -2.0, -0.5, 0.25};
    const Model m{{0, 0, 0}, {0, 0, 1}, {800, 700}, {320, 240}, {0, 0, 0, 0, 0}, 0};
    const Projected p = projectWith(X, m);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(p.xp[2 * i], 800 * X[2 * i] + 320);
        EXPECT_DOUBLE_EQ(p.xp[2 * i + 1], 700 * X[2 * i + 1] + 240);
        // The principal point derivative is the identity for each point, with no cross terms.
        EXPECT_EQ(view(p.dc).at<double>(2 * i, 0), 1.0);
        EXPECT_EQ(view(p.dc).at<double>(2 * i, 1), 0.0);
        EXPECT_EQ(view(p.dc).at<double>(2 * i + 1, 0), 0.0);
        EXPECT_EQ(view(p.dc).at<double>(2 * i + 1, 1), 1.0);
        // Skew enters only the x pixel, as fx times y: for the first point this is 800 * -2 =
        // -1600.
        EXPECT_DOUBLE_EQ(view(p.dalpha).at<double>(2 * i, 0), 800 * X[2 * i + 1]);
        EXPECT_EQ(view(p.dalpha).at<double>(2 * i + 1, 0), 0.0);
    }
}

TEST(ProjectPoints, VectorFormProjectsTheFirstPointsLikeTheArrayForm) {
    const std::vector<double> X = planarGrid(4, 3, 10.0);
    const Model& m = kModels[1];
    const Projected p = projectWith(X, m);
    std::vector<cv::Point3d> points;
    for (size_t i = 0; i < X.size(); i += 2) points.emplace_back(X[i], X[i + 1], 0.0);
    const double skewed[5] = {m.k[0], m.k[1], m.k[2], m.k[3], m.k[4]};
    // The buffer is prefilled with -1 and sized for exactly five points, to compare the vector
    // form, given a count of 5, with the first ten values of the array form.
    std::vector<double> xp(2 * 5, -1.0);
    project_points(points, m.om, m.T, m.f, m.c, skewed, m.alpha, xp.data(), 5);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(xp[i], p.xp[i], 1e-9) << i;

    // Points off the board plane go through the full rotation.
    const std::vector<cv::Point3d> solid = {{1, 2, 3}, {-4, 0.5, 10}};
    std::vector<cv::Point2d> expected;
    const cv::Matx33d K(m.f[0], 0, m.c[0], 0, m.f[1], m.c[1], 0, 0, 1);
    cv::projectPoints(solid, cv::Vec3d(m.om), cv::Vec3d(m.T), K,
                      std::vector<double>{m.k[0], m.k[1], m.k[3], m.k[4], m.k[2]}, expected);
    double out[4];
    // This call passes a skew of 0, so it matches OpenCV's skew-free projectPoints for points with
    // nonzero z.
    project_points(solid, m.om, m.T, m.f, m.c, skewed, 0.0, out, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(out[2 * i], expected[i].x, 1e-9);
        EXPECT_NEAR(out[2 * i + 1], expected[i].y, 1e-9);
    }
}

TEST(ComposeMotion, AgreesWithOpenCvComposeRT) {
    const cv::Vec3d om1(0.3, -0.2, 0.1), T1(10, -5, 300), om2(-0.05, 0.4, 0.02), T2(-60, 1, 2);
    cv::Vec3d om3, T3;
    // compose_motion fills the eight derivative pointers in composeRT's order: the new rotation by
    // om1, T1, om2 and T2, then the new translation by the same four. The vector then owns them.
    CvMat* d[8];
    compose_motion(om1.val, T1.val, om2.val, T2.val, om3.val, T3.val, d[0], d[1], d[2], d[3], d[4],
                   d[5], d[6], d[7]);
    std::vector<MatPtr> owned;
    for (CvMat* m : d) owned.emplace_back(m);

    cv::Mat rvec3, tvec3, expected[8];
    cv::composeRT(om1, T1, om2, T2, rvec3, tvec3, expected[0], expected[1], expected[2],
                  expected[3], expected[4], expected[5], expected[6], expected[7]);
    // The composed pose is checked to 1e-12 and its derivatives to 1e-9, relative to each expected
    // magnitude.
    expectNear(cv::Mat(om3), rvec3, 1e-12, "om3");
    expectNear(cv::Mat(T3), tvec3, 1e-12, "T3");
    const char* names[8] = {"dom3/dom1", "dom3/dT1", "dom3/dom2", "dom3/dT2",
                            "dT3/dom1",  "dT3/dT1",  "dT3/dom2",  "dT3/dT2"};
    for (int i = 0; i < 8; ++i) expectNear(view(owned[i]), expected[i], 1e-9, names[i]);
}

TEST(ProductDerivatives, MatchTheChangeOfTheProductForRectangularFactors) {
    cv::Mat A(2, 3, CV_64F), B(3, 4, CV_64F);
    cv::randu(A, -1, 1);
    cv::randu(B, -1, 1);
    // cvMat builds headers over A's and B's data for the C interface, without a copy.
    CvMat a = cvMat(A), b = cvMat(B);
    CvMat *rawA, *rawB;
    dAB(&a, &b, rawA, rawB);
    const MatPtr dA(rawA), dB(rawB);
    // cv::Size is width by height. Each derivative has 8 rows, one per element of the 2 by 4
    // product, and one column per element of A (6) or B (12).
    ASSERT_EQ(view(dA).size(), cv::Size(6, 8));
    ASSERT_EQ(view(dB).size(), cv::Size(12, 8));
    // Column-major vectorisation: vec(M) stacks the columns.
    auto vec = [](const cv::Mat& M) { return cv::Mat(M.t()).reshape(1, M.rows * M.cols).clone(); };
    // The product is bilinear, so one unit change of an element changes it by the column exactly.
    for (int i = 0; i < 6; ++i) {
        cv::Mat E = cv::Mat::zeros(A.size(), CV_64F);
        // Column i corresponds to element (i % 2, i / 2) of A, in column-major order. For example,
        // i = 3 is row 1, column 1.
        E.at<double>(i % 2, i / 2) = 1.0;
        expectNear(view(dA).col(i), vec(E * B), 1e-15, "dAB/dA");
    }
    for (int i = 0; i < 12; ++i) {
        cv::Mat E = cv::Mat::zeros(B.size(), CV_64F);
        // For B, with its 3 rows, column i is element (i % 3, i / 3). For example, i = 7 is row 1,
        // column 2.
        E.at<double>(i % 3, i / 3) = 1.0;
        expectNear(view(dB).col(i), vec(A * E), 1e-15, "dAB/dB");
    }
}

}  // namespace
