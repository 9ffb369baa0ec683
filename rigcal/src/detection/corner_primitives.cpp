// Wedge templates, non-maximum suppression, edge orientations, refinement and scoring of
// chessboard corner candidates.
#include "detection/corner_primitives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "detection/toolbox.h"
#include "thread_budget.h"

namespace {

// Truncated decimal values of pi and pi/2; they fold the gradient angle into the histogram range
// and turn mode bins back into radians.
constexpr double kPi = 3.141592653;
constexpr double kHalfPi = 1.5707963265;
constexpr double kBinWidth = 0.09817477040625;  // kPi / 32
// 32 bins cover the folded edge angles in (0, pi], each kBinWidth wide.
constexpr int kOrientationBins = 32;
constexpr float kModeSigma = 1.0f;
// The two strongest modes must lie more than 0.3 rad apart on a circle of period pi, or the corner
// gets no directions.
constexpr double kLeastModeSeparation = 0.3;
constexpr double kNearZeroDirection = 1e-5;
// Gradients shorter than this are left out of both refinement passes.
constexpr float kSmallestGradient = 0.1f;
// A gradient counts for an edge when the cosine between its unit direction and the edge direction
// is below 0.25, that is, when the two are more than about 75 degrees apart.
constexpr double kEdgeAlignment = 0.25;
// A pixel counts as lying on an edge line when its perpendicular distance from that line is below
// 3 pixels.
constexpr double kEdgeDistanceSquared = 9.0;
constexpr double kSingularDeterminant = 1e-5;
// When no smoothed bin exceeds this in magnitude, the histogram counts as empty and no modes are
// reported.
constexpr double kModeFloor = 1e-5;

// Rows are reached through step, which is in bytes, so a padded matrix reads correctly; the
// element type must be 32-bit float.
inline float at(const CvMat* m, int row, int col) {
    return reinterpret_cast<const float*>(m->data.ptr + row * m->step)[col];
}

inline float& at(CvMat* m, int row, int col) {
    return reinterpret_cast<float*>(m->data.ptr + row * m->step)[col];
}

// Scales the template to unit sum, so its correlation with an image is a weighted mean of the
// pixels it covers.
void scaleBySum(CvMat* m) {
    const float sum = static_cast<float>(cvSum(m).val[0]);
    if (sum == 0.0f) return;  // an empty wedge (radius below 1) stays zero
    const float inverse = 1.0f / sum;
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->cols; ++j) at(m, i, j) *= inverse;
}

// The normal density of the distance of every offset of a (2r+1)-square from its centre for
// sigma r / 2, as fillPatches computes it, for the integral radii up to kTabledRadius: the wedge
// templates of every corner score take their values from here instead of one expf per offset.
constexpr int kTabledRadius = 16;

// One table of densities per radius 1 to 16, each (2r+1) squared floats in row-major order;
// values[0] stays empty.
struct GaussianTables {
    std::vector<float> values[kTabledRadius + 1];
    GaussianTables() {
        for (int r = 1; r <= kTabledRadius; ++r) {
            const float radius = static_cast<float>(r);
            const int n = 2 * r + 1;
            values[r].resize(n * n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) values[r][i * n + j] = offsetDensity(i, j, radius);
        }
    }
    // i and j are zero-based, so dy = i - r and the centre is at (r, r); for r = 2, i = 0 gives dy
    // = -2. The value is my_pdf of the offset's length with mean 0 and sigma r/2.
    static float offsetDensity(int i, int j, float radius) {
        const float dy = static_cast<float>(i + 1) - (radius + 1.0f);
        const float dx = static_cast<float>(j + 1) - (radius + 1.0f);
        return my_pdf(sqrtf(dx * dx + dy * dy), 0.0f, radius * 0.5f);
    }
};

// The table for `radius`, or null when it is not an integer from 1 to kTabledRadius.
const float* gaussianTable(float radius) {
    // Built once, on the first call; C++11 makes that initialisation thread-safe, so parallel
    // scorers can share the tables.
    static const GaussianTables tables;
    const int r = static_cast<int>(radius);
    // A radius of 2.5 gives r = 2 and 2.0 != 2.5, so it returns null and the caller computes every
    // density itself.
    if (r < 1 || r > kTabledRadius || static_cast<float>(r) != radius) return nullptr;
    return tables.values[r].data();
}

void fillPatches(float angle1, float angle2, float radius, bool turned, CvMat* A1, CvMat* A2,
                 CvMat* B1, CvMat* B2) {
    const int n = A1->rows;
    const float c1 = cosf(angle1), s1 = sinf(angle1);
    const float c2 = cosf(angle2), s2 = sinf(angle2);
    // The table is used only when the matrix size matches an integral radius, e.g. radius 4 with 9
    // x 9 templates.
    const float* table = n == 2 * static_cast<int>(radius) + 1 ? gaussianTable(radius) : nullptr;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const float dy = static_cast<float>(i + 1) - (radius + 1.0f);
            const float dx = static_cast<float>(j + 1) - (radius + 1.0f);
            // t1 is the cross product of the line direction (cos, sin) with the offset: its sign
            // tells which side of the line through the centre the offset lies on.
            const double t1 = c1 * dy - s1 * dx;
            const double t2 = c2 * dy - s2 * dx;
            const float value =
                table != nullptr ? table[i * n + j] : GaussianTables::offsetDensity(i, j, radius);
            // Turning maps (i, j) to (n-1-i, n-1-j), the 180-degree rotation of the square.
            const int row = turned ? n - 1 - i : i;
            const int col = turned ? n - 1 - j : j;
            // A1 takes offsets on the negative side of both lines, A2 those on the positive side
            // of both, and B1 and B2 the two mixed wedges. Offsets within 0.1 of either line are
            // never written, so they keep the zero the caller must have put there.
            if (t1 <= -0.1 && t2 <= -0.1)
                at(A1, row, col) = value;
            else if (t1 >= 0.1 && t2 >= 0.1)
                at(A2, row, col) = value;
            else if (t1 <= -0.1 && t2 >= 0.1)
                at(B1, row, col) = value;
            else if (t1 >= 0.1 && t2 <= -0.1)
                at(B2, row, col) = value;
        }
    }
    // Each wedge is normalised on its own, so the four responses stay comparable whatever the
    // wedge areas.
    scaleBySum(A1);
    scaleBySum(A2);
    scaleBySum(B1);
    scaleBySum(B2);
}

// hypot(x, y) <= limit, decided as hypot decides it: the squared length settles it unless it
// lies within a relative 1e-9 of limit squared (far beyond its rounding error), where hypot is
// asked. NaN and infinite lengths fail both ways, as with hypot.
inline bool withinDistance(double x, double y, double limit) {
    const double squared = x * x + y * y, bound = limit * limit;
    if (squared < bound * (1 - 1e-9)) return true;
    if (squared > bound * (1 + 1e-9)) return false;
    return std::hypot(x, y) <= limit;
}

// Detects the (0, 0) direction that marks an invalid corner.
inline bool nearZero(double x, double y) {
    return std::fabs(x) < kNearZeroDirection && std::fabs(y) < kNearZeroDirection;
}

// Smallest-eigenvalue eigenvector of a symmetric 2 x 2 matrix (the second row of cvEigenVV,
// which sorts eigenvalues in descending order).
void minorEigenvector(const float m[4], float out[2]) {
    // The input is copied into a local array, so m stays as given whatever cvEigenVV does to the
    // matrix it is handed.
    float data[4] = {m[0], m[1], m[2], m[3]};
    float vectors[4], values[2];
    CvMat mat = cvMat(2, 2, CV_32FC1, data);
    CvMat vec = cvMat(2, 2, CV_32FC1, vectors);
    CvMat val = cvMat(2, 1, CV_32FC1, values);
    cvEigenVV(&mat, &vec, &val);
    // The eigenvectors are stored row by row, so elements 2 and 3 are the second row, the vector
    // of the smaller eigenvalue.
    out[0] = vectors[2];
    out[1] = vectors[3];
}

}  // namespace

void createCorrelationPatch(float angle1, float angle2, float radius, CvMat* A1, CvMat* A2,
                            CvMat* B1, CvMat* B2) {
    fillPatches(angle1, angle2, radius, false, A1, A2, B1, B2);
}

void createCorrelationFlipPatch(float angle1, float angle2, float radius, CvMat* A1, CvMat* A2,
                                CvMat* B1, CvMat* B2) {
    fillPatches(angle1, angle2, radius, true, A1, A2, B1, B2);
}

void nonMaxSuppression(const CvMat* likelihood, int n, float tau, int margin, CornerPoints& out) {
    const int R = likelihood->rows, C = likelihood->cols;
    const int c = n + margin;
    // The map must be wider than 2c rows; e.g. n = 3 and margin 0 need more than 6 rows. When the
    // columns are too few, the inner loop simply does not run.
    if (c >= R - c) return;
    for (int d = c; d < R - c; d += n + 1) {
        for (int g = c; g < C - c; g += n + 1) {
            int mr = d, mc = g;
            float best = at(likelihood, d, g);
            // The block spans n+1 rows and columns, both ends included. Because the comparison is
            // strict, the first of equal maxima in row-major order wins.
            for (int i = d; i <= d + n; ++i)
                for (int j = g; j <= g + n; ++j)
                    if (at(likelihood, i, j) > best) {
                        best = at(likelihood, i, j);
                        mr = i;
                        mc = j;
                    }
            // A maximum below tau is not kept whatever its neighbourhood holds.
            if (!(best >= tau)) continue;
            bool failed = false;
            // The lower ends need no clamping, since mr >= d >= n + margin. The upper ends are
            // clamped to R - margin and C - margin, and those bounds are excluded.
            const int rowEnd = std::min(mr + n, R - margin);
            const int colEnd = std::min(mc + n, C - margin);
            for (int i = mr - n; i < rowEnd && !failed; ++i)
                for (int j = mc - n; j < colEnd; ++j) {
                    // The block's own cells were already compared while its maximum was found.
                    const bool inBlock = i >= d && i <= d + n && j >= g && j <= g + n;
                    if (!inBlock && at(likelihood, i, j) > best) {
                        failed = true;
                        break;
                    }
                }
            // Stored as (x, y), that is (column, row).
            if (!failed) out.emplace_back(mc, mr);
        }
    }
}

int findModesMeanShift(const float* histogram, int bins, float sigma, std::vector<float>& modes) {
    // Buffers reused call after call on each thread (one corner after another).
    thread_local std::vector<float> smoothed, weights;
    thread_local std::vector<char> recorded;
    // With sigma 1, w = 2, so each bin is smoothed over 5 neighbours.
    const int w = static_cast<int>(2 * sigma + 0.5);
    smoothed.resize(std::max(bins, 0));
    recorded.assign(std::max(bins, 0), 0);
    // The Gaussian weight of each offset, once per call rather than once per bin.
    weights.resize(std::max(2 * w + 1, 0));
    for (int j = -w; j <= w; ++j) weights[j + w] = my_pdf(static_cast<float>(j), 0.0f, sigma);
    bool anyValue = false;
    for (int i = 0; i < bins; ++i) {
        float sum = 0.0f;
        // Bins are indexed through my_mode, so the smoothing wraps around the ends of the circular
        // histogram.
        for (int j = -w; j <= w; ++j) sum += histogram[my_mode(i + j, bins)] * weights[j + w];
        smoothed[i] = sum;
        anyValue = anyValue || std::fabs(sum) > kModeFloor;
    }
    // When every smoothed bin is near zero, it returns 1 and leaves modes untouched.
    if (!anyValue) return 1;
    for (int s = 0; s < bins; ++s) {
        int b = s;
        // A climb never revisits a bin unless the values around the circle are all equal, so
        // one full turn bounds it.
        for (int step = 0; step < bins; ++step) {
            // A climb moves up when the next bin is at least as high as both the current and the
            // previous bin; ties therefore go upward. It moves down only when the previous bin is
            // strictly higher than both. Otherwise it stops at a local maximum.
            const int up = my_mode(b + 1, bins), down = my_mode(b - 1, bins);
            if (smoothed[up] >= smoothed[b] && smoothed[up] >= smoothed[down])
                b = up;
            else if (smoothed[down] > smoothed[b] && smoothed[down] > smoothed[up])
                b = down;
            else
                break;
        }
        // recorded is cleared on every call, so each peak is appended once, as a (bin, value)
        // pair, however many climbs reach it.
        if (modes.empty() || !recorded[b]) {
            modes.push_back(static_cast<float>(b));
            modes.push_back(smoothed[b]);
            recorded[b] = 1;
        }
    }
    // Modes come in pairs, so size >= 3 means at least two modes; a single mode gives size 2 and a
    // return of 1.
    return modes.size() >= 3 ? 0 : 1;
}

void edgeOrientations(int x, int y, int radius, const CvMat* weight, const CvMat* angle, float* v1,
                      float* v2) {
    float histogram[kOrientationBins] = {};
    const int r0 = std::max(y - radius, 0), r1 = std::min(y + radius, weight->rows - 1);
    const int c0 = std::max(x - radius, 0), c1 = std::min(x + radius, weight->cols - 1);
    for (int i = r0; i <= r1; ++i) {
        for (int j = c0; j <= c1; ++j) {
            // Adding pi/2 turns the gradient angle into the edge angle, and the fold keeps it in
            // (0, pi]. A gradient angle of 0 becomes pi/2, which falls in bin floor(1.5708 /
            // 0.09817) = 16.
            float a = static_cast<float>(at(angle, i, j) + kHalfPi);
            if (a > kPi) a = static_cast<float>(a - kPi);
            int bin = static_cast<int>(std::floor(a / kBinWidth));
            // The clamp matters at a = pi, which would otherwise land in bin 32.
            bin = std::min(std::max(bin, 0), kOrientationBins - 1);
            histogram[bin] += at(weight, i, j);
        }
    }
    thread_local std::vector<float> modes;  // reused: one corner after another on each thread
    modes.clear();
    // With fewer than two modes, v1 and v2 keep whatever the caller put there.
    if (findModesMeanShift(histogram, kOrientationBins, kModeSigma, modes) == 1) return;
    // best starts at the first pair; the loop then keeps the two largest smoothed values, and a
    // value equal to best's counts only as a candidate for second.
    size_t best = 0;
    int second = -1;
    float secondValue = -1e10f;
    for (size_t k = 2; k + 1 < modes.size(); k += 2) {
        if (modes[k + 1] > modes[best + 1]) {
            second = static_cast<int>(best);
            secondValue = modes[best + 1];
            best = k;
        } else if (modes[k + 1] > secondValue) {
            second = static_cast<int>(k);
            secondValue = modes[k + 1];
        }
    }
    if (second < 0) return;
    // A bin index times pi/32 gives the angle of the bin's lower edge; bin 16 gives pi/2.
    const float a1 = static_cast<float>(modes[best] * kPi * 0.03125);
    const float a2 = static_cast<float>(modes[second] * kPi * 0.03125);
    const float lo = std::min(a1, a2), hi = std::max(a1, a2);
    // The separation is measured on a circle of period pi. For lo = 0.1 and hi = 3.0 it is
    // min(2.9, 0.24) = 0.24, which is not above 0.3, so the corner gets no directions.
    const double delta = std::min<double>(hi - lo, (lo - hi) + kPi);
    if (delta <= kLeastModeSeparation) return;
    // v1 always holds the smaller angle and v2 the larger, whichever mode is stronger.
    v1[0] = cosf(lo);
    v1[1] = sinf(lo);
    v2[0] = cosf(hi);
    v2[1] = sinf(hi);
}

void refineOneCorner(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                     cv::Point_<double>& p, cv::Point_<double>& v1, cv::Point_<double>& v2, int r,
                     double shiftLimit) {
    // Adding 0.5 before truncating rounds non-negative coordinates to the nearest pixel.
    const int cu = static_cast<int>(p.x + 0.5), cv = static_cast<int>(p.y + 0.5);
    float e1[2] = {0, 0}, e2[2] = {0, 0};
    edgeOrientations(cu, cv, r, weight, angle, e1, e2);
    // The zeros from edgeOrientations are passed on as the invalid-corner mark, and p is left
    // unchanged.
    if (nearZero(e1[0], e1[1]) || nearZero(e2[0], e2[1])) {
        v1 = cv::Point_<double>(e1[0], e1[1]);
        v2 = cv::Point_<double>(e2[0], e2[1]);
        return;
    }
    const int r0 = std::max(cv - r, 0), r1 = std::min(cv + r, du->rows - 1);
    const int c0 = std::max(cu - r, 0), c1 = std::min(cu + r, du->cols - 1);

    // Each pixel's gradient length and unit direction, computed once for both passes.
    thread_local std::vector<float> norms, units;
    const int width = c1 - c0 + 1;
    norms.resize(static_cast<size_t>(std::max(r1 - r0 + 1, 0)) * std::max(width, 0));
    units.resize(2 * norms.size());
    float A1[4] = {0, 0, 0, 0}, A2[4] = {0, 0, 0, 0};
    for (int v = r0; v <= r1; ++v) {
        for (int u = c0; u <= c1; ++u) {
            const float gu = at(du, v, u), gv = at(dv, v, u);
            const float norm = sqrtf(gu * gu + gv * gv);
            const size_t cell = static_cast<size_t>(v - r0) * width + (u - c0);
            norms[cell] = norm;
            // A weak gradient leaves its units entries unwritten. The second pass checks norms
            // before it reads units, so stale values are never used.
            if (norm < kSmallestGradient) continue;
            const float ou = gu / norm, ov = gv / norm;
            units[2 * cell] = ou;
            units[2 * cell + 1] = ov;
            // h is the outer product g g^T of the pixel's gradient.
            const float h[4] = {gu * gu, gu * gv, gv * gu, gv * gv};
            // Only gradients roughly perpendicular to edge 1 are summed here. The
            // smallest-eigenvalue eigenvector of their sum is the direction along which they
            // vanish, i.e. the refined edge direction.
            if (std::fabs(ou * e1[0] + ov * e1[1]) < kEdgeAlignment)
                for (int k = 0; k < 4; ++k) A1[k] += h[k];
            if (std::fabs(ou * e2[0] + ov * e2[1]) < kEdgeAlignment)
                for (int k = 0; k < 4; ++k) A2[k] += h[k];
        }
    }
    // The refined directions replace e1 and e2 before the position pass uses them.
    minorEigenvector(A1, e1);
    minorEigenvector(A2, e2);

    // Least squares for the corner c: each accepted pixel q adds g g^T to G and g g^T q to b, so
    // that G c = b.
    double G[4] = {0, 0, 0, 0}, b[2] = {0, 0};
    for (int v = r0; v <= r1; ++v) {
        for (int u = c0; u <= c1; ++u) {
            // The centre pixel itself is left out.
            if (u == cu && v == cv) continue;
            const size_t cell = static_cast<size_t>(v - r0) * width + (u - c0);
            if (norms[cell] < kSmallestGradient) continue;
            const float gu = at(du, v, u), gv = at(dv, v, u);
            const double ou = units[2 * cell], ov = units[2 * cell + 1];
            const double wu = u - cu, wv = v - cv;
            const double a1 = wu * e1[0] + wv * e1[1];
            // d1 is the part of the offset perpendicular to e1: the offset minus its projection
            // onto e1.
            const double d1u = wu - a1 * e1[0], d1v = wv - a1 * e1[1];
            const double a2 = wu * e2[0] + wv * e2[1];
            const double d2u = wu - a2 * e2[0], d2v = wv - a2 * e2[1];
            const bool onEdge1 = d1u * d1u + d1v * d1v < kEdgeDistanceSquared &&
                                 std::fabs(ou * e1[0] + ov * e1[1]) < kEdgeAlignment;
            const bool onEdge2 = d2u * d2u + d2v * d2v < kEdgeDistanceSquared &&
                                 std::fabs(ou * e2[0] + ov * e2[1]) < kEdgeAlignment;
            if (!onEdge1 && !onEdge2) continue;
            const double h[4] = {double(gu) * gu, double(gu) * gv, double(gv) * gu,
                                 double(gv) * gv};
            for (int k = 0; k < 4; ++k) G[k] += h[k];
            b[0] += h[0] * u + h[1] * v;
            b[1] += h[2] * u + h[3] * v;
        }
    }
    // The 2 x 2 system is solved by Cramer's rule.
    const double det = G[0] * G[3] - G[1] * G[2];
    if (std::fabs(det) > kSingularDeterminant) {
        const double x = (G[3] * b[0] - G[1] * b[1]) / det;
        const double y = (-G[2] * b[0] + G[0] * b[1]) / det;
        p = cv::Point_<double>(x, y);
        // The shift is compared in squared pixels. In coarse refinement, r = 9 gives 14.4, so a
        // move of about 3.8 pixels or more invalidates the corner. p keeps the new position even
        // then; only the directions mark the corner invalid.
        if ((x - cu) * (x - cu) + (y - cv) * (y - cv) >= shiftLimit) {
            e1[0] = e1[1] = e2[0] = e2[1] = 0.0f;
        }
    } else {
        // A singular system leaves p at its input position and invalidates the corner.
        e1[0] = e1[1] = e2[0] = e2[1] = 0.0f;
    }
    v1 = cv::Point_<double>(e1[0], e1[1]);
    v2 = cv::Point_<double>(e2[0], e2[1]);
}

void refineCornersCoarse(const CvMat* du, const CvMat* dv, const CvMat* weight, const CvMat* angle,
                         CornerPoints& p, CornerPoints& v1, CornerPoints& v2, int r) {
    const int n = static_cast<int>(p.size());
    // Each iteration writes only index k of p, v1 and v2 and uses thread-local scratch, so
    // iterations share no writes.
    rigcal::staticLoop(n, rigcal::computeTeam(), [&](int k) {
        refineOneCorner(du, dv, weight, angle, p[k], v1[k], v2[k], r, 1.6 * r);
    });
}

double cornerCorrelationScore(const CvMat* image, const CvMat* weight, cv::Point_<double> v1,
                              cv::Point_<double> v2, int r) {
    const int n = 2 * r + 1;
    const int count = n * n;
    thread_local std::vector<double> filter;  // reused: one corner after another on each thread
    thread_local std::vector<float> templates;
    // The filter is -1 everywhere and +1 at the offsets within 1.5 pixels of either edge line
    // through the centre.
    filter.assign(count, -1.0);
    for (int q = 0; q < n; ++q) {
        for (int c = 0; c < n; ++c) {
            const double pu = c - r, pv = q - r;
            const double a1 = pu * v1.x + pv * v1.y;
            const double a2 = pu * v2.x + pv * v2.y;
            // The arguments are the offset minus its projection onto each direction, i.e. its
            // perpendicular distance from that line.
            if (withinDistance(pu - a1 * v1.x, pv - a1 * v1.y, 1.5) ||
                withinDistance(pu - a2 * v2.x, pv - a2 * v2.y, 1.5))
                filter[q * n + c] = 1.0;
        }
    }
    double filterMean = 0, weightMean = 0;
    for (int i = 0; i < count; ++i) {
        filterMean += filter[i];
        // Both windows are read as contiguous n * n float arrays, so they must be continuous
        // matrices, as scoreOneCorner builds them.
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
    // A constant filter or a constant magnitude window leaves the gradient score at NaN, and NaN
    // is then returned.
    if (filterSdv > 0 && weightSdv > 0) {
        // The filter holds -1 and 1 only: its two normalised values, divided once each.
        const double filterLow = (-1.0 - filterMean) / filterSdv;
        const double filterHigh = (1.0 - filterMean) / filterSdv;
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ((weight->data.fl[i] - weightMean) / weightSdv) *
                   (filter[i] > 0 ? filterHigh : filterLow);
        // The normalised products are summed and divided by count - 1, which gives a
        // correlation-like agreement between the magnitude and the edge-line filter.
        gradient = sum / (count - 1);
    }

    // The templates are zeroed before they are filled, since fillPatches leaves the offsets near
    // the lines unwritten.
    templates.assign(4 * count, 0.0f);
    CvMat A1 = cvMat(n, n, CV_32FC1, &templates[0]);
    CvMat A2 = cvMat(n, n, CV_32FC1, &templates[count]);
    CvMat B1 = cvMat(n, n, CV_32FC1, &templates[2 * count]);
    CvMat B2 = cvMat(n, n, CV_32FC1, &templates[3 * count]);
    createCorrelationPatch(static_cast<float>(std::atan2(v1.y, v1.x)),
                           static_cast<float>(std::atan2(v2.y, v2.x)), static_cast<float>(r), &A1,
                           &A2, &B1, &B2);
    // The four sums side by side, each in its own order: four chains of additions in flight
    // instead of one.
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    const float* t = templates.data();
    for (int i = 0; i < count; ++i) {
        const float x = image->data.fl[i];
        // Each product is rounded to float before it is added to the double sum.
        a1 += static_cast<float>(t[i] * x);
        a2 += static_cast<float>(t[count + i] * x);
        b1 += static_cast<float>(t[2 * count + i] * x);
        b2 += static_cast<float>(t[3 * count + i] * x);
    }
    const double mu = (a1 + a2 + b1 + b2) * 0.25;
    // case1 asks that the A wedges be brighter than the mean and the B wedges darker; case2 asks
    // the reverse. For a1 = 0.8, a2 = 0.7, b1 = 0.2, b2 = 0.3: mu = 0.5, case1 = 0.2, case2 =
    // -0.3, so intensity = 0.2.
    const double case1 = std::min(std::min(a1 - mu, a2 - mu), std::min(mu - b1, mu - b2));
    const double case2 = std::min(std::min(mu - a1, mu - a2), std::min(b1 - mu, b2 - mu));
    const double intensity = std::max(case1, case2);
    if (std::isnan(gradient)) return gradient;
    // Negative parts are clamped to zero before the product.
    return std::max(gradient, 0.0) * std::max(intensity, 0.0);
}

double scoreOneCorner(const CvMat* image, const CvMat* weight, const int* radii,
                      const cv::Point_<double>& p, const cv::Point_<double>& v1,
                      const cv::Point_<double>& v2) {
    const int u = static_cast<int>(p.x + 0.5), v = static_cast<int>(p.y + 0.5);
    double s[3];
    thread_local std::vector<float> imageWindow, weightWindow;  // reused on each thread
    for (int k = 0; k < 3; ++k) {
        const int rho = radii[k];
        const int n = 2 * rho + 1;
        imageWindow.resize(n * n);
        weightWindow.resize(n * n);
        for (int i = 0; i < n; ++i) {
            // Clamping repeats the border pixels for windows that reach past the image.
            const int row = std::min(std::max(v - rho + i, 0), image->rows - 1);
            for (int j = 0; j < n; ++j) {
                const int col = std::min(std::max(u - rho + j, 0), image->cols - 1);
                imageWindow[i * n + j] = at(image, row, col);
                weightWindow[i * n + j] = at(weight, row, col);
            }
        }
        CvMat imageMat = cvMat(n, n, CV_32FC1, imageWindow.data());
        CvMat weightMat = cvMat(n, n, CV_32FC1, weightWindow.data());
        s[k] = cornerCorrelationScore(&imageMat, &weightMat, -v1, -v2, rho);
    }
    // The maximum of the three scores. A NaN in s[0] fails every comparison and is returned; a NaN
    // in s[1] or s[2] is passed over.
    const double m = (s[0] < s[1]) ? s[1] : s[0];
    return (s[2] > m) ? s[2] : m;
}

void scoreCornersCoarse(const CvMat* image, const CvMat* weight, const CvMat* /*angle*/,
                        const int* radii, CornerPoints& p, CornerPoints& v1, CornerPoints& v2,
                        std::vector<double>& scores) {
    const int n = static_cast<int>(p.size());
    rigcal::staticLoop(n, rigcal::computeTeam(), [&](int k) {
        scores[k] = scoreOneCorner(image, weight, radii, p[k], v1[k], v2[k]);
    });
}
