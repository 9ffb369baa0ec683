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

// The engine's finite test, the right way round: myIsInfinite returns 1 for a finite value.
bool isFinite(double x) {
    return myIsInfinite(x) != 0;
}

// The tolerances of one run: the caller's, or the solver's own when it gives none.
struct Options {
    double tau = kTau;
    double eps1 = kEps1;
    double eps2 = kEps2;
    double eps2Squared = kEps2Squared;
    double eps3 = kEps3;
    double delta = kDelta;
};

Options decodeOptions(const double* opts) {
    Options o;
    if (opts != nullptr) {
        o.tau = opts[0];
        o.eps1 = opts[1];
        o.eps2 = opts[2];
        o.eps2Squared = opts[2] * opts[2];
        o.eps3 = opts[3];
        o.delta = std::fabs(opts[4]);
    }
    return o;
}

// The caller's work area, or one allocated for the call and freed with it.
class WorkBuffer {
  public:
    WorkBuffer(double* given, int m, int n) : data_(given) {
        if (data_ != nullptr) return;
        owned_ = static_cast<double*>(
            std::malloc(static_cast<size_t>(rigcal::levmarWorkSize(m, n)) * sizeof(double)));
        data_ = owned_;
    }
    ~WorkBuffer() { std::free(owned_); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    double* get() const { return data_; }

  private:
    double* data_;
    double* owned_ = nullptr;
};

// One run of the solver: the problem, its work area and what the iterations carry along.
struct Solver {
    int m, n;
    rigcal::LevmarModel func;
    void* adata;
    double* p;
    double* x;
    Options opts;
    WorkArea w;
    int evaluations = 0;
    int jacobians = 0;
    int solves = 0;
    double errorNorm = 0.0;
    double stepNorm = kFloatMax;
    double gradientNorm = 0.0;
    double pNorm = 0.0;
    double mu = 0.0;
    int nu = 20;
    int updates = 0;
    bool pUpdated = true;
    bool jacobianIsNew = false;
};

// Evaluates the model at the start; returns kStopNotFinite when its error is not finite, else 0.
int start(Solver& s) {
    // J^T J and its saved diagonal are reported even when no Jacobian gets computed.
    for (int i = 0; i < s.m * s.m; ++i) s.w.jacTjac[i] = 0.0;
    for (int i = 0; i < s.m; ++i) s.w.diagJacTjac[i] = 0.0;
    s.func(s.p, s.w.hx, s.m, s.n, s.adata);
    s.evaluations = 1;
    s.errorNorm = my_LEVMAR_L2NRMXMY(s.w.e, s.x, s.w.hx, s.n);
    return isFinite(s.errorNorm) ? 0 : rigcal::kStopNotFinite;
}

// A fresh forward-difference Jacobian after an accepted step once the damping has grown, and
// after as many rank-one updates as there are parameters (at least 10).
void refreshJacobianWhenDue(Solver& s) {
    const int updateLimit = (s.m > 10) ? s.m : 10;
    if (!((s.pUpdated && s.nu > 16) || s.updates == updateLimit)) return;
    my_LEVMAR_FDIF_FORW_JAC_APPROX(s.m, s.n, s.adata, s.func, s.p, s.w.hx, s.w.trialModel,
                                   s.opts.delta, s.w.jac);
    ++s.jacobians;
    s.evaluations += s.m;
    s.nu = 2;
    s.updates = 0;
    s.pUpdated = false;
    s.jacobianIsNew = true;
}

// J^T J, J^T e, the gradient's largest element, the saved diagonal and ||p||^2 of a changed J.
void updateNormalEquations(Solver& s) {
    s.jacobianIsNew = false;
    if (s.n * s.m <= kDirectProductLimit) {
        accumulateNormalEquations(s.w, s.m, s.n);
    } else {
        blasNormalEquations(s.w, s.m, s.n);
    }
    s.gradientNorm = 0.0;
    s.pNorm = 0.0;
    for (int i = 0; i < s.m; ++i) {
        if (s.gradientNorm < std::fabs(s.w.jacTe[i])) s.gradientNorm = std::fabs(s.w.jacTe[i]);
        s.w.diagJacTjac[i] = s.w.jacTjac[i * s.m + i];
        s.pNorm += s.p[i] * s.p[i];
    }
}

// Takes p + dp as the new estimate.
void acceptStep(Solver& s, double trialNorm) {
    for (int i = 0; i < s.m; ++i) s.p[i] = s.w.pDp[i];
    for (int i = 0; i < s.n; ++i) {
        s.w.e[i] = s.w.trialResidual[i];
        s.w.hx[i] = s.w.trialModel[i];
    }
    s.errorNorm = trialNorm;
    s.pUpdated = true;
}

// Solves the damped normal equations and tries the step. Returns a stop reason, or 0 with
// `accepted` telling whether p moved; a step not taken leaves the damping to raiseDamping.
int tryDampedStep(Solver& s, bool* accepted) {
    *accepted = false;
    for (int i = 0; i < s.m; ++i) s.w.jacTjac[i * s.m + i] += s.mu;
    const int solved = AX_EQ_B_BK(s.w.jacTjac, s.w.jacTe, s.w.dp, s.m);
    ++s.solves;
    if (!solved) return 0;

    s.stepNorm = 0.0;
    for (int i = 0; i < s.m; ++i) {
        s.w.pDp[i] = s.p[i] + s.w.dp[i];
        s.stepNorm += s.w.dp[i] * s.w.dp[i];
    }
    if (s.stepNorm >= (s.pNorm + s.opts.eps2) / kSingularDivisor) return rigcal::kStopSingular;
    if (s.stepNorm <= s.opts.eps2Squared * s.pNorm) return rigcal::kStopSmallStep;

    s.func(s.w.pDp, s.w.trialModel, s.m, s.n, s.adata);
    ++s.evaluations;
    const double trialNorm = my_LEVMAR_L2NRMXMY(s.w.trialResidual, s.x, s.w.trialModel, s.n);
    if (!isFinite(trialNorm)) return rigcal::kStopNotFinite;
    const double dF = s.errorNorm - trialNorm;
    if (s.pUpdated || dF > 0) {
        broydenUpdate(s.w, s.m, s.n, s.stepNorm);
        ++s.updates;
        s.jacobianIsNew = true;
    }

    double dL = 0.0;
    for (int i = 0; i < s.m; ++i) dL += s.w.dp[i] * (s.mu * s.w.dp[i] + s.w.jacTe[i]);
    if (!(dL > 0.0 && dF > 0.0)) return 0;
    double r = 2.0 * dF / dL - 1.0;
    r = 1.0 - r * r * r;
    s.mu = s.mu * ((r >= kOneThird) ? r : kOneThird);
    s.nu = 2;
    acceptStep(s, trialNorm);
    *accepted = true;
    return 0;
}

// After a step not taken: raises the damping and restores the diagonal; returns
// kStopDampingOverflow when the raise factor no longer grows, else 0.
int raiseDamping(Solver& s) {
    s.mu *= s.nu;
    const int doubled = static_cast<int>(static_cast<unsigned>(s.nu) << 1);
    if (doubled <= s.nu) return rigcal::kStopDampingOverflow;
    s.nu = doubled;
    for (int i = 0; i < s.m; ++i) s.w.jacTjac[i * s.m + i] = s.w.diagJacTjac[i];
    return 0;
}

// Runs iterations until a stop test holds or itmax are done; returns the iterations done and
// leaves the reason in *stop (an iteration that stops does not count).
int iterate(Solver& s, int itmax, int* stop) {
    int k = 0;
    for (; k < itmax && *stop == 0; ++k) {
        if (s.errorNorm <= s.opts.eps3) {
            *stop = rigcal::kStopSmallResidual;
            break;
        }
        refreshJacobianWhenDue(s);
        if (s.jacobianIsNew) updateNormalEquations(s);
        if (s.gradientNorm <= s.opts.eps1) {
            s.stepNorm = 0.0;
            *stop = rigcal::kStopSmallGradient;
            break;
        }
        if (k == 0) s.mu = s.opts.tau * largestDiagonal(s.w.jacTjac, s.m);
        bool accepted = false;
        *stop = tryDampedStep(s, &accepted);
        if (*stop == 0 && !accepted) *stop = raiseDamping(s);
        if (*stop != 0) break;
    }
    if (k >= itmax) *stop = rigcal::kStopIterationLimit;
    return k;
}

void reportInfo(const Solver& s, double startError, int iterations, int stop, double* info) {
    info[rigcal::kInfoStartError] = startError;
    info[rigcal::kInfoFinalError] = s.errorNorm;
    info[rigcal::kInfoGradientNorm] = s.gradientNorm;
    info[rigcal::kInfoStepNorm] = s.stepNorm;
    info[rigcal::kInfoDamping] = s.mu / largestDiagonal(s.w.jacTjac, s.m);
    info[rigcal::kInfoIterations] = iterations;
    info[rigcal::kInfoStopReason] = stop;
    info[rigcal::kInfoEvaluations] = s.evaluations;
    info[rigcal::kInfoJacobians] = s.jacobians;
    info[rigcal::kInfoLinearSolves] = s.solves;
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
    const Options options = decodeOptions(opts);
    const WorkBuffer buffer(work, m, n);
    if (buffer.get() == nullptr) {
        std::fprintf(stderr, rigcal::msg::kSolverNoMemory);
        return -1;
    }
    Solver s{m, n, func, adata, p, x, options, WorkArea(buffer.get(), m, n)};

    int stop = start(s);
    const double startError = s.errorNorm;
    const int k = iterate(s, itmax, &stop);
    for (int i = 0; i < m; ++i) s.w.jacTjac[i * m + i] = s.w.diagJacTjac[i];

    if (info != nullptr) reportInfo(s, startError, k, stop, info);
    if (covar != nullptr) my_LEVMAR_COVAR(s.errorNorm, m, n, s.w.jacTjac, covar);
    return (stop == rigcal::kStopSingular || stop == rigcal::kStopNotFinite) ? -1 : k;
}
