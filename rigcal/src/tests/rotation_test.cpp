// Rotation-vector conversions: values and Jacobians against OpenCV's calib3d, the extra
// column-major Jacobian against finite differences, and the argument errors.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calibration/rotation.h"
#include "rigcal/rodrigues.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Owns a CvMat that myNewtonRodrigues2 allocated and frees it at scope end. Copying is deleted
// because two holders would free the same matrix twice.
struct MatHolder {
    CvMat* m;
    explicit MatHolder(CvMat* mat) : m(mat) {}
    ~MatHolder() { cvReleaseMat(&m); }
    MatHolder(const MatHolder&) = delete;
    MatHolder& operator=(const MatHolder&) = delete;
};

// Builds a 3 x 1 double column vector.
cv::Mat vectorOf(double x, double y, double z) {
    return (cv::Mat_<double>(3, 1) << x, y, z);
}

// Converts through myCvRodrigues2 with cv::Mat storage; jacobian rows x cols as asked.
int convertWith(const cv::Mat& src, cv::Mat& dst, cv::Mat& jac) {
    // cvMat builds headers over the cv::Mat data, so anything the converter writes lands in dst
    // and jac.
    CvMat s = cvMat(src);
    CvMat d = cvMat(dst);
    CvMat j = cvMat(jac);
    // An empty jac passes null, so no Jacobian is asked for.
    return myCvRodrigues2(&s, &d, jac.empty() ? nullptr : &j);
}

// Both sides are converted to double, so float results can be compared with OpenCV's double
// reference; NORM_INF is the largest absolute difference.
void expectNear(const cv::Mat& actual, const cv::Mat& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    cv::Mat a, e;
    actual.convertTo(a, CV_64F);
    expected.convertTo(e, CV_64F);
    EXPECT_LE(cv::norm(a, e, cv::NORM_INF), tolerance) << "actual\n" << a << "\nexpected\n" << e;
}

// The set covers the zero vector, tiny norms (1e-17, and about 2.2e-7 for the eighth), a quarter
// turn about x, and norms near pi such as 3.1 and about 3.07 for (2.9, -0.8, 0.6).
const std::vector<cv::Vec3d> kVectors = {
    {0, 0, 0},   {1e-17, 0, 0},    {kPi / 2, 0, 0},  {0.1, 0.2, 0.3},  {-1.2, 0.4, 2.0},
    {0, 0, 3.1}, {2.9, -0.8, 0.6}, {1e-7, -2e-7, 0}, {0.5, -0.5, 0.5},
};

TEST(Rodrigues, VectorToMatrixAgreesWithOpenCvInBothDepths) {
    for (int depth : {CV_64F, CV_32F}) {
        for (const cv::Vec3d& v : kVectors) {
            SCOPED_TRACE(::testing::Message() << v << " depth " << depth);
            cv::Mat r;
            vectorOf(v[0], v[1], v[2]).convertTo(r, depth);
            // The Jacobian is accepted as 3x9 or 9x3. The 9x3 form must equal the transpose of
            // OpenCV's 3x9 result.
            cv::Mat R(3, 3, depth), J(3, 9, depth), Jt(9, 3, depth);
            ASSERT_EQ(convertWith(r, R, J), 1);
            cv::Mat R2(3, 3, depth);
            ASSERT_EQ(convertWith(r, R2, Jt), 1);

            cv::Mat expectedR, expectedJ;
            cv::Rodrigues(vectorOf(v[0], v[1], v[2]), expectedR, expectedJ);  // J: 3 x 9
            // Float results get 1e-6, since a float carries only about seven significant digits.
            const double tol = depth == CV_64F ? 1e-12 : 1e-6;
            expectNear(R, expectedR, tol);
            expectNear(J, expectedJ, tol);
            expectNear(Jt, expectedJ.t(), tol);
        }
    }
}

TEST(Rodrigues, MatrixToVectorAgreesWithOpenCv) {
    std::vector<cv::Mat> matrices;
    for (const cv::Vec3d& v : kVectors) {
        cv::Mat R;
        cv::Rodrigues(vectorOf(v[0], v[1], v[2]), R);
        matrices.push_back(R);
    }
    // Two half turns, about x and about y. Their trace is -1, the case where the angle is pi.
    matrices.push_back((cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1));
    matrices.push_back((cv::Mat_<double>(3, 3) << -1, 0, 0, 0, 1, 0, 0, 0, -1));
    for (const cv::Mat& R : matrices) {
        SCOPED_TRACE(::testing::Message() << R);
        cv::Mat r(3, 1, CV_64F), J(3, 9, CV_64F);
        ASSERT_EQ(convertWith(R, r, J), 1);
        cv::Mat expectedR, expectedJ;
        // For matrix input OpenCV gives a 9x3 Jacobian, while the converter fills the 3x9 matrix
        // it was given, so the reference is transposed.
        cv::Rodrigues(R, expectedR, expectedJ);  // J: 9 x 3
        expectNear(r, expectedR, 1e-12);
        expectNear(J, expectedJ.t(), 1e-9);
    }
}

TEST(Rodrigues, WorkedExamples) {
    // J stays empty, so every call below asks for no Jacobian.
    cv::Mat R(3, 3, CV_64F), J;
    ASSERT_EQ(convertWith(vectorOf(0, 0, 0), R, J), 1);
    expectNear(R, cv::Mat::eye(3, 3, CV_64F), 0);

    // A 1 x 3 row is accepted as a vector output as well as a 3 x 1 column.
    cv::Mat r(1, 3, CV_64F);
    ASSERT_EQ(convertWith(cv::Mat::eye(3, 3, CV_64F), r, J), 1);
    expectNear(r, cv::Mat::zeros(1, 3, CV_64F), 0);

    ASSERT_EQ(convertWith(vectorOf(kPi / 2, 0, 0), R, J), 1);
    // A quarter turn about x maps y to z and z to -y.
    expectNear(R, (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 0, -1, 0, 1, 0), 1e-15);
    ASSERT_EQ(convertWith(R, r, J), 1);
    expectNear(r, (cv::Mat_<double>(1, 3) << kPi / 2, 0, 0), 1e-15);

    cv::Mat halfTurn = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
    ASSERT_EQ(convertWith(halfTurn, r, J), 1);
    // The half turn about x gives angle pi on the x axis.
    expectNear(r, (cv::Mat_<double>(1, 3) << kPi, 0, 0), 1e-15);
}

TEST(Rodrigues, NonOrthogonalInputIsConvertedAsItsNearestRotation) {
    cv::Mat R;
    cv::Rodrigues(vectorOf(0.3, -0.2, 0.9), R);
    cv::Mat noisy = R.clone();
    noisy.at<double>(0, 1) += 0.01;
    noisy.at<double>(2, 0) -= 0.02;
    cv::Mat w, u, vt;
    // With noisy = U W Vt, the rotation nearest to it is U Vt; its vector is the reference.
    cv::SVD::compute(noisy, w, u, vt);
    cv::Mat nearest = u * vt;
    cv::Mat expected;
    cv::Rodrigues(nearest, expected);
    cv::Mat r(3, 1, CV_64F), J;
    ASSERT_EQ(convertWith(noisy, r, J), 1);
    expectNear(r, expected, 1e-12);
}

TEST(Rodrigues, OutOfRangeMatrixGivesZeroOutputs) {
    // Entries of 150, 100, NaN or infinity make the call return 0. The outputs start at 5, so an
    // all-zero result shows both were overwritten with zeros; 100 already counts as out of range.
    for (double bad : {150.0, 100.0, std::nan(""), HUGE_VAL}) {
        cv::Mat R = cv::Mat::eye(3, 3, CV_64F);
        R.at<double>(1, 2) = bad;
        cv::Mat r(3, 1, CV_64F, cv::Scalar(5)), J(3, 9, CV_64F, cv::Scalar(5));
        EXPECT_EQ(convertWith(R, r, J), 0) << bad;
        EXPECT_EQ(cv::countNonZero(r), 0);
        EXPECT_EQ(cv::countNonZero(J), 0);
    }
    cv::Mat R = cv::Mat::eye(3, 3, CV_64F);
    R.at<double>(0, 1) = -100.0;  // the range is half-open: -100 is inside
    cv::Mat r(3, 1, CV_64F), J;
    EXPECT_EQ(convertWith(R, r, J), 1);
}

TEST(Rodrigues, VectorLayoutsFollowTheirSteps) {
    // A 1x1 three-channel vector in, and a 3x1 column with a padded row step out.
    cv::Mat src(1, 1, CV_64FC3, cv::Scalar(0.1, 0.2, 0.3));
    cv::Mat R(3, 3, CV_64F), J;
    ASSERT_EQ(convertWith(src, R, J), 1);
    cv::Mat expectedR;
    cv::Rodrigues(vectorOf(0.1, 0.2, 0.3), expectedR);
    expectNear(R, expectedR, 1e-15);

    // Column 2 of a 3 x 4 float matrix has a row step of four floats, so its three values must
    // land down that column and leave columns 1 and 3 at -1.
    cv::Mat wide(3, 4, CV_32F, cv::Scalar(-1));
    cv::Mat column = wide.col(2);
    cv::Mat Rf;
    expectedR.convertTo(Rf, CV_32F);
    ASSERT_EQ(convertWith(Rf, column, J), 1);
    expectNear(column, vectorOf(0.1, 0.2, 0.3), 1e-6);
    EXPECT_EQ(wide.at<float>(1, 1), -1.0f);
    EXPECT_EQ(wide.at<float>(1, 3), -1.0f);
}

// dJ of a vector input against central differences of R(r), rows in column-major order.
TEST(NewtonRodrigues, VectorJacobianMatchesFiniteDifferences) {
    for (const cv::Vec3d& v : kVectors) {
        // Near-zero vectors are skipped here, since central differences there are checked exactly
        // by the zero-vector test.
        if (cv::norm(v) < 1e-3) continue;  // the limit is checked below
        SCOPED_TRACE(::testing::Message() << v);
        cv::Mat r = vectorOf(v[0], v[1], v[2]);
        cv::Mat R(3, 3, CV_64F);
        CvMat src = cvMat(r), dst = cvMat(R);
        CvMat* dJ = nullptr;
        // The function allocates dJ and hands it back through the last argument; the caller owns
        // it and MatHolder frees it.
        ASSERT_EQ(myNewtonRodrigues2(&src, &dst, nullptr, dJ), 1);
        MatHolder hold(dJ);
        ASSERT_EQ(dJ->rows, 9);
        ASSERT_EQ(dJ->cols, 3);
        ASSERT_EQ(CV_MAT_TYPE(dJ->type), CV_64FC1);
        // A step of 1e-6 keeps the central-difference error well inside the 1e-8 tolerance used
        // below.
        const double h = 1e-6;
        for (int i = 0; i < 3; ++i) {
            cv::Mat plus = r.clone(), minus = r.clone();
            plus.at<double>(i) += h;
            minus.at<double>(i) -= h;
            cv::Mat Rp, Rm;
            cv::Rodrigues(plus, Rp);
            cv::Rodrigues(minus, Rm);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) {
                    const double fd = (Rp.at<double>(row, col) - Rm.at<double>(row, col)) / (2 * h);
                    // Row row+3*col follows R in column-major order, e.g. R(1,2) is row 7.
                    EXPECT_NEAR(cvmGet(dJ, row + 3 * col, i), fd, 1e-8) << row << "," << col;
                }
        }
    }
}

TEST(NewtonRodrigues, ZeroVectorGivesTheLimitPattern) {
    cv::Mat r = vectorOf(0, 0, 0), R(3, 3, CV_64F);
    CvMat src = cvMat(r), dst = cvMat(R);
    CvMat* dJ = nullptr;
    ASSERT_EQ(myNewtonRodrigues2(&src, &dst, nullptr, dJ), 1);
    MatHolder hold(dJ);
    double expected[9][3] = {};
    expected[5][0] = expected[6][1] = expected[1][2] = 1;
    expected[7][0] = expected[2][1] = expected[3][2] = -1;
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cvmGet(dJ, k, i), expected[k][i]) << k << "," << i;
}

// For a matrix input, dJ (dr/dR over column-major R) chained with dR/dr is the identity.
TEST(NewtonRodrigues, MatrixJacobianInvertsTheVectorJacobian) {
    for (const cv::Vec3d& v : kVectors) {
        if (cv::norm(v) < 1e-3) continue;
        SCOPED_TRACE(::testing::Message() << v);
        cv::Mat r = vectorOf(v[0], v[1], v[2]);
        cv::Mat R(3, 3, CV_64F), back(3, 1, CV_64F);
        CvMat rv = cvMat(r), Rm = cvMat(R), bv = cvMat(back);
        CvMat* dRdr = nullptr;
        CvMat* drdR = nullptr;
        ASSERT_EQ(myNewtonRodrigues2(&rv, &Rm, nullptr, dRdr), 1);
        MatHolder h1(dRdr);
        ASSERT_EQ(myNewtonRodrigues2(&Rm, &bv, nullptr, drdR), 1);
        MatHolder h2(drdR);
        ASSERT_EQ(drdR->rows, 3);
        ASSERT_EQ(drdR->cols, 9);
        expectNear(cv::cvarrToMat(drdR) * cv::cvarrToMat(dRdr), cv::Mat::eye(3, 3, CV_64F), 1e-9);
        expectNear(back, r, 1e-12);
    }
}

TEST(NewtonRodrigues, MatrixJacobianIsTheUntransposedForm) {
    cv::Mat R;
    cv::Rodrigues(vectorOf(0.4, -0.3, 0.2), R);
    cv::Mat r(3, 1, CV_64F), J(3, 9, CV_64F);
    CvMat src = cvMat(R), dst = cvMat(r), jac = cvMat(J);
    CvMat* dJ = nullptr;
    // Also passing jac shows how the two Jacobians are ordered: dJ indexes R column-major
    // (row+3*col), while J indexes it row-major (3*row+col).
    ASSERT_EQ(myNewtonRodrigues2(&src, &dst, &jac, dJ), 1);
    MatHolder hold(dJ);
    for (int i = 0; i < 3; ++i)
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(cvmGet(dJ, i, row + 3 * col), J.at<double>(i, 3 * row + col));
}

TEST(NewtonRodrigues, HalfTurnPrintsAndHandsBackNaN) {
    cv::Mat halfTurn = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, -1, 0, 0, 0, -1);
    cv::Mat r(3, 1, CV_64F);
    CvMat src = cvMat(halfTurn), dst = cvMat(r);
    CvMat* dJ = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(myNewtonRodrigues2(&src, &dst, nullptr, dJ), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Jacobian domdR undefined!!\n");
    // The vector is still (pi, 0, 0) and the call reports success. Only the handed-back Jacobian
    // is undefined, with NaN entries such as (1,4).
    expectNear(r, vectorOf(kPi, 0, 0), 1e-15);
    ASSERT_NE(dJ, nullptr);
    MatHolder hold(dJ);
    EXPECT_EQ(dJ->rows, 3);
    EXPECT_EQ(dJ->cols, 9);
    EXPECT_TRUE(std::isnan(cvmGet(dJ, 1, 4)));

    // myCvRodrigues2 converts the same input silently, with a zero Jacobian.
    cv::Mat J(3, 9, CV_64F, cv::Scalar(3));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convertWith(halfTurn, r, J), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cv::countNonZero(J), 0);
}

TEST(NewtonRodrigues, NearIdentityMatrixGivesHalfUnitPattern) {
    cv::Mat r(3, 1, CV_64F);
    cv::Mat I = cv::Mat::eye(3, 3, CV_64F);
    CvMat src = cvMat(I), dst = cvMat(r);
    CvMat* dJ = nullptr;
    ASSERT_EQ(myNewtonRodrigues2(&src, &dst, nullptr, dJ), 1);
    MatHolder hold(dJ);
    double expected[3][9] = {};
    // At the identity, r is half the antisymmetric part of R, e.g. r0 = (R(2,1) - R(1,2))/2. That
    // gives +0.5 at index 5 and -0.5 at index 7 of row 0.
    expected[0][5] = expected[1][6] = expected[2][1] = 0.5;
    expected[0][7] = expected[1][2] = expected[2][3] = -0.5;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) EXPECT_EQ(cvmGet(dJ, i, k), expected[i][k]);
}

// One broken argument per row; the first failing check decides.
struct BadCall {
    // The case name is used for the trace; code and text must equal the thrown cv::Exception's
    // code and err.
    const char* name;
    int code;
    const char* text;
    std::function<void()> call;
};

std::vector<BadCall> badCalls() {
    // Arguments are taken as cv::Mat and wrapped in CvMat headers. An empty jac becomes null.
    auto run = [](cv::Mat src, cv::Mat dst, cv::Mat jac) {
        CvMat s = cvMat(src), d = cvMat(dst), j = cvMat(jac);
        myCvRodrigues2(&s, &d, jac.empty() ? nullptr : &j);
    };
    const cv::Mat v(3, 1, CV_64F, cv::Scalar(0.1));
    const cv::Mat R = cv::Mat::eye(3, 3, CV_64F);
    return {
        {"NullSource", -27, "IN argument is not a valid matrix",
         [] {
             cv::Mat d(3, 3, CV_64F);
             CvMat dm = cvMat(d);
             myCvRodrigues2(nullptr, &dm, nullptr);
         }},
        {"SourceNotAMatrix", -5, "IN argument is not a valid matrix",
         [] {
             // A zero-filled CvMat has no valid matrix header, so it is rejected as not a matrix.
             // The code differs from the null case, though the text is the same.
             CvMat junk{};
             cv::Mat d(3, 3, CV_64F);
             CvMat dm = cvMat(d);
             myCvRodrigues2(&junk, &dm, nullptr);
         }},
        {"NullDestination", -27, "The first OUT argument is not a valid matrix",
         [v] {
             CvMat s = cvMat(v);
             myCvRodrigues2(&s, nullptr, nullptr);
         }},
        {"DestinationNotAMatrix", -5, "The first OUT argument is not a valid matrix",
         [v] {
             CvMat s = cvMat(v);
             CvMat junk{};
             myCvRodrigues2(&s, &junk, nullptr);
         }},
        {"IntegerSource", -210, "The matrices must have 32f or 64f data type",
         [run] { run(cv::Mat(3, 1, CV_32S, cv::Scalar(0)), cv::Mat(3, 3, CV_32S), cv::Mat()); }},
        {"MixedDepths", -205, "All the matrices must have the same data type",
         [run, v] { run(v, cv::Mat(3, 3, CV_32F), cv::Mat()); }},
        {"JacobianNotAMatrix", -5, "Jacobian is not a valid matrix",
         [v] {
             cv::Mat d(3, 3, CV_64F);
             CvMat s = cvMat(v), dm = cvMat(d), junk{};
             myCvRodrigues2(&s, &dm, &junk);
         }},
        {"JacobianOtherDepth", -205, "Jacobian must have 32fC1 or 64fC1 datatype",
         [run, v] { run(v, cv::Mat(3, 3, CV_64F), cv::Mat(3, 9, CV_32F)); }},
        {"JacobianTwoChannels", -205, "Jacobian must have 32fC1 or 64fC1 datatype",
         [run, v] { run(v, cv::Mat(3, 3, CV_64F), cv::Mat(3, 9, CV_64FC2)); }},
        {"JacobianWrongSize", -201, "Jacobian must be 3x9 or 9x3",
         [run, v] { run(v, cv::Mat(3, 3, CV_64F), cv::Mat(3, 3, CV_64F)); }},
        {"TwoByTwoSource", -201, "IN matrix must be 1x3, 3x1 or 3x3",
         [run] { run(cv::Mat::eye(2, 2, CV_64F), cv::Mat(3, 1, CV_64F), cv::Mat()); }},
        {"FourElementVector", -201, "IN matrix must be 1x3, 3x1 or 3x3",
         [run] { run(cv::Mat(1, 4, CV_64F, cv::Scalar(0)), cv::Mat(3, 3, CV_64F), cv::Mat()); }},
        {"VectorIntoColumn", -201, "OUT matrix must be 3x3, single-channel floating point matrix",
         [run] { run(cv::Mat(1, 3, CV_64F, cv::Scalar(0)), cv::Mat(3, 1, CV_64F), cv::Mat()); }},
        {"MatrixIntoMatrix", -201, "OUT matrix must be 1x3 or 3x1",
         [run, R] { run(R, cv::Mat(3, 3, CV_64F), cv::Mat()); }},
        {"MatrixIntoThreeChannelColumn", -201, "OUT matrix must be 1x3 or 3x1",
         [run, R] { run(R, cv::Mat(3, 1, CV_64FC3), cv::Mat()); }},
    };
}

TEST(Rodrigues, BadArgumentsRaiseTheirCodeAndText) {
    for (const BadCall& bad : badCalls()) {
        SCOPED_TRACE(bad.name);
        try {
            // Every call must throw. Falling through to the next line records a failure for that
            // case.
            bad.call();
            ADD_FAILURE() << "no exception";
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.code, bad.code);
            EXPECT_EQ(e.err, bad.text);
            // The throwing function must be the converter itself, not a helper it calls.
            EXPECT_EQ(e.func, "myCvRodrigues2");
        }
    }
}

TEST(Rodrigues, ArgumentErrorWritesNothing) {
    cv::Mat v(3, 1, CV_64F, cv::Scalar(0.3));
    // R starts filled with 7, so any value written before the Jacobian check fails would show up.
    cv::Mat R(3, 3, CV_64F, cv::Scalar(7));
    cv::Mat J(3, 3, CV_64F, cv::Scalar(7));  // wrong size
    CvMat s = cvMat(v), d = cvMat(R), j = cvMat(J);
    EXPECT_THROW(myCvRodrigues2(&s, &d, &j), cv::Exception);
    // Every element of R is still 7, so argument checks finish before any output is written.
    EXPECT_EQ(cv::countNonZero(R != 7), 0);
}

}  // namespace
