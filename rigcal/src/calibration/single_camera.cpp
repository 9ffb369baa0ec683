// Single-camera calibration of one camera slot.
#include "single_camera.h"

#include <cmath>
#include <cstring>
#include <new>

#include "entry_guard.h"
#include "extrinsic_init.h"
#include "homography.h"
#include "levmar.h"
#include "record.h"
#include "rotation.h"
#include "thread_budget.h"

namespace {

using rigcal::makeMat;
using rigcal::MatPtr;

// Upper bound on the final sum of squared residuals divided by the point count. Each point
// contributes both its u and v residuals.
constexpr double kLargestCalibrationError = 20.0;
// Iteration limit for refining each board's homography.
constexpr int kHomographyIterations = 1000;
// Iteration limit for the joint refinement of intrinsics and every board pose.
constexpr int kRefinementIterations = 100;
// Parameter layout: these seven first, then six per board.
constexpr int kIntrinsicParams = 7;  // fx, fy, cx, cy, k1, k2, k3
// A pose is a rotation vector followed by a translation, matching paraFunc and the copy-out in
// my_calibrate_camera.
constexpr int kPoseParams = 6;

// The detected grids fit the record: every board has corners and all points fit the corner
// array the record was made with.
bool gridsFit(_tagParameters* record, const rigcal::SlotFields& slot) {
    // boardNum must fit the record's board capacity. The running total is 64-bit so a large grid
    // count cannot overflow before the capacity check.
    if (record->boardNum < 0 || record->boardNum > rigcal::recordBoardCapacity(record))
        return false;
    const bool withCentres = record->markerFlag != 0;
    int64_t total = 0;
    for (int i = 0; i < record->boardNum; ++i) {
        const int64_t cols = slot.gridSizes[2 * i], rows = slot.gridSizes[2 * i + 1];
        if (cols < 1 || rows < 1) return false;
        // Example: a 9x6 grid with centres needs 54 + 8*5 = 94 points.
        total += cols * rows + (withCentres ? (cols - 1) * (rows - 1) : 0);
        if (total > rigcal::recordPointCapacity(record)) return false;
    }
    return true;
}

// Closed-form intrinsics from the image of the absolute conic (Zhang). Returns false when the
// conic does not give a real camera.
bool conicIntrinsics(const double b[6], double K[9]) {
    // b holds the conic in the column order of V's rows: B11, B12, B22, B13, B23, B33.
    const double B11 = b[0], B12 = b[1], B22 = b[2], B13 = b[3], B23 = b[4], B33 = b[5];
    const double delta = B11 * B22 - B12 * B12;
    // The negated comparisons also reject NaN.
    if (!(delta >= 0)) return false;
    const double v0 = (B12 * B13 - B11 * B23) / delta;
    const double lambda = B33 - (B13 * B13 + v0 * (B12 * B13 - B11 * B23)) / B11;
    if (!(lambda / B11 >= 0)) return false;
    const double fx = std::sqrt(lambda / B11);
    const double fy = std::sqrt(lambda * B11 / delta);
    // gamma enters u0, while K itself is stored with zero skew.
    const double gamma = -B12 * fx * fx * fy / lambda;
    const double u0 = gamma * v0 / fy - B13 * fx * fx / lambda;
    const double k[9] = {fx, 0, u0, 0, fy, v0, 0, 0, 1};
    std::memcpy(K, k, sizeof(k));
    return true;
}

// A zero vector yields NaN components.
void normalise3(double v[3]) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= n;
}

// Focal lengths from orthogonal vanishing points about the seed principal point c.
void vanishingPointFocals(const std::vector<const double*>& homographies, const double c[2],
                          double f[2]) {
    // Each board adds two rows, linear in (1/fx^2, 1/fy^2). Orthogonality of the board axes p and
    // q gives one, and orthogonality of the diagonals d1 and d2 gives the other, after the seed
    // centre is shifted out of H.
    const int n = static_cast<int>(homographies.size());
    MatPtr A = makeMat(2 * n, 2, CV_64FC1);
    MatPtr b = makeMat(2 * n, 1, CV_64FC1);
    double bts = 0, btb = 0;
    for (int j = 0; j < n; ++j) {
        const double* H = homographies[j];
        // H' = [1 0 -cx; 0 1 -cy; 0 0 1] H
        double Hc[9];
        for (int col = 0; col < 3; ++col) {
            Hc[col] = H[col] - c[0] * H[6 + col];
            Hc[3 + col] = H[3 + col] - c[1] * H[6 + col];
            Hc[6 + col] = H[6 + col];
        }
        double p[3] = {Hc[0], Hc[3], Hc[6]};
        double q[3] = {Hc[1], Hc[4], Hc[7]};
        double d1[3], d2[3];
        for (int i = 0; i < 3; ++i) {
            d1[i] = (p[i] + q[i]) / 2;
            d2[i] = (p[i] - q[i]) / 2;
        }
        normalise3(p);
        normalise3(q);
        normalise3(d1);
        normalise3(d2);
        const double rows[4] = {p[0] * q[0], p[1] * q[1], d1[0] * d2[0], d1[1] * d2[1]};
        const double rhs[2] = {-p[2] * q[2], -d1[2] * d2[2]};
        for (int r = 0; r < 2; ++r) {
            cvmSet(A.get(), 2 * j + r, 0, rows[2 * r]);
            cvmSet(A.get(), 2 * j + r, 1, rows[2 * r + 1]);
            cvmSet(b.get(), 2 * j + r, 0, rhs[r]);
            bts += rhs[r] * (rows[2 * r] + rows[2 * r + 1]);
            btb += rhs[r] * rhs[r];
        }
    }
    // With bts < 0, the two inverse squared focals come from the normal equations. Otherwise both
    // focals take the single value sqrt(bts / btb).
    if (bts < 0) {
        MatPtr AtA = makeMat(2, 2, CV_64FC1);
        MatPtr AtAInverse = makeMat(2, 2, CV_64FC1);
        MatPtr Atb = makeMat(2, 1, CV_64FC1);
        MatPtr solution = makeMat(2, 1, CV_64FC1);
        cvGEMM(A.get(), A.get(), 1, nullptr, 0, AtA.get(), CV_GEMM_A_T);
        cvGEMM(A.get(), b.get(), 1, nullptr, 0, Atb.get(), CV_GEMM_A_T);
        cvInvert(AtA.get(), AtAInverse.get());
        cvGEMM(AtAInverse.get(), Atb.get(), 1, nullptr, 0, solution.get(), 0);
        f[0] = std::sqrt(std::fabs(1.0 / solution->data.db[0]));
        f[1] = std::sqrt(std::fabs(1.0 / solution->data.db[1]));
    } else {
        f[0] = f[1] = std::sqrt(bts / btb);
    }
}

// Projects a board's plane points with the camera model into consecutive (u, v) pairs.
void projectBoard(const double* intr, const double* rvec, const double* t,
                  const rigcal::BoardObjectPoints& points, double* out) {
    // The board points lie in the plane z = 0, so only the first two columns of R are used.
    double r[3] = {rvec[0], rvec[1], rvec[2]};
    double R[9];
    CvMat rMat = cvMat(3, 1, CV_64FC1, r);
    CvMat RMat = cvMat(3, 3, CV_64FC1, R);
    myCvRodrigues2(&rMat, &RMat, nullptr);
    const double fx = intr[0], fy = intr[1], cx = intr[2], cy = intr[3];
    const double k1 = intr[4], k2 = intr[5], k3 = intr[6];
    for (size_t i = 0; i < points.size(); ++i) {
        const double x = points[i].x, y = points[i].y;
        const double Y0 = R[0] * x + R[1] * y + t[0];
        const double Y1 = R[3] * x + R[4] * y + t[1];
        const double Y2 = R[6] * x + R[7] * y + t[2];
        const double g = Y0 / Y2, f = Y1 / Y2;
        const double rho2 = g * g + f * f;
        // Radial distortion only: D = 1 + k1 rho^2 + k2 rho^4 + k3 rho^6, applied to the
        // normalised coordinates before the focal and centre.
        const double D = 1 + k1 * rho2 + k2 * rho2 * rho2 + k3 * rho2 * rho2 * rho2;
        out[2 * i] = cx + fx * g * D;
        out[2 * i + 1] = cy + fy * f * D;
    }
}

}  // namespace

void paraFunc(double* p, double* hx, int m, int /*n*/, void* adata) {
    // 13 is seven intrinsics plus one pose; with fewer parameters, hx is left as it was.
    if (m < 13) return;
    const auto& objectPoints = *static_cast<const rigcal::ObjectPoints*>(adata);
    const int boards = (m - kIntrinsicParams) / kPoseParams;
    // hx advances by two values per point, so the board order must match the measurement vector
    // built in my_calibrate_camera.
    for (int j = 0; j < boards; ++j) {
        const double* pose = p + kIntrinsicParams + kPoseParams * j;
        projectBoard(p, pose, pose + 3, objectPoints[j], hx);
        hx += 2 * objectPoints[j].size();
    }
}

// Each homography writes only its own two rows of V, one for h1^T B h2 = 0 and one for h1^T B h1 =
// h2^T B h2. This keeps the loop iterations independent.
void my_calibrate_camera_ompBody1(const std::vector<const double*>& homographies, CvMat* V) {
    const int n = static_cast<int>(homographies.size());
    rigcal::staticLoop(n, rigcal::computeTeam(), [&](int j) {
        const double* H = homographies[j];
        const double a[3] = {H[0], H[3], H[6]};
        const double b[3] = {H[1], H[4], H[7]};
        double* row0 = V->data.db + 12 * j;
        double* row1 = row0 + 6;
        row0[0] = a[0] * b[0];
        row0[1] = a[0] * b[1] + a[1] * b[0];
        row0[2] = a[1] * b[1];
        row0[3] = a[2] * b[0] + a[0] * b[2];
        row0[4] = a[2] * b[1] + a[1] * b[2];
        row0[5] = a[2] * b[2];
        row1[0] = a[0] * a[0] - b[0] * b[0];
        row1[1] = 2 * (a[0] * a[1] - b[0] * b[1]);
        row1[2] = a[1] * a[1] - b[1] * b[1];
        row1[3] = 2 * (a[0] * a[2] - b[0] * b[2]);
        row1[4] = 2 * (a[1] * a[2] - b[1] * b[2]);
        row1[5] = a[2] * a[2] - b[2] * b[2];
    });
}

double my_calibrate_camera(_tagParameters* record, const rigcal::ObjectPoints& objectPoints,
                           const rigcal::ImagePoints& imagePoints, double* intrinsic,
                           double* distortion, std::vector<MatPtr>& rotations,
                           std::vector<MatPtr>& translations, int totalPoints, int slot) {
    const int n = static_cast<int>(objectPoints.size());

    // Per-board homographies, refined; the measurement vector gathers every image point.
    std::vector<double> homographyStore(9 * static_cast<size_t>(n));
    std::vector<const double*> homographies(n);
    std::vector<double> measurements;
    measurements.reserve(2 * static_cast<size_t>(totalPoints));
    for (int j = 0; j < n; ++j) {
        double* h = homographyStore.data() + 9 * j;
        CvMat H = cvMat(3, 3, CV_64FC1, h);
        const int count = static_cast<int>(objectPoints[j].size());
        // The initial homography is refined by LM over its nine entries, against this board's 2 *
        // count image coordinates.
        iniHomography(objectPoints[j], imagePoints[j].data(), count, &H);
        std::vector<double> boardPoints(2 * static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            boardPoints[2 * k] = imagePoints[j][k].x;
            boardPoints[2 * k + 1] = imagePoints[j][k].y;
        }
        my_LEVMAR_DIF(9, 2 * count, kHomographyIterations, homoFunc, h, boardPoints.data(), nullptr,
                      nullptr, nullptr, nullptr,
                      const_cast<rigcal::BoardObjectPoints*>(&objectPoints[j]));
        // Measurements are appended board after board, in the order paraFunc produces its model
        // values.
        measurements.insert(measurements.end(), boardPoints.begin(), boardPoints.end());
        homographies[j] = h;
    }

    const rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    // Image centre in pixel coordinates; for example, a width of 640 gives 319.5.
    const double c[2] = {fields.width * 0.5 - 0.5, fields.height * 0.5 - 0.5};

    std::vector<MatPtr> startRotations, startTranslations;
    std::vector<CvMat*> rotationViews, translationViews;
    for (int j = 0; j < n; ++j) {
        startRotations.push_back(makeMat(3, 1, CV_64FC1));
        startTranslations.push_back(makeMat(3, 1, CV_64FC1));
        rotationViews.push_back(startRotations.back().get());
        translationViews.push_back(startTranslations.back().get());
    }
    MatPtr V = makeMat(2 * n, 6, CV_64FC1);
    my_calibrate_camera_ompBody1(homographies, V.get());
    // What follows runs on this thread alone: the team's threads would spin idle beside it.
    rigcal::releaseIdleTeamThreads();

    // b: the right singular vector of V^T V for its smallest singular value.
    MatPtr VtV = makeMat(6, 6, CV_64FC1);
    MatPtr W = makeMat(6, 1, CV_64FC1);
    MatPtr Vt = makeMat(6, 6, CV_64FC1);
    cvGEMM(V.get(), V.get(), 1, nullptr, 0, VtV.get(), CV_GEMM_A_T);
    // cvSVD sorts singular values in decreasing order, so row 5 of V^T belongs to the smallest.
    cvSVD(VtV.get(), W.get(), nullptr, Vt.get(), CV_SVD_V_T);
    const double* b = Vt->data.db + 5 * 6;

    double K[9];
    if (conicIntrinsics(b, K)) {
        // When the conic gives no real camera, the seed focals come from vanishing points and the
        // poses from compute_extrinsic_init.
        recoverRandT(rotationViews, translationViews, cvMat(3, 3, CV_64FC1, K), homographies, n);
    } else {
        double f[2];
        vanishingPointFocals(homographies, c, f);
        const double k[9] = {f[0], 0, c[0], 0, f[1], c[1], 0, 0, 1};
        std::memcpy(K, k, sizeof(k));
        compute_extrinsic_init(rotationViews, translationViews, objectPoints, imagePoints, f, c);
    }

    const int m = kIntrinsicParams + kPoseParams * n;
    // Distortion starts at zero because p is zero-filled.
    std::vector<double> p(m, 0.0);
    p[0] = K[0];
    p[1] = K[4];
    p[2] = K[2];
    p[3] = K[5];
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < 3; ++i) {
            p[kIntrinsicParams + kPoseParams * j + i] = startRotations[j]->data.db[i];
            p[kIntrinsicParams + kPoseParams * j + 3 + i] = startTranslations[j]->data.db[i];
        }
    }

    double info[10] = {};
    // The measurement count, 2 * totalPoints, must equal the total that paraFunc writes;
    // runCalibrationAndSave computes totalPoints from the same object points.
    my_LEVMAR_DIF(m, 2 * totalPoints, kRefinementIterations, paraFunc, p.data(),
                  measurements.data(), nullptr, info, nullptr, nullptr,
                  const_cast<rigcal::ObjectPoints*>(&objectPoints));

    for (int i = 0; i < 4; ++i) intrinsic[i] = p[i];
    for (int i = 0; i < 3; ++i) distortion[i] = p[4 + i];
    for (int j = 0; j < n; ++j) {
        MatPtr rotation = makeMat(3, 1, CV_64FC1);
        MatPtr translation = makeMat(3, 1, CV_64FC1);
        for (int i = 0; i < 3; ++i) {
            rotation->data.db[i] = p[kIntrinsicParams + kPoseParams * j + i];
            translation->data.db[i] = p[kIntrinsicParams + kPoseParams * j + 3 + i];
        }
        rotations.push_back(std::move(rotation));
        translations.push_back(std::move(translation));
    }
    // The final sum of squared residuals divided by the point count.
    return info[rigcal::kInfoFinalError] / totalPoints;
}

double runCalibrationAndSave(_tagParameters* record, double* intrinsic, double* distortion,
                             const rigcal::ImagePoints& imagePoints, std::vector<MatPtr>& rotations,
                             std::vector<MatPtr>& translations, double squareSize, int slot) {
    const rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    const bool withCentres = record->markerFlag != 0;
    const int boards = static_cast<int>(imagePoints.size());
    rigcal::ObjectPoints objectPoints(boards);
    int totalPoints = 0;
    for (int i = 0; i < boards; ++i) {
        const int cols = fields.gridSizes[2 * i], rows = fields.gridSizes[2 * i + 1];
        // The room is twice the corners when centres are used, which covers cols*rows +
        // (cols-1)*(rows-1). For example, a 9x6 grid reserves 108 points for 94.
        const int room = (withCentres ? 2 : 1) * cols * rows;  // points
        double* plane = rigcal::replaceTargetPlane(record, slot, i, 2 * room);
        // A failed plane allocation throws std::bad_alloc out of this function.
        if (plane == nullptr) throw std::bad_alloc();
        const cv::Point2d origin =
            rigcal::boardOrigin(i, record->cornerCols, record->cornerRows, cols, rows, squareSize);
        objectPoints[i] = rigcal::boardObjectPoints(origin, cols, rows, squareSize, withCentres);
        for (size_t k = 0; k < objectPoints[i].size(); ++k) {
            plane[2 * k] = objectPoints[i][k].x;
            plane[2 * k + 1] = objectPoints[i][k].y;
        }
        totalPoints += static_cast<int>(objectPoints[i].size());
    }
    return my_calibrate_camera(record, objectPoints, imagePoints, intrinsic, distortion, rotations,
                               translations, totalPoints, slot);
}

namespace {

// chessboardCalibration after its checks; leaves the release of the target planes to it.
int calibrateSlot(_tagParameters* record, double squareSize, int slot) {
    const rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    const int boards = fields.detected;
    const bool withCentres = record->markerFlag != 0;

    // Image points in single precision, board after board.
    rigcal::ImagePoints imagePoints(boards);
    // Corners are taken one after another across boards; each board takes boardPointCount of them.
    const cv::Point_<double>* corner = fields.corners;
    for (int i = 0; i < boards; ++i) {
        const int count = rigcal::boardPointCount(fields.gridSizes[2 * i],
                                                  fields.gridSizes[2 * i + 1], withCentres);
        imagePoints[i].resize(count);
        for (int k = 0; k < count; ++k, ++corner) {
            imagePoints[i][k].x = static_cast<float>(corner->x);
            imagePoints[i][k].y = static_cast<float>(corner->y);
        }
    }

    // Only the first four intrinsics and three distortion terms are filled; the rest stay zero and
    // are copied as they are.
    double intrinsic[5] = {0, 0, 0, 0, 0};
    double distortion[5] = {0, 0, 0, 0, 0};
    std::vector<MatPtr> rotations, translations;
    const double error = runCalibrationAndSave(record, intrinsic, distortion, imagePoints,
                                               rotations, translations, squareSize, slot);

    std::memcpy(fields.intrinsic, intrinsic, sizeof(intrinsic));
    std::memcpy(fields.distortion, distortion, sizeof(distortion));
    for (int i = 0; i < boards; ++i) {
        std::memcpy(fields.rvecs + 3 * i, rotations[i]->data.db, 3 * sizeof(double));
        std::memcpy(fields.tvecs + 3 * i, translations[i]->data.db, 3 * sizeof(double));
    }
    // A NaN error fails too: it would otherwise pass as success with NaN intrinsics.
    return error <= kLargestCalibrationError ? RIGCAL_OK : RIGCAL_ERR_CALIBRATION;
}

}  // namespace

int chessboardCalibration(_tagParameters* record, _allConfigureParameters config, int slot) {
    const rigcal::SlotFields fields = rigcal::slotFields(record, slot);
    // The detected count and grid sizes are checked against the record before any work. Any non-OK
    // result from the guarded call releases the slot's target planes.
    if (fields.detected != record->boardNum || !gridsFit(record, fields)) {
        return RIGCAL_ERR_INCONSISTENT;
    }
    const int result = rigcal::guardEntry(
        RIGCAL_ERR_CALIBRATION, [&] { return calibrateSlot(record, config.squareSize, slot); });
    if (result != RIGCAL_OK) rigcal::releaseTargetPlanes(record, slot);
    return result;
}
