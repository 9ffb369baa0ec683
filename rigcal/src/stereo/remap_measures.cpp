// Measures of the remap verification.
#include <algorithm>
#include <cmath>
#include <vector>

#include "calibration/target_points.h"
#include "rectification.h"
#include "remap_verification.h"
#include "stereo_params.h"

namespace rigcal {

namespace {

// One camera as the stored parameter array describes it, with the camera matrix built from its
// intrinsic block and the size of the image the verification runs on rather than the stored size.
struct StoredCamera {
    double intrinsic[5];   // fx, fy, cx, cy, alpha
    double distortion[5];  // k1, k2, k3, p1, p2
    double K[9];
    int width, height;  // of the image it is verified on
};

// first and radial are offsets into params. Five intrinsic values and three radial terms are
// copied from them. The width and height entries yield p1 and p2.
StoredCamera storedCamera(const double* params, int first, int radial, int width, int height,
                          int imageWidth, int imageHeight) {
    StoredCamera cam{};
    std::copy(params + first, params + first + 5, cam.intrinsic);
    std::copy(params + radial, params + radial + 3, cam.distortion);
    // The width and height entries also carry the tangential terms: p1 and p2 are what remains of
    // each entry after 100 times its decodeImageSize value is taken away.
    cam.distortion[3] = params[width] - 100.0 * decodeImageSize(params[width]);
    cam.distortion[4] = params[height] - 100.0 * decodeImageSize(params[height]);
    cameraMatrix(cam.intrinsic, cam.K);
    // The image being verified sets these sizes. They govern the corners that place the principal
    // point and the half diagonal in correctedFocal.
    cam.width = imageWidth;
    cam.height = imageHeight;
    return cam;
}

// Focal lengths shortened for barrel distortion over the image's half diagonal.
cv::Point2d correctedFocal(const StoredCamera& cam) {
    const double fx = cam.intrinsic[0], fy = cam.intrinsic[1], k1 = cam.distortion[0];
    // Only a negative k1 shortens the focal lengths; k1 >= 0 or NaN returns them unchanged.
    // diagonal2 / 4 is the squared half diagonal, so dividing by f^2 gives its normalised r2.
    // Example: fx = 1000, k1 = -0.2, 1280 x 960: 1000 * (1 - 0.2 * 2560000 / 4000000) = 872.
    if (!(k1 < 0)) return {fx, fy};
    const double diagonal2 =
        static_cast<double>(cam.width) * cam.width + static_cast<double>(cam.height) * cam.height;
    return {fx * (1 + k1 * diagonal2 / (4 * fx * fx)), fy * (1 + k1 * diagonal2 / (4 * fy * fy))};
}

// Normalised without skew and undistorted.
cv::Point2d undistortedRay(const StoredCamera& cam, cv::Point2d pixel) {
    // Skew is ignored here, unlike undistortedPixel. These rays only serve to place the rectified
    // principal point.
    const double fx = cam.intrinsic[0], fy = cam.intrinsic[1];
    const double cx = cam.intrinsic[2], cy = cam.intrinsic[3];
    return undistortPoint({(pixel.x - cx) / fx, (pixel.y - cy) / fy}, cam.distortion);
}

cv::Point2d centredPrincipalPoint(const StoredCamera& cam, const double R[9], cv::Point2d f) {
    std::vector<cv::Point3d> rays;
    // The four image corners, undistorted into rays at depth 1, are rotated and projected with the
    // shared focal lengths to centre the rectified image.
    for (const cv::Point2d& c : imageCorners(cam.width, cam.height)) {
        const cv::Point2d u = undistortedRay(cam, c);
        rays.emplace_back(u.x, u.y, 1.0);
    }
    return centringPrincipalPoint(rays, R, f.x, f.y, cam.width, cam.height);
}

// A detected corner undistorted and back in pixels; the skew enters the normalisation here.
cv::Point2d undistortedPixel(const StoredCamera& cam, cv::Point2d p) {
    const double fx = cam.intrinsic[0], fy = cam.intrinsic[1];
    const double cx = cam.intrinsic[2], cy = cam.intrinsic[3], alpha = cam.intrinsic[4];
    // x inverts the model's skew: from u = fx (xd + alpha yd) + cx and v = fy yd + cy, xd = (u -
    // cx) / fx - alpha (v - cy) / fy. The result returns to pixels without any skew term.
    const cv::Point2d n = undistortPoint(
        {(p.x - cx) / fx - alpha * (p.y - cy) / fy, (p.y - cy) / fy}, cam.distortion);
    return {cx + fx * n.x, cy + fy * n.y};
}

}  // namespace

void remapVerificationMeasures(const double* params, const _tagParameters* work, int cols, int rows,
                               double measures[3]) {
    // Image A's camera uses slot 0's sizes and image B's camera slot 2's, matching where each
    // image's corners are read from.
    const StoredCamera left =
        storedCamera(params, kParamLeftIntrinsic, kParamLeftRadial, kParamLeftWidth,
                     kParamLeftHeight, work->width0, work->height0);
    const StoredCamera right =
        storedCamera(params, kParamRightIntrinsic, kParamRightRadial, kParamRightWidth,
                     kParamRightHeight, work->width2, work->height2);
    const double* om = params + kParamRotation;
    const double* T = params + kParamTranslation;
    double F[9];
    fundamentalMatrix(left.K, right.K, om, T, F);
    const RectifyingRotations rot = rectifyingRotations(om, T);

    const cv::Point2d fL = correctedFocal(left), fR = correctedFocal(right);
    // Both rectified cameras take the larger corrected focal length on each axis, so their fx and
    // fy are identical.
    const cv::Point2d f(std::max(fL.x, fR.x), std::max(fL.y, fR.y));
    const cv::Point2d centreL = centredPrincipalPoint(left, rot.left, f);
    cv::Point2d centreR = centredPrincipalPoint(right, rot.right, f);
    // The right camera takes the left one's cross-baseline coordinate.
    if (rot.horizontal) {
        // The left value is copied, where the stereo quality check averages the two.
        centreR.y = centreL.y;
    } else {
        centreR.x = centreL.x;
    }
    const double KnewL[9] = {f.x, 0, centreL.x, 0, f.y, centreL.y, 0, 0, 1};
    const double KnewR[9] = {f.x, 0, centreR.x, 0, f.y, centreR.y, 0, 0, 1};
    double HL[9], HR[9];
    rectifyingHomography(KnewL, rot.left, left.K, HL);
    rectifyingHomography(KnewR, rot.right, right.K, HR);

    const bool withCentres = work->markerFlag != 0;
    // Image B's boards are all whole, so board b starts at b times one whole board's count. Image
    // A's part-grid boards are summed one by one in boardStartA.
    const int boardStrideB = boardPointCount(cols, rows, withCentres);
    // largest starts at -1e10 so the first offset replaces it. With no pairs it stays there, and
    // measures 0 and 1 become 0 / 0.
    double distanceSum = 0, offsetSum = 0, largest = -1e10;
    int count = 0, boardStartA = 0;
    // Exactly four boards are read, whatever the record's board count.
    for (int b = 0; b < 4; ++b) {
        const int c0 = work->gridSizes0[2 * b], r0 = work->gridSizes0[2 * b + 1];
        // Board 0 lost its first columns and rows, 1 its first columns, 2 its first rows.
        const int dr = (b == 0 || b == 2) ? rows - r0 : 0;
        const int dc = (b == 0 || b == 1) ? cols - c0 : 0;
        // Example: rows = 6, r0 = 4 on board 0 gives dr = 2, so A's row 0 is B's row 2. If r0
        // exceeds rows, dr is negative and the rows shifted above 0 are skipped below.
        for (int r = 0; r < r0; ++r) {
            for (int c = 0; c < c0; ++c) {
                const int rowB = r + dr, colB = c + dc;
                if (rowB < 0 || rowB >= rows || colB < 0 || colB >= cols) continue;
                const cv::Point2d pL =
                    undistortedPixel(left, work->corners0[boardStartA + r * c0 + c]);
                const cv::Point2d pR =
                    undistortedPixel(right, work->corners2[b * boardStrideB + rowB * cols + colB]);
                distanceSum += epipolarDistance(F, pL, pR);
                const cv::Point2d hL = applyHomography(HL, pL), hR = applyHomography(HR, pR);
                // Rectified rows (or columns) should coincide, so the offset is taken across the
                // baseline: y for a horizontal pair, x otherwise.
                const double offset = rot.horizontal ? hL.y - hR.y : hL.x - hR.x;
                offsetSum += std::fabs(offset);
                largest = std::max(largest, std::fabs(offset));
                ++count;
            }
        }
        boardStartA += boardPointCount(c0, r0, withCentres);
    }
    // The sum is divided by twice the pair count: 30 summed over 10 pairs gives 1.5.
    measures[0] = distanceSum / (2.0 * count);
    measures[1] = offsetSum / count;
    measures[2] = largest;
}

}  // namespace rigcal
