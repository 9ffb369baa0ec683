// Dense linear algebra of the Levenberg-Marquardt solver, on Debian's reference LAPACK/BLAS.
#include <lapack.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_messages.h"
#include "levmar.h"

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n,
                       const int* k, const double* alpha, const double* a, const int* lda,
                       const double* b, const int* ldb, const double* beta, double* c,
                       const int* ldc, size_t transaLength, size_t transbLength);

namespace {

// The argument reference LAPACK would reject for an m x m matrix with leading dimension m.
// Reference LAPACK answers an illegal argument by stopping the whole process (xerbla), so
// such calls never reach it. Returns 0 when every argument is legal.
int illegalSquareArgument(int m, int sizeArgument, int leadingDimensionArgument) {
    if (m < 0) return sizeArgument;
    if (m < 1) return leadingDimensionArgument;
    return 0;
}

}  // namespace

void my_LEVMAR_TRANS_MAT_MAT_MULT(int n, int m, double* jac, double* jtj) {
    const double one = 1.0;
    const double zero = 0.0;
    // The row-major n x m J is the column-major m x n J^T, so J^T J = A A^T with A = J^T.
    dgemm_("N", "T", &m, &m, &n, &one, jac, &m, jac, &m, &zero, jtj, &m, 1, 1);
}

int AX_EQ_B_BK(double* A, double* B, double* x, int m) {
    if (A == nullptr) return 1;

    if (int bad = illegalSquareArgument(m, 2, 4)) {
        std::fprintf(stderr, rigcal::msg::kSytrfIllegal, bad);
        return 0;
    }

    int info = 0;
    int queryLength = -1;
    double query = 0.0;
    LAPACK_dsytrf("L", &m, A, &m, nullptr, &query, &queryLength, &info);
    const int nb = static_cast<int>(query) / m;
    int lwork = (nb == -1) ? 1 : nb * m;
    if (lwork < 1) lwork = 1;  // a zero length would be an illegal argument

    const size_t doubles = static_cast<size_t>(m) * m + static_cast<size_t>(lwork > 0 ? lwork : 1);
    auto* buffer = static_cast<double*>(
        std::malloc(doubles * sizeof(double) + static_cast<size_t>(m) * sizeof(int)));
    if (buffer == nullptr) {
        std::fprintf(stderr, rigcal::msg::kSolveNoMemory);
        return 0;
    }
    double* a = buffer;
    double* work = a + static_cast<size_t>(m) * m;
    int* ipiv = reinterpret_cast<int*>(buffer + doubles);

    std::memcpy(a, A, static_cast<size_t>(m) * m * sizeof(double));
    std::memcpy(x, B, static_cast<size_t>(m) * sizeof(double));

    LAPACK_dsytrf("L", &m, a, &m, ipiv, work, &lwork, &info);
    if (info != 0) {
        if (info < 0) {
            std::fprintf(stderr, rigcal::msg::kSytrfIllegal, -info);
        } else {
            std::fprintf(stderr, rigcal::msg::kSytrfSingular, info, info);
        }
        std::free(buffer);
        return 0;
    }

    const int rhs = 1;
    LAPACK_dsytrs("L", &m, &rhs, a, &m, ipiv, x, &m, &info);
    std::free(buffer);
    if (info < 0) {
        std::fprintf(stderr, rigcal::msg::kSytrsIllegal, -info);
        return 0;
    }
    return 1;
}

int my_LEVMAR_PSEUDOINVERSE(int m, double* A, double* B) {
    if (int bad = illegalSquareArgument(m, 3, 6)) {
        std::fprintf(stderr, rigcal::msg::kGesvdIllegal, bad);
        return 0;
    }
    const size_t mm = static_cast<size_t>(m) * m;
    const size_t doubles = 3 * mm + 6 * static_cast<size_t>(m);
    auto* block = static_cast<double*>(
        std::malloc(doubles * sizeof(double) + 8 * static_cast<size_t>(m) * sizeof(int)));
    if (block == nullptr) {
        std::fprintf(stderr, rigcal::msg::kPinvNoMemory);
        return 0;
    }
    double* a = block;
    double* u = a + mm;
    double* s = u + mm;
    double* vt = s + m;
    double* work = vt + mm;
    const int workLength = 5 * m;

    // LAPACK is column-major: a(i, j) = A[i][j].
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) a[i + j * m] = A[i * m + j];

    int info = 0;
    LAPACK_dgesvd("A", "A", &m, &m, a, &m, s, u, &m, vt, &m, work, &workLength, &info);
    if (info != 0) {
        if (info < 0) {
            std::fprintf(stderr, rigcal::msg::kGesvdIllegal, -info);
        } else {
            std::fprintf(stderr, rigcal::msg::kGesvdNoConvergence, info);
        }
        std::free(block);
        return 0;
    }

    double eps = 1.0;
    for (double aux = eps + 1.0; aux - 1.0 > 0.0; aux = eps + 1.0) eps *= 0.5;
    eps *= 2.0;

    for (size_t i = 0; i < mm; ++i) B[i] = 0.0;
    int rank = 0;
    for (const double threshold = eps * s[0]; rank < m && s[rank] > threshold; ++rank) {
        // B = V * inv(S) * U^T, one singular triple at a time.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                B[i * m + j] += vt[rank + i * m] * u[j + rank * m] / s[rank];
    }
    std::free(block);
    return rank;
}

int my_LEVMAR_COVAR(double sumsq, int m, int n, double* jtj, double* C) {
    const int rank = my_LEVMAR_PSEUDOINVERSE(m, jtj, C);
    if (rank == 0) return 0;
    const double factor = sumsq / static_cast<double>(n - rank);
    for (int i = 0; i < m * m; ++i) C[i] *= factor;
    return rank;
}
