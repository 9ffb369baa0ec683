// Levenberg-Marquardt solver: stop reasons, convergence, and the linear-algebra helpers.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calibration/levmar.h"
#include "engine_messages.h"

namespace {

// y = p0 + p1 * t at t = 0, 1, ..., n - 1.
void lineModel(double* p, double* hx, int /*m*/, int n, void* /*adata*/) {
    for (int i = 0; i < n; ++i) hx[i] = p[0] + p[1] * i;
}

// y = p0 * exp(p1 * t) + p2 at t = i / 10.
void exponentialModel(double* p, double* hx, int /*m*/, int n, void* /*adata*/) {
    for (int i = 0; i < n; ++i) hx[i] = p[0] * std::exp(p[1] * (i / 10.0)) + p[2];
}

// Output that does not depend on p and is NaN: the start residual is not finite.
void nanModel(double* /*p*/, double* hx, int /*m*/, int n, void* /*adata*/) {
    for (int i = 0; i < n; ++i) hx[i] = std::numeric_limits<double>::quiet_NaN();
}

// Linear model with many measurements, so J^T J goes through BLAS (n * m > 1024).
// y = p0 + p1 t + p2 t^2 + p3 sin(t) at t = i / 50.
void wideModel(double* p, double* hx, int /*m*/, int n, void* /*adata*/) {
    for (int i = 0; i < n; ++i) {
        const double t = i / 50.0;
        hx[i] = p[0] + p[1] * t + p[2] * t * t + p[3] * std::sin(t);
    }
}

// Runs the model once at the given parameters and returns its n outputs, which the tests then use
// as measurements; p is taken by value so that its data() is the mutable pointer the model
// signature asks for.
std::vector<double> sample(void (*model)(double*, double*, int, int, void*), std::vector<double> p,
                           int n) {
    std::vector<double> x(n);
    model(p.data(), x.data(), static_cast<int>(p.size()), n, nullptr);
    return x;
}

struct StopCase {
    const char* name;
    void (*model)(double*, double*, int, int, void*);
    std::vector<double> truth;  // parameters the measurements come from
    std::vector<double> start;
    int n;
    int itmax;
    int expectedResult;  // -2: any iteration count >= 0
    // The test passes when the stop reason the solver writes into info is any one of these.
    std::vector<int> acceptedStops;
    double expectedEvaluations;  // < 0: not checked
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class SolverStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(SolverStops, ReturnsTheCountAndReasonOfTheCase) {
    const StopCase& c = GetParam();
    // The measurements for nanModel come from lineModel, so only the model's output is NaN while
    // the data stay finite.
    std::vector<double> x = sample(c.model == nanModel ? lineModel : c.model, c.truth, c.n);
    std::vector<double> p = c.start;
    // Zeroed so that an entry the solver leaves alone reads 0 rather than garbage.
    double info[10] = {};
    const int m = static_cast<int>(p.size());
    // The two arrays after info are left null here; the later tests pass an option array, a work
    // buffer and a covariance array in these places.
    const int result = my_LEVMAR_DIF(m, c.n, c.itmax, c.model, p.data(), x.data(), nullptr, info,
                                     nullptr, nullptr, nullptr);
    if (c.expectedResult == -2) {
        EXPECT_GE(result, 0);
    } else {
        EXPECT_EQ(result, c.expectedResult);
    }
    const int stop = static_cast<int>(info[rigcal::kInfoStopReason]);
    EXPECT_NE(std::find(c.acceptedStops.begin(), c.acceptedStops.end(), stop),
              c.acceptedStops.end())
        << "stop reason " << stop;
    if (c.expectedEvaluations >= 0) {
        EXPECT_EQ(info[rigcal::kInfoEvaluations], c.expectedEvaluations);
    }
    // On success the return value is the iteration count, and info must agree with it.
    if (result >= 0) {
        EXPECT_EQ(info[rigcal::kInfoIterations], result);
    }
}

// With itmax 0 the solver returns 0 with stop reason 3 after one evaluation; an exact start stops
// at once with reason 6. A start of 0 against a truth of 1e9 gives a squared residual of 1e18
// times (1 + 4 + ... + 100) = 3.85e20, which fails the same 1e15 bound as NaN, so it returns -1
// with reason 7.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SolverStops,
    ::testing::Values(
        StopCase{"NoIterationsAllowed", lineModel, {1, 2}, {0, 0}, 10, 0, 0, {3}, 1},
        StopCase{"StartAlreadyExact", lineModel, {1, 2}, {1, 2}, 10, 50, 0, {6}, 1},
        StopCase{"StartNotFinite", nanModel, {1, 2}, {0, 0}, 10, 5, -1, {7}, 1},
        StopCase{"StartTooLarge", lineModel, {1e9, 1e9}, {0, 0}, 10, 5, -1, {7}, 1},
        StopCase{"LinearModelConverges", lineModel, {3, -0.5}, {0, 0}, 10, 100, -2, {1, 2, 6}, -1}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Nine unknowns against eight measurements must be refused before any iteration.
TEST(Solver, RefusesFewerMeasurementsThanUnknowns) {
    std::vector<double> p(9, 0.0), x(8, 0.0);
    ::testing::internal::CaptureStderr();
    const int result = my_LEVMAR_DIF(9, 8, 10, lineModel, p.data(), x.data(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "LEVMAR_DIF(): cannot solve a problem with fewer measurements [8] than unknowns "
              "[9]\n");
    EXPECT_EQ(result, -1);
}

// At the start p = {0, 0} the residuals are 3, 2.5, ..., -1.5, whose squares add up to 26.25; that
// is why the start error must exceed 10.
TEST(Solver, LinearModelReachesTheExactParametersInAFewIterations) {
    std::vector<double> x = sample(lineModel, {3, -0.5}, 10);
    std::vector<double> p = {0, 0};
    double info[10];
    const int result = my_LEVMAR_DIF(2, 10, 100, lineModel, p.data(), x.data(), nullptr, info,
                                     nullptr, nullptr, nullptr);
    EXPECT_GE(result, 1);
    EXPECT_LE(result, 10);
    EXPECT_NEAR(p[0], 3.0, 1e-7);
    EXPECT_NEAR(p[1], -0.5, 1e-8);
    EXPECT_LT(info[rigcal::kInfoFinalError], 1e-12);
    EXPECT_GT(info[rigcal::kInfoStartError], 10.0);
    EXPECT_GE(info[rigcal::kInfoJacobians], 1);
}

// From p = {1, 0, 0} the fit must reach the truth without hitting the iteration limit: reason 3 is
// what the zero-iteration case returns.
TEST(Solver, NonLinearModelConvergesFromAFarStart) {
    const std::vector<double> truth = {2.5, -1.3, 0.7};
    std::vector<double> x = sample(exponentialModel, truth, 40);
    std::vector<double> p = {1, 0, 0};
    double info[10];
    const int result = my_LEVMAR_DIF(3, 40, 200, exponentialModel, p.data(), x.data(), nullptr,
                                     info, nullptr, nullptr, nullptr);
    ASSERT_GE(result, 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], truth[i], 1e-6) << i;
    EXPECT_NE(info[rigcal::kInfoStopReason], 3);
}

TEST(Solver, LargeProblemThroughBlasGivesTheExactFit) {
    const std::vector<double> truth = {0.3, -2.0, 0.25, 1.5};
    // 300 measurements times 4 unknowns is 1200, above the 1024 at which the product takes the
    // BLAS path.
    const int n = 300;  // n * m = 1200 > 1024
    std::vector<double> x = sample(wideModel, truth, n);
    std::vector<double> p = {0, 0, 0, 0};
    // A caller-supplied work buffer of the size levmarWorkSize reports for m = 4 and this n.
    std::vector<double> work(rigcal::levmarWorkSize(4, n));
    const int result = my_LEVMAR_DIF(4, n, 100, wideModel, p.data(), x.data(), nullptr, nullptr,
                                     work.data(), nullptr, nullptr);
    ASSERT_GE(result, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], truth[i], 1e-6) << i;
}

// The two option arrays differ only in the sign of their fifth entry, so identical returns and
// parameters show that only its magnitude is used.
TEST(Solver, NegativeDifferenceStepIsUsedByItsMagnitude) {
    std::vector<double> x = sample(exponentialModel, {2.5, -1.3, 0.7}, 40);
    double positive[5] = {1e-3, 1e-17, 1e-17, 1e-17, 1e-6};
    double negative[5] = {1e-3, 1e-17, 1e-17, 1e-17, -1e-6};
    std::vector<double> a = {1, 0, 0}, b = {1, 0, 0};
    const int ra = my_LEVMAR_DIF(3, 40, 200, exponentialModel, a.data(), x.data(), positive,
                                 nullptr, nullptr, nullptr, nullptr);
    const int rb = my_LEVMAR_DIF(3, 40, 200, exponentialModel, b.data(), x.data(), negative,
                                 nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(b[0], 2.5, 1e-6);
}

TEST(Solver, CovarianceOfALineFitIsTheScaledInverseNormalMatrix) {
    // Noisy measurements of a line; covariance = sigma^2 (A^T A)^-1 with sigma^2 = SSE / (n - m).
    const double noise[8] = {0.1, -0.2, 0.05, 0.3, -0.1, -0.15, 0.2, -0.05};
    std::vector<double> x(8);
    for (int i = 0; i < 8; ++i) x[i] = 1.0 + 0.5 * i + noise[i];
    std::vector<double> p = {0, 0};
    double info[10];
    double covar[4];
    ASSERT_GE(my_LEVMAR_DIF(2, 8, 100, lineModel, p.data(), x.data(), nullptr, info, nullptr, covar,
                            nullptr),
              0);
    cv::Mat A(8, 2, CV_64F);
    for (int i = 0; i < 8; ++i) {
        A.at<double>(i, 0) = 1.0;
        A.at<double>(i, 1) = i;
    }
    // n - m = 8 - 2 = 6 gives sigma^2 from the final error; covar is compared row-major, entry i
    // at row i / 2 and column i % 2.
    cv::Mat expected = (A.t() * A).inv() * (info[rigcal::kInfoFinalError] / 6.0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(covar[i], expected.at<double>(i / 2, i % 2), 1e-6) << i;
}

TEST(SolverBlocks, FiniteLimitAndResidualNorm) {
    // The check gives 1 only for magnitudes below 1e15: zero and -9.9e14 pass, while 1e15, NaN and
    // infinity give 0.
    EXPECT_EQ(myIsInfinite(0.0), 1);
    EXPECT_EQ(myIsInfinite(-9.9e14), 1);
    EXPECT_EQ(myIsInfinite(1e15), 0);
    EXPECT_EQ(myIsInfinite(-1e15), 0);
    EXPECT_EQ(myIsInfinite(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(myIsInfinite(std::numeric_limits<double>::infinity()), 0);

    // e receives x - y, i.e. 0.5, -2 and 0, and the return value is its squared norm, 0.25 + 4 =
    // 4.25.
    double x[3] = {1, 2, 3}, y[3] = {0.5, 4, 3}, e[3];
    EXPECT_DOUBLE_EQ(my_LEVMAR_L2NRMXMY(e, x, y, 3), 0.25 + 4.0);
    EXPECT_DOUBLE_EQ(e[0], 0.5);
    EXPECT_DOUBLE_EQ(e[1], -2.0);
    EXPECT_DOUBLE_EQ(e[2], 0.0);
}

TEST(SolverBlocks, ForwardDifferenceJacobianUsesTheRelativeStepAndItsFloor) {
    // y_i = p0 * exp(p1 t_i) + p2; compare with the forward difference taken by hand.
    double p[3] = {2.0, 0.0, 1.0};
    const int n = 5;
    double hx[n], hxx[n], jac[n * 3];
    exponentialModel(p, hx, 3, n, nullptr);
    // The Jacobian is n rows by 3 columns in row-major order, so the derivative of measurement i
    // by parameter j sits at i * 3 + j.
    my_LEVMAR_FDIF_FORW_JAC_APPROX(3, n, nullptr, exponentialModel, p, hx, hxx, 1e-6, jac);
    // The parameters must come back unchanged after each perturbed evaluation.
    EXPECT_EQ(p[0], 2.0);
    EXPECT_EQ(p[1], 0.0);
    for (int i = 0; i < n; ++i) {
        const double t = i / 10.0;
        // The step for p0 is the relative factor times |p0|.
        const double d0 = std::fabs(9.999999747378752e-05 * 2.0);
        const double d1 = 1e-6;  // p1 = 0: the floor applies
        // With p1 = 0 the model is p0 + p2 at every t. The quotient is written in the same order
        // of operations as the solver, so that EXPECT_DOUBLE_EQ can match its rounding.
        EXPECT_DOUBLE_EQ(jac[i * 3 + 0], (1.0 / d0) * (((2.0 + d0) + 1.0) - (2.0 + 1.0)));
        EXPECT_DOUBLE_EQ(jac[i * 3 + 1], (1.0 / d1) * ((2.0 * std::exp(d1 * t) + 1.0) - hx[i]));
        // The model is p2 plus terms free of p2, so the difference quotient is 1 up to rounding.
        EXPECT_NEAR(jac[i * 3 + 2], 1.0, 1e-9);
    }
}

TEST(SolverBlocks, TransposedProductMatchesDirectProduct) {
    cv::Mat J(7, 3, CV_64F);
    cv::randu(J, -2.0, 2.0);
    double jtj[9];
    // J is read as 7 rows by 3 columns in row-major order, and the 3 by 3 product J^T J is written
    // row-major.
    my_LEVMAR_TRANS_MAT_MAT_MULT(7, 3, J.ptr<double>(), jtj);
    cv::Mat expected = J.t() * J;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(jtj[i], expected.at<double>(i / 3, i % 3), 1e-12);
}

TEST(SolverBlocks, SymmetricIndefiniteSystemIsSolved) {
    // A zero on the diagonal at (0, 0) rules out a plain Cholesky or unpivoted LDL^T
    // factorisation, so the solve depends on the symmetric indefinite factorisation that the
    // messages name (dsytrf).
    double A[9] = {0, 1, 2, 1, -3, 0.5, 2, 0.5, 4};  // symmetric, zero pivot at (0, 0)
    const double truth[3] = {1.5, -2.0, 0.25};
    double B[3];
    for (int i = 0; i < 3; ++i)
        B[i] = A[3 * i] * truth[0] + A[3 * i + 1] * truth[1] + A[3 * i + 2] * truth[2];
    double x[3];
    EXPECT_EQ(AX_EQ_B_BK(A, B, x, 3), 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], truth[i], 1e-12);
    // A null matrix pointer is expected to return success as well.
    EXPECT_EQ(AX_EQ_B_BK(nullptr, B, x, 3), 1);
}

struct SolveFailure {
    const char* name;
    int m;
    const char* message;
};

void PrintTo(const SolveFailure& c, std::ostream* os) {
    *os << c.name;
}

class LinearSolveFailures : public ::testing::TestWithParam<SolveFailure> {};

// A failed solve prints its message and returns 0 instead of ending the process.
TEST_P(LinearSolveFailures, PrintsAndReturnsZero) {
    // An all-zero matrix is singular for m = 2; m = 0 and m = -1 are rejected through two
    // different LAPACK argument checks.
    double A[4] = {0, 0, 0, 0}, B[2] = {1, 1}, x[2] = {7, 7};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AX_EQ_B_BK(A, B, x, GetParam().m), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinearSolveFailures,
    ::testing::Values(
        SolveFailure{"SingularMatrix", 2,
                     "LAPACK error: singular block diagonal matrix D fordsytrf_ in AX_EQ_B_BK() "
                     "[D(1, 1) is zero]\n"},
        SolveFailure{"EmptyMatrix", 0,
                     "LAPACK error: illegal value for argument 4 of dsytrf_ in AX_EQ_B_BK()\n"},
        SolveFailure{"NegativeOrder", -1,
                     "LAPACK error: illegal value for argument 2 of dsytrf_ in AX_EQ_B_BK()\n"}),
    [](const ::testing::TestParamInfo<SolveFailure>& info) {
        return std::string(info.param.name);
    });

TEST(SolverBlocks, PseudoInverseDropsNegligibleSingularValues) {
    // The second singular value, 1e-20, is negligible next to 4, so it is dropped: the
    // pseudo-inverse keeps 1 / 4 = 0.25, and the return value, the rank kept, is 1.
    double A[4] = {4, 0, 0, 1e-20};
    double B[4] = {9, 9, 9, 9};
    EXPECT_EQ(my_LEVMAR_PSEUDOINVERSE(2, A, B), 1);
    EXPECT_DOUBLE_EQ(B[0], 0.25);
    EXPECT_DOUBLE_EQ(B[1], 0.0);
    EXPECT_DOUBLE_EQ(B[2], 0.0);
    EXPECT_DOUBLE_EQ(B[3], 0.0);
}

TEST(SolverBlocks, PseudoInverseOfAFullRankMatrixIsItsInverse) {
    // Because A is not symmetric, a transposed result would fail the comparison with the row-major
    // inverse.
    double A[9] = {2, -1, 0, 1, 3, 1, 0, 1, 5};  // not symmetric: checks the orientation
    double B[9];
    EXPECT_EQ(my_LEVMAR_PSEUDOINVERSE(3, A, B), 3);
    // The cv::Mat wraps A without copying, in the same row-major layout the solver uses.
    cv::Mat inverse = cv::Mat(3, 3, CV_64F, A).inv();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(B[i], inverse.at<double>(i / 3, i % 3), 1e-12);
}

}  // namespace
