// Levenberg-Marquardt least-squares solver with a forward-difference Jacobian refreshed by
// rank-one (Broyden) updates, and the linear-algebra building blocks it is made of.
//
// The solver minimises ||x - f(p)||^2 over the m parameters p for n >= m measurements x. All
// arithmetic is in double precision. Messages go to standard error only.
#pragma once

namespace rigcal {

// Model callback: writes the n model values for the m parameters p into hx.
using LevmarModel = void (*)(double* p, double* hx, int m, int n, void* adata);

// Number of doubles in the solver's work area for m parameters and n measurements.
constexpr int levmarWorkSize(int m, int n) {
    return n * m + m * m + 4 * (m + n);
}

// Indices into the optional 10-double info array the solver fills at the end.
enum LevmarInfo {
    kInfoStartError = 0,    // ||e||^2 at the start
    kInfoFinalError = 1,    // ||e||^2 at the end
    kInfoGradientNorm = 2,  // ||J^T e||_inf of the last Jacobian
    kInfoStepNorm = 3,      // ||dp||^2 of the last step
    kInfoDamping = 4,       // mu over the largest diagonal element of J^T J
    kInfoIterations = 5,    // iterations done
    kInfoStopReason = 6,    // one of LevmarStop
    kInfoEvaluations = 7,   // model evaluations
    kInfoJacobians = 8,     // Jacobian evaluations
    kInfoLinearSolves = 9,  // linear systems solved
};

enum LevmarStop {
    kStopSmallGradient = 1,
    kStopSmallStep = 2,
    kStopIterationLimit = 3,
    kStopSingular = 4,
    kStopDampingOverflow = 5,
    kStopSmallResidual = 6,
    kStopNotFinite = 7,
};

}  // namespace rigcal

// Returns 1 when |x| < 1e15 (the engine's notion of a finite value), else 0 (NaN included).
int myIsInfinite(double x);

// e[i] = x[i] - y[i]; returns the sum of e[i]^2.
double my_LEVMAR_L2NRMXMY(double* e, double* x, double* y, int n);

// Forward-difference Jacobian (n x m, row-major) of func at p, whose model values are hx.
// hxx receives the perturbed model values; p is restored before return.
void my_LEVMAR_FDIF_FORW_JAC_APPROX(int m, int n, void* adata, rigcal::LevmarModel func, double* p,
                                    double* hx, double* hxx, double delta, double* jac);

// jtj (m x m) = J^T J for the n x m row-major jac, through BLAS dgemm_.
void my_LEVMAR_TRANS_MAT_MAT_MULT(int n, int m, double* jac, double* jtj);

// Solves A x = B for the symmetric m x m A by LDL^T with Bunch-Kaufman pivoting (LAPACK
// dsytrf_/dsytrs_, lower triangle). Returns 1 when solved and 0 when not: a singular D, an
// allocation failure or a dimension LAPACK would refuse (m < 1); each of these prints its
// message first. A null A returns 1 at once.
int AX_EQ_B_BK(double* A, double* B, double* x, int m);

// Writes the pseudo-inverse of the m x m A into B (row-major) and returns its rank; 0 on failure.
int my_LEVMAR_PSEUDOINVERSE(int m, double* A, double* B);

// C = pseudo-inverse of jtj scaled by sumsq / (n - rank); returns the rank (0: C not scaled).
int my_LEVMAR_COVAR(double sumsq, int m, int n, double* jtj, double* C);

// Minimises ||x - func(p)||^2. p holds the start on entry and the estimate on return.
// opts (5 doubles, may be null): tau, eps1, eps2, eps3, delta; a negative delta is used by its
// magnitude. info (10 doubles, may be null): see rigcal::LevmarInfo. work (may be null): a work
// area of levmarWorkSize(m, n) doubles. covar (m x m, may be null): the covariance estimate.
// Returns the number of iterations, or -1 when n < m, when the work area cannot be allocated, or
// when the iteration stops as nearly singular (reason 4) or not finite (reason 7).
int my_LEVMAR_DIF(int m, int n, int itmax, rigcal::LevmarModel func, double* p, double* x,
                  double* opts, double* info, double* work, double* covar, void* adata);
