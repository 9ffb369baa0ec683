// Levenberg-Marquardt driver with a forward-difference Jacobian and rank-one updates.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine_messages.h"
#include "levmar.h"

namespace {

// The solver's constants are single-precision literals widened to double.
constexpr double kTau = 0.0010000000474974513;
constexpr double kEps1 = 9.99999983775159e-18;
constexpr double kEps2 = 9.99999983775159e-18;
constexpr double kEps2Squared = 9.999999319067318e-35;
constexpr double kEps3 = 9.99999983775159e-18;
constexpr double kDelta = 9.999999974752427e-07;
constexpr double kRelativeStep = 9.999999747378752e-05;
constexpr double kSingularDivisor = 1.0000000195414814e-24;
constexpr double kOneThird = 0.3333333432674408;
constexpr double kFloatMax = 3.4028234663852886e+38;
constexpr double kFiniteBound = 1e15;
// J^T J of problems up to this many Jacobian elements is accumulated directly, larger ones
// go through BLAS.
constexpr int kDirectProductLimit = 1024;

// Views of the work area, in its fixed order.
struct WorkArea {
    double* e;
    double* hx;
    double* jacTe;
    double* jac;
    double* jacTjac;
    double* dp;
    double* diagJacTjac;
    double* pDp;
    double* trialModel;
    double* trialResidual;

    WorkArea(double* work, int m, int n)
        : e(work),
          hx(e + n),
          jacTe(hx + n),
          jac(jacTe + m),
          jacTjac(jac + n * m),
          dp(jacTjac + m * m),
          diagJacTjac(dp + m),
          pDp(diagJacTjac + m),
          trialModel(pDp + m),
          trialResidual(trialModel + n) {}
};

// J^T J (lower triangle mirrored) and J^T e in one pass over the rows of J.
void accumulateNormalEquations(const WorkArea& w, int m, int n) {
    for (int i = 0; i < m * m; ++i) w.jacTjac[i] = 0.0;
    for (int i = 0; i < m; ++i) w.jacTe[i] = 0.0;
    for (int l = 0; l < n; ++l) {
        const double* row = w.jac + l * m;
        for (int i = 0; i < m; ++i) {
            const double alpha = row[i];
            double* out = w.jacTjac + i * m;
            for (int j = 0; j <= i; ++j) out[j] += row[j] * alpha;
            w.jacTe[i] += alpha * w.e[l];
        }
    }
    for (int i = 0; i < m; ++i)
        for (int j = i + 1; j < m; ++j) w.jacTjac[i * m + j] = w.jacTjac[j * m + i];
}

void blasNormalEquations(const WorkArea& w, int m, int n) {
    my_LEVMAR_TRANS_MAT_MAT_MULT(n, m, w.jac, w.jacTjac);
    // J^T e along the rows of J: each element still adds its products in row order, but the m
    // sums advance side by side instead of one chain of dependent additions down each column.
    for (int i = 0; i < m; ++i) w.jacTe[i] = 0.0;
    for (int l = 0; l < n; ++l) {
        const double* row = w.jac + l * m;
        const double el = w.e[l];
        for (int i = 0; i < m; ++i) w.jacTe[i] += row[i] * el;
    }
}

// Broyden rank-one update of J along the step dp just tried: each row moves by the part of its
// model change that J did not predict. Rows go four at a time so that four predictions (each
// summed in column order) are in flight together.
void broydenUpdate(const WorkArea& w, int m, int n, double stepNorm) {
    auto update = [&](int i, double predicted) {
        double* row = w.jac + i * m;
        const double t = (w.trialModel[i] - w.hx[i] - predicted) / stepNorm;
        for (int j = 0; j < m; ++j) row[j] += t * w.dp[j];
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double* r0 = w.jac + i * m;
        const double *r1 = r0 + m, *r2 = r1 + m, *r3 = r2 + m;
        double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
        for (int l = 0; l < m; ++l) {
            const double d = w.dp[l];
            p0 += r0[l] * d;
            p1 += r1[l] * d;
            p2 += r2[l] * d;
            p3 += r3[l] * d;
        }
        update(i, p0);
        update(i + 1, p1);
        update(i + 2, p2);
        update(i + 3, p3);
    }
    for (; i < n; ++i) {
        const double* row = w.jac + i * m;
        double predicted = 0.0;
        for (int l = 0; l < m; ++l) predicted += row[l] * w.dp[l];
        update(i, predicted);
    }
}

double largestDiagonal(const double* matrix, int m) {
    double largest = -kFloatMax;
    for (int i = 0; i < m; ++i)
        if (matrix[i * m + i] > largest) largest = matrix[i * m + i];
    return largest;
}

}  // namespace

int myIsInfinite(double x) {
    return std::fabs(x) < kFiniteBound ? 1 : 0;
}

double my_LEVMAR_L2NRMXMY(double* e, double* x, double* y, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        e[i] = x[i] - y[i];
        sum += e[i] * e[i];
    }
    return sum;
}

void my_LEVMAR_FDIF_FORW_JAC_APPROX(int m, int n, void* adata, rigcal::LevmarModel func, double* p,
                                    double* hx, double* hxx, double delta, double* jac) {
    for (int j = 0; j < m; ++j) {
        double d = std::fabs(kRelativeStep * p[j]);
        if (d < delta) d = delta;
        const double saved = p[j];
        p[j] += d;
        func(p, hxx, m, n, adata);
        p[j] = saved;
        const double inverse = 1.0 / d;
        for (int i = 0; i < n; ++i) jac[i * m + j] = inverse * (hxx[i] - hx[i]);
    }
}

int my_LEVMAR_DIF(int m, int n, int itmax, rigcal::LevmarModel func, double* p, double* x,
                  double* opts, double* info, double* work, double* covar, void* adata) {
    if (n < m) {
        std::fprintf(stderr, rigcal::msg::kTooFewMeasurements, n, m);
        return -1;
    }

    double tau = kTau, eps1 = kEps1, eps2 = kEps2, eps2Squared = kEps2Squared, eps3 = kEps3;
    double delta = kDelta;
    if (opts != nullptr) {
        tau = opts[0];
        eps1 = opts[1];
        eps2 = opts[2];
        eps2Squared = opts[2] * opts[2];
        eps3 = opts[3];
        delta = std::fabs(opts[4]);
    }

    const bool ownWork = (work == nullptr);
    if (ownWork) {
        work = static_cast<double*>(
            std::malloc(static_cast<size_t>(rigcal::levmarWorkSize(m, n)) * sizeof(double)));
        if (work == nullptr) {
            std::fprintf(stderr, rigcal::msg::kSolverNoMemory);
            return -1;
        }
    }
    const WorkArea w(work, m, n);
    // J^T J and its saved diagonal are reported even when no Jacobian gets computed.
    for (int i = 0; i < m * m; ++i) w.jacTjac[i] = 0.0;
    for (int i = 0; i < m; ++i) w.diagJacTjac[i] = 0.0;

    func(p, w.hx, m, n, adata);
    int evaluations = 1;
    int jacobians = 0;
    int solves = 0;
    double errorNorm = my_LEVMAR_L2NRMXMY(w.e, x, w.hx, n);
    const double startError = errorNorm;

    int stop = myIsInfinite(errorNorm) ? 0 : rigcal::kStopNotFinite;
    int nu = 20;
    bool pUpdated = true;
    bool jacobianIsNew = false;
    int updates = 0;
    const int updateLimit = (m > 10) ? m : 10;
    double stepNorm = kFloatMax;
    double gradientNorm = 0.0;
    double pNorm = 0.0;
    double mu = 0.0;

    int k = 0;
    for (; k < itmax && stop == 0; ++k) {
        if (errorNorm <= eps3) {
            stop = rigcal::kStopSmallResidual;
            break;
        }

        if ((pUpdated && nu > 16) || updates == updateLimit) {
            my_LEVMAR_FDIF_FORW_JAC_APPROX(m, n, adata, func, p, w.hx, w.trialModel, delta, w.jac);
            ++jacobians;
            evaluations += m;
            nu = 2;
            updates = 0;
            pUpdated = false;
            jacobianIsNew = true;
        }

        if (jacobianIsNew) {
            jacobianIsNew = false;
            if (n * m <= kDirectProductLimit) {
                accumulateNormalEquations(w, m, n);
            } else {
                blasNormalEquations(w, m, n);
            }
            gradientNorm = 0.0;
            pNorm = 0.0;
            for (int i = 0; i < m; ++i) {
                if (gradientNorm < std::fabs(w.jacTe[i])) gradientNorm = std::fabs(w.jacTe[i]);
                w.diagJacTjac[i] = w.jacTjac[i * m + i];
                pNorm += p[i] * p[i];
            }
        }

        if (gradientNorm <= eps1) {
            stepNorm = 0.0;
            stop = rigcal::kStopSmallGradient;
            break;
        }

        if (k == 0) mu = tau * largestDiagonal(w.jacTjac, m);

        for (int i = 0; i < m; ++i) w.jacTjac[i * m + i] += mu;
        const int solved = AX_EQ_B_BK(w.jacTjac, w.jacTe, w.dp, m);
        ++solves;

        if (solved) {
            stepNorm = 0.0;
            for (int i = 0; i < m; ++i) {
                w.pDp[i] = p[i] + w.dp[i];
                stepNorm += w.dp[i] * w.dp[i];
            }
            if (stepNorm >= (pNorm + eps2) / kSingularDivisor) {
                stop = rigcal::kStopSingular;
                break;
            }
            if (stepNorm <= eps2Squared * pNorm) {
                stop = rigcal::kStopSmallStep;
                break;
            }

            func(w.pDp, w.trialModel, m, n, adata);
            ++evaluations;
            const double trialNorm = my_LEVMAR_L2NRMXMY(w.trialResidual, x, w.trialModel, n);
            if (!myIsInfinite(trialNorm)) {
                stop = rigcal::kStopNotFinite;
                break;
            }
            const double dF = errorNorm - trialNorm;

            if (pUpdated || dF > 0) {
                broydenUpdate(w, m, n, stepNorm);
                ++updates;
                jacobianIsNew = true;
            }

            double dL = 0.0;
            for (int i = 0; i < m; ++i) dL += w.dp[i] * (mu * w.dp[i] + w.jacTe[i]);

            if (dL > 0.0 && dF > 0.0) {
                double r = 2.0 * dF / dL - 1.0;
                r = 1.0 - r * r * r;
                mu = mu * ((r >= kOneThird) ? r : kOneThird);
                nu = 2;
                for (int i = 0; i < m; ++i) p[i] = w.pDp[i];
                for (int i = 0; i < n; ++i) {
                    w.e[i] = w.trialResidual[i];
                    w.hx[i] = w.trialModel[i];
                }
                errorNorm = trialNorm;
                pUpdated = true;
                continue;
            }
        }

        // The step was rejected: raise the damping and restore the diagonal.
        mu *= nu;
        const int doubled = static_cast<int>(static_cast<unsigned>(nu) << 1);
        if (doubled <= nu) {
            stop = rigcal::kStopDampingOverflow;
            break;
        }
        nu = doubled;
        for (int i = 0; i < m; ++i) w.jacTjac[i * m + i] = w.diagJacTjac[i];
    }

    if (k >= itmax) stop = rigcal::kStopIterationLimit;
    for (int i = 0; i < m; ++i) w.jacTjac[i * m + i] = w.diagJacTjac[i];

    if (info != nullptr) {
        info[rigcal::kInfoStartError] = startError;
        info[rigcal::kInfoFinalError] = errorNorm;
        info[rigcal::kInfoGradientNorm] = gradientNorm;
        info[rigcal::kInfoStepNorm] = stepNorm;
        info[rigcal::kInfoDamping] = mu / largestDiagonal(w.jacTjac, m);
        info[rigcal::kInfoIterations] = k;
        info[rigcal::kInfoStopReason] = stop;
        info[rigcal::kInfoEvaluations] = evaluations;
        info[rigcal::kInfoJacobians] = jacobians;
        info[rigcal::kInfoLinearSolves] = solves;
    }
    if (covar != nullptr) my_LEVMAR_COVAR(errorNorm, m, n, w.jacTjac, covar);

    if (ownWork) std::free(work);
    return (stop == rigcal::kStopSingular || stop == rigcal::kStopNotFinite) ? -1 : k;
}
