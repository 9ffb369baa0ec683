// Rodrigues' formula in both directions, with the derivatives of the conversion.
#include "rotation.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine_messages.h"

namespace {

// Rotation vectors shorter than this take the identity branch of vectorToMatrix, whose derivative
// is the first-order one, with row i equal to [e_i]x.
constexpr double kSmallAngle = 2.220446049250313e-16;
// In matrixToVector a sine below this leaves the general formula, which divides by s, for the
// near-identity or near-half-turn branch.
constexpr double kSmallSine = 1e-5;

// A rotation conversion before it is stored in the caller's depth.
struct Conversion {
    // Filled only by matrixToVector. It stays zero for a vector input, and also for the
    // near-identity matrix branch, which returns without setting it.
    double vector[3] = {0, 0, 0};
    // Filled only by vectorToMatrix.
    double matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // row-major
    // Derivatives of the output: for a vector input, row i is dR/dr_i over the row-major
    // elements of R; for a matrix input, row i is dr_i/dR over R's column-major elements.
    double jac[27] = {};
    // Cleared by the half-turn branch and for a matrix that fails the range test in convert;
    // newtonJacobian then hands out a NaN matrix instead of jac.
    bool derivativeDefined = true;
    // Set only by the half-turn branch; convert uses it to print the undefined-Jacobian message
    // when dJ is requested.
    bool nearHalfTurn = false;
};

// cv::error throws cv::Exception, so fail never returns and validate stops at the first check that
// fails.
[[noreturn]] void fail(int code, const char* text, const char* function, int line) {
    cv::error(code, text, function, rigcal::msg::kToolboxSource, line);
}

// Checks run in order: null and matrix headers, depth, the Jacobian's type and shape, then the src
// and dst shapes. Nothing is written before all of them pass, because convert calls this first.
void validate(const CvMat* src, const CvMat* dst, const CvMat* jacobian, const char* function) {
    if (src == nullptr) fail(cv::Error::StsNullPtr, rigcal::msg::kInNotMatrix, function, __LINE__);
    if (!CV_IS_MAT(src)) fail(cv::Error::StsBadArg, rigcal::msg::kInNotMatrix, function, __LINE__);
    if (dst == nullptr) fail(cv::Error::StsNullPtr, rigcal::msg::kOutNotMatrix, function, __LINE__);
    if (!CV_IS_MAT(dst)) fail(cv::Error::StsBadArg, rigcal::msg::kOutNotMatrix, function, __LINE__);

    // Only CV_32F and CV_64F are accepted. dst must have the same depth, and a Jacobian must be
    // single-channel of that depth.
    const int depth = CV_MAT_DEPTH(src->type);
    if (depth != CV_32F && depth != CV_64F)
        fail(cv::Error::StsUnsupportedFormat, rigcal::msg::kBadDepth, function, __LINE__);
    if (CV_MAT_DEPTH(dst->type) != depth)
        fail(cv::Error::StsUnmatchedFormats, rigcal::msg::kDepthMismatch, function, __LINE__);

    if (jacobian != nullptr) {
        if (!CV_IS_MAT(jacobian))
            fail(cv::Error::StsBadArg, rigcal::msg::kJacobianNotMatrix, function, __LINE__);
        if (CV_MAT_TYPE(jacobian->type) != CV_MAKETYPE(depth, 1))
            fail(cv::Error::StsUnmatchedFormats, rigcal::msg::kJacobianType, function, __LINE__);
        // Both layouts are accepted; placeJacobian writes the transposed form into a 9x3 matrix.
        const bool wide = jacobian->rows == 3 && jacobian->cols == 9;
        const bool tall = jacobian->rows == 9 && jacobian->cols == 3;
        if (!wide && !tall)
            fail(cv::Error::StsBadSize, rigcal::msg::kJacobianSize, function, __LINE__);
    }

    const int srcChannels = CV_MAT_CN(src->type);
    const int dstChannels = CV_MAT_CN(dst->type);
    // A one-line input must hold three elements with channels counted: a 3x1 gives 3+1-1 = 3, a
    // 1x3 gives 1+3-1 = 3, a 1x1 three-channel gives 1+3-1 = 3, and a 1x3 three-channel gives 9
    // and is rejected.
    if (src->rows == 1 || src->cols == 1) {
        if (src->rows + src->cols * srcChannels - 1 != 3)
            fail(cv::Error::StsBadSize, rigcal::msg::kInShape, function, __LINE__);
        if (dst->rows != 3 || dst->cols != 3 || dstChannels != 1)
            fail(cv::Error::StsBadSize, rigcal::msg::kOutMatrixShape, function, __LINE__);
    } else if (src->rows == 3 && src->cols == 3 && srcChannels == 1) {
        // For a matrix input, dst may be 3x1, 1x3 or a 1x1 three-channel matrix, because only rows
        // * cols * channels = 3 on one line is required.
        const bool oneLine = dst->rows == 1 || dst->cols == 1;
        if (!oneLine || dst->rows * dst->cols * dstChannels != 3)
            fail(cv::Error::StsBadSize, rigcal::msg::kOutVectorShape, function, __LINE__);
    } else {
        fail(cv::Error::StsBadSize, rigcal::msg::kInShape, function, __LINE__);
    }
}

// Element i of a matrix seen as a flat list: rows by the row step, channels and columns packed.
unsigned char* elementAddress(const CvMat* m, int row, int index) {
    // The row offset uses the byte step, and the index is scaled by the single-channel element
    // size, so the channels of a 1x1 three-channel matrix are indices 0 to 2.
    return m->data.ptr + static_cast<size_t>(row) * m->step +
           static_cast<size_t>(index) * CV_ELEM_SIZE1(m->type);
}

// Float elements are widened to double; store narrows back to float for CV_32F.
double load(const CvMat* m, int row, int index) {
    const unsigned char* at = elementAddress(m, row, index);
    if (CV_MAT_DEPTH(m->type) == CV_32F) return *reinterpret_cast<const float*>(at);
    return *reinterpret_cast<const double*>(at);
}

void store(CvMat* m, int row, int index, double value) {
    unsigned char* at = elementAddress(m, row, index);
    if (CV_MAT_DEPTH(m->type) == CV_32F) {
        *reinterpret_cast<float*>(at) = static_cast<float>(value);
    } else {
        *reinterpret_cast<double*>(at) = value;
    }
}

// Element i of a three-element vector: one per row when it has several rows.
double loadVector(const CvMat* m, int i) {
    // A column vector is read down its rows, and a row vector or a multi-channel 1x1 along its
    // single row.
    return m->rows > 1 ? load(m, i, 0) : load(m, 0, i);
}

void storeVector(CvMat* m, int i, double value) {
    if (m->rows > 1) {
        store(m, i, 0, value);
    } else {
        store(m, 0, i, value);
    }
}

void crossMatrix(const double w[3], double out[9]) {
    // Row-major skew matrix, so that out times v equals the cross product w x v.
    const double m[9] = {0, -w[2], w[1], w[2], 0, -w[0], -w[1], w[0], 0};
    std::memcpy(out, m, sizeof(m));
}

void vectorToMatrix(const double r[3], Conversion& out) {
    // theta is the rotation angle and w = r / theta the unit axis.
    const double theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (theta < kSmallAngle) {
        // i % 4 == 0 selects indices 0, 4 and 8, the diagonal.
        for (int i = 0; i < 9; ++i) out.matrix[i] = (i % 4 == 0) ? 1.0 : 0.0;
        // Row i is [e_i]x in row-major order.
        for (int i = 0; i < 3; ++i) {
            double e[3] = {0, 0, 0};
            e[i] = 1.0;
            crossMatrix(e, out.jac + 9 * i);
        }
        return;
    }

    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double c1 = 1.0 - c;
    const double k = 1.0 / theta;
    const double w[3] = {r[0] * k, r[1] * k, r[2] * k};
    double wx[9];
    crossMatrix(w, wx);
    double wwt[9];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) wwt[3 * a + b] = w[a] * w[b];

    // R = c I + (1 - c) w w^T + s [w]x. Example: r = (0, 0, pi/2) gives c = 0, s = 1 and w = (0,
    // 0, 1), so R = [[0,-1,0],[1,0,0],[0,0,1]].
    for (int i = 0; i < 9; ++i) out.matrix[i] = (i % 4 == 0 ? c : 0.0) + c1 * wwt[i] + s * wx[i];

    for (int i = 0; i < 3; ++i) {
        double e[3] = {0, 0, 0};
        e[i] = 1.0;
        double ex[9];
        crossMatrix(e, ex);
        double* row = out.jac + 9 * i;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                const int at = 3 * a + b;
                const double eOmega = e[a] * w[b] + w[a] * e[b];
                row[at] = (a == b ? -s * w[i] : 0.0) + (s - 2.0 * c1 * k) * w[i] * wwt[at] +
                          c1 * k * eOmega + (c - s * k) * w[i] * wx[at] + s * k * ex[at];
            }
        }
    }
}

// The input is first replaced by the nearest rotation. cvSVD returns U^T and V^T, and the A_T flag
// turns the product into U V^T.
void matrixToVector(const double input[9], Conversion& out) {
    double R[9], W[3], U[9], V[9];
    std::memcpy(R, input, sizeof(R));
    CvMat matR = cvMat(3, 3, CV_64F, R);
    CvMat matW = cvMat(3, 1, CV_64F, W);
    CvMat matU = cvMat(3, 3, CV_64F, U);
    CvMat matV = cvMat(3, 3, CV_64F, V);
    // Nearest rotation: R = U * V^T.
    cvSVD(&matR, &matW, &matU, &matV, CV_SVD_MODIFY_A + CV_SVD_U_T + CV_SVD_V_T);
    cvGEMM(&matU, &matV, 1, nullptr, 0, &matR, CV_GEMM_A_T);

    // v is twice sin(theta) times the axis, taken from the antisymmetric part of R; s is |v| / 2
    // and c is (trace - 1) / 2.
    const double v[3] = {R[7] - R[5], R[2] - R[6], R[3] - R[1]};
    const double s = std::sqrt((v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.25);
    double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
    // The clamp keeps rounding past +-1 from turning acos into NaN.
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    double theta = std::acos(c);

    if (s < kSmallSine) {
        if (c > 0) {
            // Near the identity r ~ v / 2; columns follow the column-major order of R.
            const int positive[3] = {5, 9 + 6, 18 + 1};
            const int negative[3] = {7, 9 + 2, 18 + 3};
            for (int i = 0; i < 3; ++i) {
                out.jac[positive[i]] = 0.5;
                out.jac[negative[i]] = -0.5;
            }
            return;
        }
        // Close to a half turn: the axis comes from the diagonal.
        double x = std::sqrt(std::max((R[0] + 1.0) * 0.5, 0.0));
        double y = std::sqrt(std::max((R[4] + 1.0) * 0.5, 0.0)) * (R[1] < 0 ? -1.0 : 1.0);
        double z = std::sqrt(std::max((R[8] + 1.0) * 0.5, 0.0)) * (R[2] < 0 ? -1.0 : 1.0);
        // When x is the smallest component, the signs taken from it are unreliable, so z is
        // flipped if the sign of y z disagrees with R[5] = 2yz.
        if (std::fabs(x) < std::fabs(y) && std::fabs(x) < std::fabs(z) && (R[5] > 0) != (y * z > 0))
            z = -z;
        // The axis is normalised, so the output vector has length theta.
        theta /= std::sqrt(x * x + y * y + z * z);
        out.vector[0] = x * theta;
        out.vector[1] = y * theta;
        out.vector[2] = z * theta;
        out.derivativeDefined = false;
        out.nearHalfTurn = true;
        return;
    }

    // vth = 1 / (2 sin theta), so r = v * vth * theta.
    const double vth = 1.0 / (2.0 * s);
    // d1 and d2 are the derivatives of vth and of theta with respect to the trace of R. They chain
    // dvth/dtheta = -vth c / s, dtheta/dc = -1 / s and dc/dtrace = 1/2.
    const double d1 = 0.5 * (-vth * c / s) * (-1.0 / s);
    const double d2 = 0.5 * (-1.0 / s);
    // dvardR: derivatives of (v, the vth term, the theta term) over column-major R; the two
    // factors after it chain through (v, vth) and (v, theta) to r.
    double dvardR[45] = {};
    // dv/dR over column-major R: v0 = R(2,1) - R(1,2) puts +1 at column 5 and -1 at column 7.
    const double rows[3][9] = {
        {0, 0, 0, 0, 0, 1, 0, -1, 0}, {0, 0, -1, 0, 0, 0, 1, 0, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 0}};
    for (int i = 0; i < 3; ++i) std::memcpy(dvardR + 9 * i, rows[i], sizeof(rows[i]));
    // The diagonal sits at positions 0, 4 and 8 in column-major order as well, and both the vth
    // and theta rows depend only on the trace.
    for (int k : {0, 4, 8}) {
        dvardR[27 + k] = d1;
        dvardR[36 + k] = d2;
    }
    // This 4x5 matrix maps (v, vth, theta) to (vth * v, theta); the 3x4 matrix after it maps that
    // pair to r = theta * vth * v.
    const double dvar2dvar[20] = {vth, 0,   0,   v[0], 0,  //
                                  0,   vth, 0,   v[1], 0,  //
                                  0,   0,   vth, v[2], 0,  //
                                  0,   0,   0,   0,    1};
    const double domegadvar2[12] = {theta, 0,     0,     v[0] * vth,  //
                                    0,     theta, 0,     v[1] * vth,  //
                                    0,     0,     theta, v[2] * vth};
    // jac = domegadvar2 * dvar2dvar * dvardR, so its columns keep the column-major order of R.
    double cb[15];  // C * B, 3 x 5
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) {
            double sum = 0;
            for (int l = 0; l < 4; ++l) sum += domegadvar2[4 * i + l] * dvar2dvar[5 * l + j];
            cb[5 * i + j] = sum;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 9; ++j) {
            double sum = 0;
            for (int l = 0; l < 5; ++l) sum += cb[5 * i + l] * dvardR[9 * l + j];
            out.jac[9 * i + j] = sum;
        }

    // Example: a quarter turn about z has R[3] - R[1] = 2, so v = (0, 0, 2), s = 1 and vth = 0.5,
    // giving r = (0, 0, pi/2).
    const double scale = vth * theta;
    for (int i = 0; i < 3; ++i) out.vector[i] = v[i] * scale;
}

// Column-major position of the row-major element index.
int columnMajor(int rowMajorIndex) {
    // Example: row-major 5, which is row 1 and column 2, maps to 1 + 3 * 2 = 7.
    return (rowMajorIndex / 3) + 3 * (rowMajorIndex % 3);
}

// The 3x9 derivative with its columns in the row-major order of R, as myCvRodrigues2 reports it.
void rowMajorJacobian(const Conversion& conv, bool vectorInput, double out[27]) {
    // A vector input's jac already follows the row-major order of R. A matrix input's columns are
    // column-major and get remapped here.
    if (vectorInput) {
        std::memcpy(out, conv.jac, sizeof(conv.jac));
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) out[9 * i + k] = conv.jac[9 * i + columnMajor(k)];
}

void placeJacobian(CvMat* jacobian, const double wide[27]) {
    // A 9-row Jacobian receives the transpose of the 3x9 layout.
    const bool transposed = jacobian->rows == 9;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) {
            if (transposed) {
                store(jacobian, k, i, wide[9 * i + k]);
            } else {
                store(jacobian, i, k, wide[9 * i + k]);
            }
        }
}

CvMat* newtonJacobian(const Conversion& conv, bool vectorInput) {
    // For a near half turn, or a matrix that failed the range test, the derivative is undefined
    // and the caller gets NaN everywhere. As with every other result of this function, the caller
    // owns the matrix.
    if (!conv.derivativeDefined) {
        CvMat* undefined = cvCreateMat(3, 9, CV_64FC1);
        cvSet(undefined, cvScalarAll(std::numeric_limits<double>::quiet_NaN()));
        return undefined;
    }
    if (vectorInput) {
        // Row k of dR/dr is R's element at column-major position k, so row-major jac columns are
        // permuted into rows.
        CvMat* dRdr = cvCreateMat(9, 3, CV_64FC1);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 9; ++k) cvmSet(dRdr, columnMajor(k), i, conv.jac[9 * i + k]);
        return dRdr;
    }
    // A matrix input's jac is already in column-major element order, so it is copied straight.
    CvMat* drdR = cvCreateMat(3, 9, CV_64FC1);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k) cvmSet(drdR, i, k, conv.jac[9 * i + k]);
    return drdR;
}

int convert(const CvMat* src, CvMat* dst, CvMat* jacobian, CvMat** dJ, const char* function) {
    // validate throws on any argument error, before dst, the Jacobian or dJ are touched.
    validate(src, dst, jacobian, function);
    const bool vectorInput = src->rows == 1 || src->cols == 1;
    Conversion conv;

    if (vectorInput) {
        const double r[3] = {loadVector(src, 0), loadVector(src, 1), loadVector(src, 2)};
        vectorToMatrix(r, conv);
        for (int i = 0; i < 9; ++i) store(dst, i / 3, i % 3, conv.matrix[i]);
    } else {
        double R[9];
        // The input is read in row-major order into doubles, whatever its depth.
        for (int i = 0; i < 9; ++i) R[i] = load(src, i / 3, i % 3);
        CvMat matR = cvMat(3, 3, CV_64F, R);
        // With CV_CHECK_QUIET, cvCheckArr returns 0 instead of raising when an element falls
        // outside [-100, 100). The outputs are then zeroed and 0 is returned.
        if (!cvCheckArr(&matR, CV_CHECK_RANGE + CV_CHECK_QUIET, -100, 100)) {
            cvZero(dst);
            if (jacobian != nullptr) cvZero(jacobian);
            if (dJ != nullptr) {
                conv.derivativeDefined = false;
                *dJ = newtonJacobian(conv, false);
            }
            return 0;
        }
        matrixToVector(R, conv);
        for (int i = 0; i < 3; ++i) storeVector(dst, i, conv.vector[i]);
        // For a near half turn, jac was never filled, so any requested Jacobian is written as
        // zeros.
        if (conv.nearHalfTurn && dJ != nullptr) std::fputs(rigcal::msg::kJacobianUndefined, stdout);
    }

    if (jacobian != nullptr) {
        double wide[27];
        rowMajorJacobian(conv, vectorInput, wide);
        placeJacobian(jacobian, wide);
    }
    if (dJ != nullptr) *dJ = newtonJacobian(conv, vectorInput);
    return 1;
}

}  // namespace

// Same conversion without the Gauss-Newton derivative; the name goes into the error messages.
int myCvRodrigues2(const CvMat* src, CvMat* dst, CvMat* jacobian) {
    return convert(src, dst, jacobian, nullptr, "myCvRodrigues2");
}

// dJ is written as described in rotation.h unless validate throws.
int myNewtonRodrigues2(const CvMat* src, CvMat* dst, CvMat* jacobian, CvMat*& dJ) {
    return convert(src, dst, jacobian, &dJ, "myNewtonRodrigues2");
}
