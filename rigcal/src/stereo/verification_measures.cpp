// Rectification and measures of the stereo verification.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "rectification.h"
#include "stereo_params.h"
#include "stereo_verification.h"

namespace rigcal {

namespace {

// Components this small are taken as measurement noise of an axis-aligned baseline.
constexpr double kTranslationSnap = 0.05;

// Only fx, fy, cx and cy are taken from the intrinsic block; its fifth element, alpha, is left
// out.
struct HalfCamera {
    double fx, fy, cx, cy;
    double distortion[5];  // k1, k2, k3, p1, p2
};

HalfCamera halfCamera(const double* params, int first, int radial, int width, int height) {
    const double* in = params + first;
    const double* k = params + radial;
    // p1 and p2 share their elements with the image size, so removing 100 times the decoded size
    // leaves them: a width of 640 and p1 = 0.001 are stored as 64000.001, which gives 0.001 back.
    const double p1 = params[width] - 100.0 * decodeImageSize(params[width]);
    const double p2 = params[height] - 100.0 * decodeImageSize(params[height]);
    return {in[0], in[1], in[2], in[3], {k[0], k[1], k[2], p1, p2}};
}

// The principal point that centres the camera's undistorted half-image corners.
cv::Point2d centredPrincipalPoint(const HalfCamera& cam, const double R[9], double fx, double fy,
                                  cv::Size size) {
    // Each image corner is normalised with the camera's own intrinsics and undistorted, then given
    // depth 1 as a ray for centringPrincipalPoint.
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& c : imageCorners(size.width, size.height)) {
        const cv::Point2d u =
            undistortPoint({(c.x - cam.cx) / cam.fx, (c.y - cam.cy) / cam.fy}, cam.distortion);
        rays.emplace_back(u.x, u.y, 1.0);
    }
    return centringPrincipalPoint(rays, R, fx, fy, size.width, size.height);
}

struct ScaleMeasure {
    double mean, largest, spread;
};

}  // namespace

VerificationRectification verificationRectification(const double* params, cv::Size halfLeft,
                                                    cv::Size halfRight) {
    const HalfCamera left = halfCamera(params, kParamLeftIntrinsic, kParamLeftRadial,
                                       kParamLeftWidth, kParamLeftHeight);
    const HalfCamera right = halfCamera(params, kParamRightIntrinsic, kParamRightRadial,
                                        kParamRightWidth, kParamRightHeight);
    const double t0 = params[kParamTranslation], t1 = params[kParamTranslation + 1],
                 t2 = params[kParamTranslation + 2];
    double T[3] = {t0, t1, t2};
    auto small = [](double v) { return std::fabs(v) <= kTranslationSnap; };
    // Small x and z mean a baseline along y: (0.03, -60, 0.01) becomes (0, -60, 0).
    if (small(t0) && small(t2)) {
        T[0] = 0.0;
        T[2] = 0.0;
    }
    // Checked second, so a baseline along x wins when all three components are small.
    if (small(t1) && small(t2)) {
        // t0 is restored because the first rule may have zeroed it: (0.02, 0.01, 0) becomes (0,
        // 0.01, 0) and then (0.02, 0, 0).
        T[0] = t0;
        T[1] = 0.0;
        T[2] = 0.0;
    }
    const RectifyingRotations rot = rectifyingRotations(params + kParamRotation, T);

    VerificationRectification out{};
    std::copy(rot.left, rot.left + 9, out.left);
    std::copy(rot.right, rot.right + 9, out.right);
    // The common camera takes the larger focal length on each axis, which may come from different
    // cameras.
    const double fx = std::max(left.fx, right.fx), fy = std::max(left.fy, right.fy);
    // A tie in fx falls to the right camera, as does a tie in fy for the size below.
    const cv::Point2d centre = left.fx > right.fx
                                   ? centredPrincipalPoint(left, rot.left, fx, fy, halfLeft)
                                   : centredPrincipalPoint(right, rot.right, fx, fy, halfRight);
    const double Knew[9] = {fx, 0, centre.x, 0, fy, centre.y, 0, 0, 1};
    std::copy(Knew, Knew + 9, out.Knew);
    out.size = left.fy > right.fy ? halfLeft : halfRight;
    return out;
}

void verificationMeasures(const _tagParameters* work, bool acrossY, cv::Point2d centre,
                          double measures[6]) {
    ScaleMeasure atScale[5];
    int best = -1;
    // Only a spread below this starting value can make a scale the best.
    double bestSpread = 1e10;
    for (int s = 0; s < 5; ++s) {
        const double scale = kVerificationScales[s];
        double sum = 0, largest = -1e10, highest = -1e10, lowest = 1e10;
        // The corners of board k begin after the cols x rows corners of all earlier boards of that
        // slot; three boards of 9 x 6 put the fourth at 162.
        int count = 0, offsetL = 0, offsetR = 0;
        for (int k = 0; k < 4; ++k) {
            const int cL = work->gridSizes0[2 * k], rL = work->gridSizes0[2 * k + 1];
            const int cR = work->gridSizes1[2 * k], rR = work->gridSizes1[2 * k + 1];
            for (const auto& pair : boardCorrespondences(k, cL, rL, cR, rR)) {
                const cv::Point_<double>& L = work->corners0[offsetL + pair.first];
                const cv::Point_<double>& R = work->corners1[offsetR + pair.second];
                // Right points are pushed away from the centre: at scale 1.005, a point 100 pixels
                // right of the centre moves to 100.5.
                const cv::Point2d scaled = centre + scale * (cv::Point2d(R) - centre);
                // The signed offset is left minus scaled right, so the spread is independent of
                // which camera lies higher.
                const double offset = acrossY ? L.y - scaled.y : L.x - scaled.x;
                sum += std::fabs(offset);
                ++count;
                largest = std::max(largest, std::fabs(offset));
                highest = std::max(highest, offset);
                lowest = std::min(lowest, offset);
            }
            offsetL += cL * rL;
            offsetR += cR * rR;
        }
        atScale[s] = {sum / count, largest, highest - lowest};
        // Strictly smaller, so the earliest of equal spreads stays the best.
        if (atScale[s].spread < bestSpread) {
            bestSpread = atScale[s].spread;
            best = s;
        }
    }
    // Index 2 of kVerificationScales is scale 1.0.
    const ScaleMeasure& unit = atScale[2];
    measures[0] = unit.mean;
    measures[1] = unit.largest;
    measures[2] = unit.spread;
    // A spread that is not a number never becomes the best; should no scale qualify, the best
    // measures repeat those of scale 1.0.
    const ScaleMeasure& chosen = best >= 0 ? atScale[best] : unit;
    measures[3] = chosen.mean;
    measures[4] = chosen.largest;
    measures[5] = chosen.spread;
}

}  // namespace rigcal
