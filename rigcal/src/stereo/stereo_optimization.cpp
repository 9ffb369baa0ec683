// Stereo optimisation of one camera pair.
#include "stereo_optimization.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calibration/target_points.h"
#include "entry_guard.h"
#include "record.h"
#include "rectification.h"
#include "stereo_model.h"

namespace {

using rigcal::SlotFields;

// Step counts of the two fits: the first decides the baseline axis, the second gives the result.
constexpr int kFirstRefinementSteps = 5;
constexpr int kSecondRefinementSteps = 10;
// The angle conversion uses this nine-decimal value of pi.
constexpr double kPiForDegrees = 3.141592653;

// One camera of the pair as the record holds it.
struct Side {
    // The slot's record fields, from the left or right slot of the pair.
    SlotFields fields;
    int points;  // all boards' points
};

// Sums each board's point count, including square centres when withCentres is set.
int totalPoints(const int32_t* grid, int boards, bool withCentres) {
    int total = 0;
    for (int j = 0; j < boards; ++j)
        total += rigcal::boardPointCount(grid[2 * j], grid[2 * j + 1], withCentres);
    return total;
}

// The slot's boards fit the record's arrays and its target-plane arrays are there.
bool sideUsable(const _tagParameters* record, const SlotFields& slot) {
    // Fails on a missing plane array, any grid dimension below 1, or a missing board plane. Counts
    // are summed in 64 bits. Example: 9 x 6 with centres is 54 + 40 = 94 points; the total must
    // fit the record's capacity.
    if (slot.planePoints == nullptr) return false;
    int64_t total = 0;
    for (int j = 0; j < record->boardNum; ++j) {
        const int64_t cols = slot.gridSizes[2 * j], rows = slot.gridSizes[2 * j + 1];
        if (cols < 1 || rows < 1 || slot.planePoints[j] == nullptr) return false;
        total += cols * rows + (record->markerFlag != 0 ? (cols - 1) * (rows - 1) : 0);
    }
    return total <= rigcal::recordPointCapacity(record);
}

// The side's detected points as x, y pairs, board after board.
std::vector<double> coordinates(const Side& side) {
    // Reads side.points corners, which sideUsable has bounded by the record capacity.
    std::vector<double> xy;
    xy.reserve(2 * static_cast<size_t>(side.points));
    for (int i = 0; i < side.points; ++i) {
        xy.push_back(side.fields.corners[i].x);
        xy.push_back(side.fields.corners[i].y);
    }
    return xy;
}

// Start parameter vector (steps: per-board relative poses, robust middle, board poses).
std::vector<double> startVector(const _tagParameters* record, const Side& left, const Side& right) {
    // Each board seen by both cameras gives one relative motion. X_R = RR X + TR and X_L = RL X +
    // TL give R = RR RL^T and T = TR - R TL.
    const int n = record->boardNum;
    std::vector<std::vector<double>> components(6, std::vector<double>(n));
    for (int j = 0; j < n; ++j) {
        const cv::Matx33d RL = rigcal::rotationFromVector(left.fields.rvecs + 3 * j);
        const cv::Matx33d RR = rigcal::rotationFromVector(right.fields.rvecs + 3 * j);
        const cv::Matx33d R = RR * RL.t();
        const cv::Vec3d TL(left.fields.tvecs + 3 * j), TR(right.fields.tvecs + 3 * j);
        const cv::Vec3d T = TR - R * TL;
        const cv::Vec3d om = rigcal::vectorFromRotation(R);
        for (int i = 0; i < 3; ++i) {
            components[i][j] = om[i];
            components[3 + i][j] = T[i];
        }
    }
    std::vector<double> p(stereoVectorSize(n));
    std::memcpy(&p[kStereoLeftFocal], left.fields.intrinsic, 5 * sizeof(double));
    std::memcpy(&p[kStereoLeftDist], left.fields.distortion, 5 * sizeof(double));
    std::memcpy(&p[kStereoRightFocal], right.fields.intrinsic, 5 * sizeof(double));
    std::memcpy(&p[kStereoRightDist], right.fields.distortion, 5 * sizeof(double));
    // Only rotation and the two in-plane translation components take the robust middle. Example
    // values {1, 2, 3, 10} give (2 + 3) / 2 = 2.5.
    for (int i = 0; i < 5; ++i)
        p[kStereoRotation + i] = rigcal::stereoStartComponent(components[i]);
    // The boards' depth spread says little about the baseline's depth component.
    p[kStereoTranslation + 2] = 0.0;
    // Board poses start from the left camera's per-board extrinsics.
    for (int j = 0; j < n; ++j) {
        std::memcpy(&p[kStereoBoards + 6 * j], left.fields.rvecs + 3 * j, 3 * sizeof(double));
        std::memcpy(&p[kStereoBoards + 6 * j + 3], left.fields.tvecs + 3 * j, 3 * sizeof(double));
    }
    return p;
}

// Skews, tangential terms and the translation's depth stay at their start values.
std::vector<double> startMask(int boards) {
    std::vector<double> mask(stereoVectorSize(boards), 1.0);
    // A 1 in the mask refines that parameter, and a 0 holds it exactly. The int{} casts keep the
    // initializer list's element type uniform.
    for (int i :
         {int{kStereoLeftSkew}, kStereoLeftDist + 3, kStereoLeftDist + 4, int{kStereoRightSkew},
          kStereoRightDist + 3, kStereoRightDist + 4, kStereoTranslation + 2})
        mask[i] = 0.0;
    return mask;
}

struct Check {
    double err1;  // mean symmetric epipolar distance per image
    double err2;  // mean ratio of the rectified cross-baseline offsets
};

// A detected pixel point undistorted with its camera, back in pixels (skew not applied).
cv::Point2d undistortedPixel(cv::Point2d p, const double* intrinsic, const double* distortion) {
    // Unlike the remap verification, skew is ignored both ways here.
    const double fx = intrinsic[0], fy = intrinsic[1], cx = intrinsic[2], cy = intrinsic[3];
    const cv::Point2d n = rigcal::undistortPoint({(p.x - cx) / fx, (p.y - cy) / fy}, distortion);
    return {cx + fx * n.x, cy + fy * n.y};
}

// Rectified camera of one side: focal lengths corrected for barrel distortion and the
// principal point that centres the image corners (normalised without undistortion).
struct RectifiedCamera {
    double fx, fy;
    cv::Point2d centre;
};

RectifiedCamera rectifiedCamera(const double* intrinsic, const double* distortion,
                                const double R[9], int w, int h) {
    const double fx = intrinsic[0], fy = intrinsic[1], cx = intrinsic[2], cy = intrinsic[3];
    const double alpha = intrinsic[4], k1 = distortion[0];
    RectifiedCamera cam{fx, fy, {}};
    // Only fy is shortened, fx stays. Example: fy = 1000, k1 = -0.2, 1280 x 960 gives 872.
    if (k1 < 0)
        cam.fy = fy * (1 + k1 * (static_cast<double>(w) * w + static_cast<double>(h) * h) /
                               (4 * fy * fy));
    std::vector<cv::Point3d> rays;
    // The corner rays are normalised with skew removed but not undistorted.
    for (const cv::Point2d& c : rigcal::imageCorners(w, h))
        rays.emplace_back((c.x - cx) / fx - alpha * (c.y - cy) / fy, (c.y - cy) / fy, 1.0);
    cam.centre = rigcal::centringPrincipalPoint(rays, R, cam.fx, cam.fy, w, h);
    return cam;
}

// Rectifies the pair with the refined vector p and measures the detected corner pairs.
Check qualityCheck(const std::vector<double>& p, const _tagParameters* record, const Side& left,
                   const Side& right) {
    // p's intrinsic block is fx, fy, cx, cy and alpha, the layout cameraMatrix reads.
    const double* intrinsicL = &p[kStereoLeftFocal];
    const double* intrinsicR = &p[kStereoRightFocal];
    const double* distL = &p[kStereoLeftDist];
    const double* distR = &p[kStereoRightDist];
    double KL[9], KR[9], F[9];
    rigcal::cameraMatrix(intrinsicL, KL);
    rigcal::cameraMatrix(intrinsicR, KR);
    rigcal::fundamentalMatrix(KL, KR, &p[kStereoRotation], &p[kStereoTranslation], F);
    const rigcal::RectifyingRotations rot =
        rigcal::rectifyingRotations(&p[kStereoRotation], &p[kStereoTranslation]);

    RectifiedCamera camL =
        rectifiedCamera(intrinsicL, distL, rot.left, left.fields.width, left.fields.height);
    RectifiedCamera camR =
        rectifiedCamera(intrinsicR, distR, rot.right, right.fields.width, right.fields.height);
    // Both cameras share the cross-baseline coordinate of the principal point.
    if (rot.horizontal) {
        // Each centre moves half the gap: 240 and 250 both become 245.
        camL.centre.y = camR.centre.y = (camL.centre.y + camR.centre.y) / 2;
    } else {
        camL.centre.x = camR.centre.x = (camL.centre.x + camR.centre.x) / 2;
    }
    const double KnewL[9] = {camL.fx, 0, camL.centre.x, 0, camL.fy, camL.centre.y, 0, 0, 1};
    const double KnewR[9] = {camR.fx, 0, camR.centre.x, 0, camR.fy, camR.centre.y, 0, 0, 1};
    double HL[9], HR[9];
    rigcal::rectifyingHomography(KnewL, rot.left, KL, HL);
    rigcal::rectifyingHomography(KnewR, rot.right, KR, HR);

    const bool withCentres = record->markerFlag != 0;
    double distanceSum = 0, ratioSum = 0;
    int count = 0, offsetL = 0, offsetR = 0;
    // The offsets advance by whole board counts, centres included, since pair indices count within
    // each board's own block.
    for (int k = 0; k < record->boardNum; ++k) {
        const int cL = left.fields.gridSizes[2 * k], rL = left.fields.gridSizes[2 * k + 1];
        const int cR = right.fields.gridSizes[2 * k], rR = right.fields.gridSizes[2 * k + 1];
        for (const auto& pair : rigcal::boardCorrespondences(k, cL, rL, cR, rR)) {
            const cv::Point2d pL =
                undistortedPixel(left.fields.corners[offsetL + pair.first], intrinsicL, distL);
            const cv::Point2d pR =
                undistortedPixel(right.fields.corners[offsetR + pair.second], intrinsicR, distR);
            distanceSum += rigcal::epipolarDistance(F, pL, pR);
            const cv::Point2d hL = rigcal::applyHomography(HL, pL);
            const cv::Point2d hR = rigcal::applyHomography(HR, pR);
            // A point lying on its camera's cross-baseline centre line makes this division
            // infinite or NaN.
            ratioSum += rot.horizontal ? (hL.y - camL.centre.y) / (hR.y - camR.centre.y)
                                       : (hL.x - camL.centre.x) / (hR.x - camR.centre.x);
            ++count;
        }
        offsetL += rigcal::boardPointCount(cL, rL, withCentres);
        offsetR += rigcal::boardPointCount(cR, rR, withCentres);
    }
    // With no pairs, count is 0 and both errors are NaN.
    return {distanceSum / (2.0 * count), ratioSum / count};
}

int optimise(_tagParameters* record, int pair) {
    const int n = record->boardNum;
    // At least two boards are also needed by stereoStartComponent, which reads values[1] and
    // values[size - 2].
    if (n < 2 || n > rigcal::recordBoardCapacity(record)) return RIGCAL_ERR_INCONSISTENT;
    Side left{rigcal::slotFields(record, pair), 0};
    Side right{rigcal::slotFields(record, pair + 1), 0};
    if (!sideUsable(record, left.fields) || !sideUsable(record, right.fields))
        return RIGCAL_ERR_INCONSISTENT;

    const bool withCentres = record->markerFlag != 0;
    left.points = totalPoints(left.fields.gridSizes, n, withCentres);
    right.points = totalPoints(right.fields.gridSizes, n, withCentres);
    // Only the first pair requires the left side to have no more points than the right.
    if (pair == 0 && left.points > right.points) return RIGCAL_ERR_POINT_COUNT;

    std::vector<double> start = startVector(record, left, right);
    std::vector<double> mask = startMask(n);
    const std::vector<double> xL = coordinates(left);
    const std::vector<double> xR = coordinates(right);
    // Weight 0 makes g zero, so the steps are plain Gauss-Newton. mask is captured by reference,
    // so the second fit sees the component fixed after the first.
    auto refine = [&](std::vector<double>& p, int steps) {
        return myNewtonOptimization(p.data(), xL.data(), xR.data(), mask.data(),
                                    static_cast<int>(p.size()), 2 * left.points, 2 * right.points,
                                    record, left.fields.gridSizes, right.fields.gridSizes,
                                    left.fields.planePoints, right.fields.planePoints, steps, 0.0);
    };

    // The first fit only decides the baseline axis; the other in-plane component is then held
    // at 0 and the fit starts again from the start values.
    std::vector<double> p = start;
    int result = refine(p, kFirstRefinementSteps);
    if (result != RIGCAL_OK) return result;
    // A tie between |T_x| and |T_y| counts as not along x.
    const bool alongX = std::fabs(p[kStereoTranslation]) > std::fabs(p[kStereoTranslation + 1]);
    (pair == 0 ? record->baselineAlongX0 : record->baselineAlongX1) = alongX ? 1 : 0;
    // Along x holds T_y (index 24) at 0, otherwise T_x (index 23).
    const int fixed = kStereoTranslation + (alongX ? 1 : 0);
    start[fixed] = 0.0;
    mask[fixed] = 0.0;

    // The second fit restarts from the start values, not from the first fit's result.
    p = start;
    result = refine(p, kSecondRefinementSteps);
    if (result != RIGCAL_OK) return result;

    // Only err1 is tested; err2 is stored as is. The threshold is 0.7 pixels, scaled by the larger
    // side over 1024 and never below 0.7: 2048 x 1536 gives 1.4.
    const Check check = qualityCheck(p, record, left, right);
    // A NaN error (no corner pair) fails as well.
    if (!(check.err1 <= rigcal::stereoErrorThreshold(left.fields.width, left.fields.height)))
        return RIGCAL_ERR_STEREO_QUALITY;

    // Pair 0's right camera and pair 1's left camera go to the Mid fields, pair 0's left to slot 0
    // and pair 1's right to slot 2.
    double* outLeftIntrinsic = pair == 0 ? record->intrinsic0 : record->intrinsicMid1;
    double* outLeftDistortion = pair == 0 ? record->distortion0 : record->distortionMid1;
    double* outRightIntrinsic = pair == 0 ? record->intrinsicMid0 : record->intrinsic2;
    double* outRightDistortion = pair == 0 ? record->distortionMid0 : record->distortion2;
    std::memcpy(outLeftIntrinsic, &p[kStereoLeftFocal], 5 * sizeof(double));
    std::memcpy(outLeftDistortion, &p[kStereoLeftDist], 5 * sizeof(double));
    std::memcpy(outRightIntrinsic, &p[kStereoRightFocal], 5 * sizeof(double));
    std::memcpy(outRightDistortion, &p[kStereoRightDist], 5 * sizeof(double));
    double* rotation = pair == 0 ? record->rotation0 : record->rotation1;
    double* translation = pair == 0 ? record->translation0 : record->translation1;
    std::memcpy(rotation, &p[kStereoRotation], 3 * sizeof(double));
    std::memcpy(translation, &p[kStereoTranslation], 3 * sizeof(double));
    rigcal::rotationAnglesDegrees(rotation,
                                  pair == 0 ? record->rotationDeg0 : record->rotationDeg1);
    (pair == 0 ? record->avgReProj0 : record->avgReProj1) = check.err1;
    (pair == 0 ? record->difXlXr0 : record->difXlXr1) = check.err2;
    return RIGCAL_OK;
}

}  // namespace

namespace rigcal {

// values is taken by value, so sorting leaves the caller's vector alone. It needs at least two
// entries; with two, the result is their mean.
double stereoStartComponent(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return (values[1] + values[values.size() - 2]) / 2;
}

double stereoErrorThreshold(int w, int h) {
    // Example: 1280 x 960 gives 0.7, and 4096 x 3072 gives 2.8.
    return 0.7 * std::max(1.0, std::max(w, h) / 1024.0);
}

void rotationAnglesDegrees(const double om[3], double degrees[3]) {
    const cv::Matx33d R = rigcal::rotationFromVector(om);
    // atan and asin keep each angle within -90 to 90 degrees. An asin argument beyond 1 in
    // magnitude yields NaN.
    const double y = std::asin(R(2, 0));
    degrees[0] = -std::atan(R(2, 1) / R(2, 2)) * 180 / kPiForDegrees;
    degrees[1] = y * 180 / kPiForDegrees;
    degrees[2] = -std::asin(R(1, 0) / std::cos(y)) * 180 / kPiForDegrees;
}

}  // namespace rigcal

int stereoOptimization(_tagParameters* record, int pair) {
    // A null record or a pair other than 0 or 1 is rejected before guardEntry.
    if (record == nullptr || (pair != 0 && pair != 1)) return RIGCAL_ERR_INCONSISTENT;
    // guardEntry receives RIGCAL_ERR_INCONSISTENT as its fallback result.
    const int result =
        rigcal::guardEntry(RIGCAL_ERR_INCONSISTENT, [&] { return optimise(record, pair); });
    // The target-plane arrays end with the run: on any failure, and once the last pair is done.
    if (result != RIGCAL_OK || pair == 1)
        rigcal::releaseTargetPlanes(record, rigcal::kSlotCount - 1);
    return result;
}
