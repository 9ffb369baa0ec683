// Ray casting of the chessboard target through the camera.
#include "target_render.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace rigcal_render {

namespace {

// The per-board pose is cached for ray casting. normal is R's third column, the board's z axis in
// the camera frame. The board plane is then the set of points X with normal . X = offset.
struct BoardFrame {
    cv::Matx33d R;
    cv::Matx33d Rt;  // camera to board
    cv::Vec3d t;
    cv::Vec3d normal;
    double offset;  // normal . t
};

cv::Matx33d rotation(const cv::Vec3d& rvec) {
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    return R;
}

// What a sample sees: its grey level and a key that names the region (board, square, circle)
// so that pixels whose samples agree need no supersampling.
struct Sample {
    float value;
    // The key is -1 for background, the board key alone for paper, and the board key plus the
    // square and circle bits inside the squares.
    int64_t key;
};

// Casts one camera ray per sample point against every board and returns the nearest hit. It keeps
// references to the camera, scene and options, so all three must outlive it. Its methods are const
// and usable from parallel loops.
class Caster {
  public:
    Caster(const Camera& camera, const Scene& scene, const Options& options)
        : camera_(camera), scene_(scene), options_(options) {
        for (const Board& b : scene.boards) {
            BoardFrame f;
            f.R = rotation(b.rvec);
            f.Rt = f.R.t();
            f.t = b.tvec;
            f.normal = cv::Vec3d(f.R(0, 2), f.R(1, 2), f.R(2, 2));
            f.offset = f.normal.dot(f.t);
            frames_.push_back(f);
        }
    }

    Sample at(double px, double py) const {
        const cv::Vec3d ray = undistortedRay(px, py);
        int hit = -1;
        double nearest = std::numeric_limits<double>::infinity();
        cv::Point2d plane;
        for (size_t b = 0; b < frames_.size(); ++b) {
            const BoardFrame& f = frames_[b];
            const double denominator = f.normal.dot(ray);
            // A ray parallel to the board plane never meets it.
            if (std::fabs(denominator) < 1e-12) continue;
            const double lambda = f.offset / denominator;
            // A hit at lambda <= 0 is behind the camera. A hit at lambda >= nearest is hidden by a
            // board already hit.
            if (lambda <= 0 || lambda >= nearest) continue;
            // This takes the hit point into board coordinates; q[2] is 0 up to rounding.
            const cv::Vec3d q = f.Rt * (lambda * ray - f.t);
            const Board& board = scene_.boards[b];
            const double s = board.square, margin = (1 + board.paper) * s;
            // With square 1, paper 1 and cols 9, a hit counts only for x in [-2, 10] and the
            // matching y range. Outside it the ray may still reach a board behind.
            if (q[0] < -margin || q[0] > board.cols * s + board.paper * s || q[1] < -margin ||
                q[1] > board.rows * s + board.paper * s)
                continue;
            nearest = lambda;
            hit = static_cast<int>(b);
            plane = cv::Point2d(q[0], q[1]);
        }
        if (hit < 0) return {static_cast<float>(options_.background), -1};
        return boardSample(hit, plane);
    }

  private:
    // Inverts the radial model that project uses, without tangential terms. The result is an
    // unnormalised direction with z = 1.
    cv::Vec3d undistortedRay(double px, double py) const {
        const double xd = (px - camera_.cx) / camera_.fx, yd = (py - camera_.cy) / camera_.fy;
        const double rd = std::sqrt(xd * xd + yd * yd);
        // The centre pixel would divide by zero when rescaling below. Its ray is the optical axis.
        if (rd == 0) return cv::Vec3d(0, 0, 1);
        double r = rd;
        // Newton's method on the radius; converged to rounding within a few steps.
        for (int i = 0; i < 8; ++i) {
            const double r2 = r * r;
            const double f = r * (1 + r2 * (camera_.k1 + r2 * (camera_.k2 + r2 * camera_.k3))) - rd;
            const double df =
                1 + r2 * (3 * camera_.k1 + r2 * (5 * camera_.k2 + r2 * 7 * camera_.k3));
            r -= f / df;
            if (std::fabs(f) < 1e-13) break;
        }
        // Scaling by r / rd keeps the direction of the distorted point and changes only its
        // radius.
        return cv::Vec3d(xd * r / rd, yd * r / rd, 1);
    }

    // Squares run from -1 to rows - 1 and from -1 to cols - 1; anything beyond is paper. For
    // example q = (-0.3, 2.7) with s = 1 gives j = -1 and i = 2. Since i + j = 1 is odd, that
    // square is light.
    Sample boardSample(int b, cv::Point2d q) const {
        const Board& board = scene_.boards[b];
        const double s = board.square;
        const int64_t boardKey = (static_cast<int64_t>(b) + 1) << 32;
        const int j = static_cast<int>(std::floor(q.x / s));
        const int i = static_cast<int>(std::floor(q.y / s));
        if (i < -1 || j < -1 || i > board.rows - 1 || j > board.cols - 1)
            return {static_cast<float>(options_.light), boardKey};  // paper
        // The outer corner square (-1, -1) has i + j = -2, so it is dark.
        const bool dark = ((i + j) & 1) == 0;
        bool circle = false;
        if (scene_.markers && !missing(b, i, j)) {
            const double dx = q.x / s - (j + 0.5), dy = q.y / s - (i + 0.5);
            circle = dx * dx + dy * dy < scene_.markerRadius * scene_.markerRadius;
        }
        // A circle shows the opposite colour of its square.
        const bool shownDark = dark != circle;
        // The + 2 offsets make every square's key differ from the bare board key used for paper.
        // Bit 0 then separates circle samples from the rest of their square.
        const int64_t key =
            boardKey + (static_cast<int64_t>(i + 2) << 16) + ((j + 2) << 1) + circle;
        return {static_cast<float>(shownDark ? options_.dark : options_.light), key};
    }

    // A linear search over the list, run once per sample on a marked square.
    bool missing(int b, int i, int j) const {
        for (const cv::Vec3i& m : scene_.missingMarkers)
            if (m[0] == b && m[1] == i && m[2] == j) return true;
        return false;
    }

    const Camera& camera_;
    const Scene& scene_;
    const Options& options_;
    std::vector<BoardFrame> frames_;
};

}  // namespace

// The same model as Camera's comment, with no tangential terms. The point must lie in front of the
// camera (X[2] > 0) for the result to mean anything.
cv::Point2d project(const Camera& camera, const Board& board, cv::Point2d planePoint) {
    const cv::Vec3d X =
        rotation(board.rvec) * cv::Vec3d(planePoint.x, planePoint.y, 0) + board.tvec;
    const double g = X[0] / X[2], f = X[1] / X[2];
    const double r2 = g * g + f * f;
    const double D = 1 + r2 * (camera.k1 + r2 * (camera.k2 + r2 * camera.k3));
    return cv::Point2d(camera.cx + camera.fx * g * D, camera.cy + camera.fy * f * D);
}

// For each board this gives cols * rows corners and (cols - 1)(rows - 1) centres, both row by row
// in board order. These are the orders the detectors' results are compared in.
Truth groundTruth(const Camera& camera, const Scene& scene) {
    Truth truth;
    for (const Board& b : scene.boards) {
        std::vector<cv::Point2d> corners, centres;
        for (int v = 0; v < b.rows; ++v)
            for (int u = 0; u < b.cols; ++u)
                corners.push_back(project(camera, b, {u * b.square, v * b.square}));
        for (int v = 0; v + 1 < b.rows; ++v)
            for (int u = 0; u + 1 < b.cols; ++u)
                centres.push_back(project(camera, b, {(u + 0.5) * b.square, (v + 0.5) * b.square}));
        truth.corners.push_back(corners);
        truth.centres.push_back(centres);
    }
    return truth;
}

cv::Mat render(const Camera& camera, const Scene& scene, const Options& options) {
    const int W = camera.width, H = camera.height;
    const Caster caster(camera, scene, options);
    // Samples at the pixel corners decide which pixels straddle an edge.
    std::vector<Sample> lattice(static_cast<size_t>(W + 1) * (H + 1));
#pragma omp parallel for schedule(static)
    // Each lattice entry is written by exactly one iteration, and the caster is only read, so the
    // rows can be split among threads.
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x)
            lattice[static_cast<size_t>(y) * (W + 1) + x] = caster.at(x - 0.5, y - 0.5);

    cv::Mat image(H, W, CV_32FC1);
    const int n = std::max(options.supersample, 1);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < H; ++y) {
        float* row = image.ptr<float>(y);
        for (int x = 0; x < W; ++x) {
            // Features span many pixels, so a pixel whose four corners see the same region lies
            // inside it.
            const size_t top = static_cast<size_t>(y) * (W + 1) + x, bottom = top + W + 1;
            const int64_t key = lattice[top].key;
            // A pixel whose four corners agree takes the top-left corner's value without
            // averaging.
            if (lattice[top + 1].key == key && lattice[bottom].key == key &&
                lattice[bottom + 1].key == key) {
                row[x] = lattice[top].value;
                continue;
            }
            float sum = 0;
            // An n x n grid of sample points lies inside the pixel. With n = 4 the offsets from x
            // - 0.5 are 0.125, 0.375, 0.625 and 0.875.
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b)
                    sum += caster.at(x - 0.5 + (b + 0.5) / n, y - 0.5 + (a + 0.5) / n).value;
            row[x] = sum / (n * n);
        }
    }
    // Blur is applied to the float image before noise, so the noise stays unblurred.
    if (options.blurSigma > 0) cv::GaussianBlur(image, image, cv::Size(0, 0), options.blurSigma);
    if (options.noiseSigma > 0) {
        cv::Mat noise(H, W, CV_32FC1);
        // A fixed seed makes the noise, and so the whole image, repeatable.
        cv::RNG rng(options.seed);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, options.noiseSigma);
        image += noise;
    }
    cv::Mat out;
    image.convertTo(out, CV_8UC1);  // rounds and saturates
    return out;
}

// Lengths are in squares (s = 1). For cols 9, rows 7 and gap 1.5, each board spans 10 x 8 squares
// and the target spans 21.5 x 17.5; the paper is not counted.
Scene fourBoardTarget(const Camera& camera, const TargetLayout& layout) {
    const double s = 1.0;
    const double boardWidth = (layout.cols + 1) * s, boardHeight = (layout.rows + 1) * s;
    const double totalWidth = 2 * boardWidth + layout.gap * s;
    const double totalHeight = 2 * boardHeight + layout.gap * s;
    // Distance at which the target spans `fill` of the image in its tighter direction.
    const double z = std::max(camera.fx * totalWidth / (layout.fill * camera.width),
                              camera.fy * totalHeight / (layout.fill * camera.height));
    const double roll = layout.rollDegrees * CV_PI / 180.0;
    const cv::Matx33d R_roll = rotation(cv::Vec3d(0, 0, roll));
    // Board centres in the target plane, and each board's own tilt (about x, y and z).
    const double dx = (boardWidth + layout.gap * s) / 2, dy = (boardHeight + layout.gap * s) / 2;
    const double t = layout.tilt;
    const struct {
        double x, y;
        cv::Vec3d tilt;
    } placement[4] = {
        {-dx, -dy, {0.8 * t, -0.6 * t, 0.05}},   // top-left
        {-dx, dy, {-0.7 * t, -0.8 * t, -0.04}},  // bottom-left
        {dx, -dy, {0.6 * t, 0.9 * t, -0.06}},    // top-right
        {dx, dy, {-0.9 * t, 0.7 * t, 0.03}},     // bottom-right
    };
    // The target's centre sits slightly off the optical axis, as in a real set-up.
    const cv::Vec3d centre(0.02 * totalWidth, -0.015 * totalHeight, z);
    Scene scene;
    for (const auto& p : placement) {
        Board board;
        board.cols = layout.cols;
        board.rows = layout.rows;
        board.square = s;
        // The board's own tilt is applied first, then the whole target's roll.
        const cv::Matx33d R = R_roll * rotation(p.tilt);
        // This is the middle of the inner corner grid, which is also the middle of the squares.
        // For cols 9 it is 4.
        const cv::Vec3d ownCentre((layout.cols - 1) * s / 2, (layout.rows - 1) * s / 2, 0);
        const cv::Vec3d where = R_roll * cv::Vec3d(p.x, p.y, 0) + centre;
        // This tvec maps ownCentre to `where`, so the tilt turns the board about its own middle.
        board.tvec = where - R * ownCentre;
        cv::Rodrigues(R, board.rvec);
        scene.boards.push_back(board);
    }
    return scene;
}

}  // namespace rigcal_render
