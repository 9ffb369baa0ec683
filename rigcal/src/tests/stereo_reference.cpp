/*
 * Recomputes both verifications' measures from a flat stored parameter array, using OpenCV for the
 * geometry and the engine's detector for corners. decodePair unpacks two cameras, a rotation
 * vector and a translation, and stereoRectify supplies the rectifying rotations. centringReference
 * then picks principal points from the projected, undistorted image corners. remapReference scores
 * given corner pairs by epipolar distance and by offset across the rectified baseline.
 * stereoVerificationReference halves, rectifies and detects both images, then measures offsets at
 * five right-image scales.
 */
#include "stereo_reference.h"

#include <opencv2/core/core_c.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "detection/detection_driver.h"
#include "record.h"
#include "stereo/rectification.h"
#include "stereo/working_record.h"

namespace rigcal_test {

namespace {

// Fixes undistortion at exactly twenty iterations with no epsilon stop.
const cv::TermCriteria kTwentySteps(cv::TermCriteria::COUNT, 20, 0);

// Ten doubles form one camera: five intrinsics, then k1, k2, k3. Entries 8 and 9 each pack 100
// times a size plus a tangential term.
StoredCamera decodeCamera(const double* p) {
    StoredCamera cam{};
    std::copy(p, p + 5, cam.intrinsic);
    std::copy(p + 5, p + 8, cam.distortion);
    // Adding 0.5 before truncating lets a tangential term of either sign decode. For example,
    // 64000.0012 gives width 640 and p1 0.0012, and 63999.999 gives width 640 and p1 -0.001.
    const int width = static_cast<int>(p[8] / 100 + 0.5);
    const int height = static_cast<int>(p[9] / 100 + 0.5);
    cam.distortion[3] = p[8] - 100.0 * width;
    cam.distortion[4] = p[9] - 100.0 * height;
    cam.size = {width, height};
    return cam;
}

cv::Matx33d rotation(const cv::Vec3d& om) {
    cv::Matx33d R;
    cv::Rodrigues(om, R);
    return R;
}

// No distortion is passed and the 640 x 480 size is fixed, and only R1 and R2 are kept. T is a
// separate argument so a snapped translation can be rectified.
void rectifyingRotations(const StoredPair& pair, const cv::Vec3d& T, cv::Matx33d& R1,
                         cv::Matx33d& R2) {
    cv::Mat P1, P2, Q;
    cv::stereoRectify(pair.left.K(), cv::noArray(), pair.right.K(), cv::noArray(), {640, 480},
                      rotation(pair.om), T, R1, R2, P1, P2, Q);
}

}  // namespace

cv::Matx33d StoredCamera::K() const {
    // The skew, intrinsic[4], goes to the first row's middle entry.
    return {intrinsic[0], intrinsic[4], intrinsic[2], 0, intrinsic[1], intrinsic[3], 0, 0, 1};
}

std::vector<double> StoredCamera::openCvDistortion() const {
    return {distortion[0], distortion[1], distortion[3], distortion[4], distortion[2]};
}

// Entries 0 to 9 are the left camera, 10 to 19 the right, 20 to 22 the rotation vector and 26 to
// 28 the translation. Entries 23 to 25 are not read.
StoredPair decodePair(const double* params) {
    return {decodeCamera(params), decodeCamera(params + 10),
            cv::Vec3d(params[20], params[21], params[22]),
            cv::Vec3d(params[26], params[27], params[28])};
}

// Undistorts the four pixel-grid corners to normalized rays and rotates them by Rrect. They are
// projected with focal f and a zero principal point. The returned point moves their mean to the
// pixel-grid centre: for width 640 the target is 319.5, so a mean x of -10 gives cx 329.5.
cv::Point2d centringReference(const StoredCamera& cam, const cv::Matx33d& Rrect, cv::Point2d f,
                              cv::Size size) {
    const std::vector<cv::Point2d> corners = {{0, 0},
                                              {size.width - 1.0, 0},
                                              {size.width - 1.0, size.height - 1.0},
                                              {0, size.height - 1.0}};
    std::vector<cv::Point2d> undistorted, projected;
    const double* in = cam.intrinsic;
    // Skew is dropped for the undistortion.
    const cv::Matx33d unskewed(in[0], 0, in[2], 0, in[1], in[3], 0, 0, 1);
    cv::undistortPoints(corners, undistorted, unskewed, cam.openCvDistortion(), cv::noArray(),
                        cv::noArray(), kTwentySteps);
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& u : undistorted) rays.emplace_back(u.x, u.y, 1);
    cv::Vec3d rvec;
    cv::Rodrigues(Rrect, rvec);
    cv::projectPoints(rays, rvec, cv::Vec3d(), cv::Matx33d(f.x, 0, 0, 0, f.y, 0, 0, 0, 1),
                      cv::noArray(), projected);
    const cv::Point2d mean = (projected[0] + projected[1] + projected[2] + projected[3]) / 4;
    return {(size.width - 1) / 2.0 - mean.x, (size.height - 1) / 2.0 - mean.y};
}

void remapReference(const double* params, cv::Size sizeA, cv::Size sizeB,
                    const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b,
                    double measures[3]) {
    const StoredPair pair = decodePair(params);
    cv::Matx33d R1, R2;
    rectifyingRotations(pair, pair.T, R1, R2);
    const cv::Vec3d T = pair.T;
    // This is the skew-symmetric matrix of T, so cross * v equals T × v.
    const cv::Matx33d cross(0, -T[2], T[1], T[2], 0, -T[0], -T[1], T[0], 0);
    const cv::Matx33d KL = pair.left.K(), KR = pair.right.K();
    // F maps undistorted left pixels to right epipolar lines, with x_r^T F x_l = 0 for a true
    // pair.
    const cv::Matx33d F = KR.inv().t() * cross * rotation(pair.om) * KL.inv();
    // Barrel distortion (k1 < 0) shrinks the focal length by 1 + k1 r², where r² is the squared
    // half-diagonal over the focal squared. For 640 x 480 with fx 800 that is r² = 0.25, so k1
    // -0.2 gives 760; k1 >= 0 keeps the stored value.
    auto focal = [](const StoredCamera& cam, cv::Size s) {
        const double* in = cam.intrinsic;
        const double k1 = cam.distortion[0];
        const double diag = double(s.width) * s.width + double(s.height) * s.height;
        if (k1 >= 0) return cv::Point2d(in[0], in[1]);
        return cv::Point2d(in[0] * (1 + k1 * diag / (4 * in[0] * in[0])),
                           in[1] * (1 + k1 * diag / (4 * in[1] * in[1])));
    };
    const cv::Point2d fL = focal(pair.left, sizeA), fR = focal(pair.right, sizeB);
    const cv::Point2d f(std::max(fL.x, fR.x), std::max(fL.y, fR.y));
    // The orientation comes from T turned by minus half the rotation vector, and a tie counts as
    // vertical.
    const cv::Vec3d rotatedT = rotation(-0.5 * pair.om) * T;
    const bool horizontal = std::fabs(rotatedT[0]) > std::fabs(rotatedT[1]);
    const cv::Point2d cL = centringReference(pair.left, R1, f, sizeA);
    cv::Point2d cR = centringReference(pair.right, R2, f, sizeB);
    (horizontal ? cR.y : cR.x) = horizontal ? cL.y : cL.x;

    std::vector<cv::Point2d> pixL, pixR, rectL, rectR;
    // The first pass, with the same K as the output matrix, yields distortion-free pixels, which F
    // and the epilines need. The second pass then only rotates and reprojects them.
    cv::undistortPoints(a, pixL, KL, pair.left.openCvDistortion(), cv::noArray(), KL, kTwentySteps);
    cv::undistortPoints(b, pixR, KR, pair.right.openCvDistortion(), cv::noArray(), KR,
                        kTwentySteps);
    cv::undistortPoints(pixL, rectL, KL, cv::noArray(), R1,
                        cv::Matx33d(f.x, 0, cL.x, 0, f.y, cL.y, 0, 0, 1));
    cv::undistortPoints(pixR, rectR, KR, cv::noArray(), R2,
                        cv::Matx33d(f.x, 0, cR.x, 0, f.y, cR.y, 0, 0, 1));
    std::vector<cv::Vec3d> linesR, linesL;
    cv::computeCorrespondEpilines(pixL, 1, cv::Mat(F), linesR);
    cv::computeCorrespondEpilines(pixR, 2, cv::Mat(F), linesL);
    double distance = 0, offsets = 0, largest = -1e10;
    for (size_t i = 0; i < a.size(); ++i) {
        const double dR = linesR[i].dot(cv::Vec3d(pixR[i].x, pixR[i].y, 1));
        const double dL = linesL[i].dot(cv::Vec3d(pixL[i].x, pixL[i].y, 1));
        distance += std::sqrt(dR * dR + dL * dL);
        const double offset = horizontal ? rectL[i].y - rectR[i].y : rectL[i].x - rectR[i].x;
        offsets += std::fabs(offset);
        largest = std::max(largest, std::fabs(offset));
    }
    // The summed distances are divided by twice the pair count.
    measures[0] = distance / (2.0 * a.size());
    measures[1] = offsets / a.size();
    measures[2] = largest;
}

int stereoVerificationReference(const double* params, const cv::Mat& left, const cv::Mat& right,
                                int cols, int rows, double measures[6]) {
    StoredPair pair = decodePair(params);
    StoredCamera* cams[2] = {&pair.left, &pair.right};
    const cv::Mat* images[2] = {&left, &right};
    cv::Mat half[2];
    for (int i = 0; i < 2; ++i) {
        StoredCamera& cam = *cams[i];
        // Principal point of a centred crop, in whole pixels; then everything at half size.
        cam.intrinsic[2] -= (cam.size.width - images[i]->cols) / 2;
        cam.intrinsic[3] -= (cam.size.height - images[i]->rows) / 2;
        // All five intrinsics, skew included, are halved, while cam.size keeps the stored size.
        for (double& v : cam.intrinsic) v *= 0.5;
        cv::resize(*images[i], half[i], cv::Size(images[i]->cols / 2, images[i]->rows / 2), 0, 0,
                   cv::INTER_AREA);
    }
    cv::Vec3d T = pair.T;
    // If x and z are both within 0.05, T becomes pure y. The next check reads the stored T again,
    // so when all three are small the pure x form wins.
    if (std::fabs(T[0]) <= 0.05 && std::fabs(T[2]) <= 0.05) T = {0, pair.T[1], 0};
    if (std::fabs(pair.T[1]) <= 0.05 && std::fabs(pair.T[2]) <= 0.05) T = {pair.T[0], 0, 0};
    cv::Matx33d R[2];
    rectifyingRotations(pair, T, R[0], R[1]);
    const cv::Point2d f(std::max(pair.left.intrinsic[0], pair.right.intrinsic[0]),
                        std::max(pair.left.intrinsic[1], pair.right.intrinsic[1]));
    // The camera with the larger fx is centred, and a tie picks the right one.
    const int centred = pair.left.intrinsic[0] > pair.right.intrinsic[0] ? 0 : 1;
    const cv::Point2d c = centringReference(*cams[centred], R[centred], f, half[centred].size());
    // The output size belongs to the camera with the larger fy, and a tie again picks the right
    // one.
    const cv::Size size =
        pair.left.intrinsic[1] > pair.right.intrinsic[1] ? half[0].size() : half[1].size();
    const cv::Matx33d Knew(f.x, 0, c.x, 0, f.y, c.y, 0, 0, 1);

    rigcal::RecordPtr work = rigcal::verificationRecord(cols, rows);
    // Detection works at a scale that brings the longer side to 960 at most; for example, 1280 x
    // 720 gives min(960/720, 960/1280) = 0.75.
    const double scale = size.width <= 960 && size.height <= 960
                             ? 1.0
                             : std::min(960.0 / size.height, 960.0 / size.width);
    for (int i = 0; i < 2; ++i) {
        cv::Mat mapX, mapY, rectified;
        cv::initUndistortRectifyMap(cams[i]->K(), cams[i]->openCvDistortion(), R[i], Knew, size,
                                    CV_32FC1, mapX, mapY);
        // Map positions outside the source are filled with 0.
        cv::remap(half[i], rectified, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        IplImage image = cvIplImage(rectified);
        // A nonzero detection result returns at once, leaving measures unwritten.
        const int result = chessboardInitializationForVer(&image, work.get(), scale, i);
        if (result != 0) return result;
    }

    // Offsets across the baseline of the stored translation, right points scaled about c.
    const bool acrossY = std::fabs(params[26]) > std::fabs(params[27]);
    // Scale index 2 is 1.0, the unscaled right image.
    const double scales[5] = {0.995, 0.9975, 1.0, 1.0025, 1.005};
    double at[5][3];
    int best = 0;
    for (int s = 0; s < 5; ++s) {
        std::vector<double> offsets;
        int startL = 0, startR = 0;
        // Each board's corners follow the previous board's, so each start index advances by that
        // board's grid area.
        for (int k = 0; k < 4; ++k) {
            const int cL = work->gridSizes0[2 * k], rL = work->gridSizes0[2 * k + 1];
            const int cR = work->gridSizes1[2 * k], rR = work->gridSizes1[2 * k + 1];
            for (const auto& p : rigcal::boardCorrespondences(k, cL, rL, cR, rR)) {
                const cv::Point2d L = work->corners0[startL + p.first];
                const cv::Point2d Rp =
                    c + scales[s] * (cv::Point2d(work->corners1[startR + p.second]) - c);
                offsets.push_back(acrossY ? L.y - Rp.y : L.x - Rp.x);
            }
            startL += cL * rL;
            startR += cR * rR;
        }
        double sum = 0, largest = 0;
        for (double o : offsets) {
            sum += std::fabs(o);
            largest = std::max(largest, std::fabs(o));
        }
        // The spread, max minus min, picks the best scale. A strictly smaller spread is needed to
        // replace the earlier best, so ties keep the earliest scale.
        const auto range = std::minmax_element(offsets.begin(), offsets.end());
        at[s][0] = sum / offsets.size();
        at[s][1] = largest;
        at[s][2] = *range.second - *range.first;
        if (at[s][2] < at[best][2]) best = s;
    }
    // Measures 0 to 2 are taken at scale 1.0, and 3 to 5 at the best scale.
    for (int i = 0; i < 3; ++i) {
        measures[i] = at[2][i];
        measures[3 + i] = at[best][i];
    }
    return 0;
}

}  // namespace rigcal_test
