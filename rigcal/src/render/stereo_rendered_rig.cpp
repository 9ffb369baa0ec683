/*
 * Builds the simulated three-camera rig. renderRig derives each camera from a layout and places
 * the four-board target in the middle camera's frame. It then carries that scene into the outer
 * cameras' frames through the two pair motions and renders each camera with its own noise seed.
 * Pair 0 maps camera 0 to camera 1 and pair 1 maps camera 1 to camera 2, so the middle camera is
 * the reference. ClientImage copies a rendered grey image into a padded buffer that it owns and
 * describes that buffer as an NV21 or three-channel client image.
 */
#include "stereo_rendered_rig.h"

#include <opencv2/calib3d.hpp>

#include <cstring>

namespace rigcal_render {

RigLayout smallRig() {
    RigLayout layout;
    layout.sizes[0] = {800, 600};
    layout.sizes[1] = {960, 720};
    layout.sizes[2] = {1024, 768};
    layout.focalScale[0] = 0.95;
    layout.focalScale[1] = 0.9;
    layout.focalScale[2] = 0.8;
    layout.k1[0] = -0.05;
    layout.k1[1] = -0.12;
    layout.k1[2] = -0.22;
    layout.baseline[0] = 3.5;
    layout.baseline[1] = 4.0;
    layout.fill = 0.7;
    layout.tilt = 0.4;
    layout.rotation[0] = {0.003, -0.008, 0.002};
    layout.rotation[1] = {-0.004, 0.006, -0.003};
    return layout;
}

namespace {

rigcal_render::Camera cameraFor(const RigLayout& layout, int slot) {
    const cv::Size size = layout.sizes[slot];
    const double f = layout.focalScale[slot] * size.width;
    const double k1 = layout.k1[slot];
    // For smallRig slot 0 (800 x 600, scale 0.95), fx is 760 and fy is 762.28. cx is 399.5 - 8.8 =
    // 390.7 and cy is 299.5 - 4.8 = 294.7. k1 = -0.05 gives k2 = 0.02 and k3 = -0.0025. The (slot
    // - 1) factor shifts cx of slots 0 and 2 in opposite directions and leaves slot 1 centred.
    return {f,
            f * 1.003,
            size.width / 2.0 - 0.5 + 0.011 * size.width * (slot - 1),
            size.height / 2.0 - 0.5 - 0.008 * size.height,
            k1,
            -0.4 * k1,
            0.05 * k1,
            size.width,
            size.height};
}

cv::Matx33d rotationOf(const cv::Vec3d& om) {
    cv::Matx33d R;
    cv::Rodrigues(om, R);
    return R;
}

}  // namespace

RenderedRig renderRig(const RigLayout& layout, double targetRollDegrees, cv::Vec3d targetShift) {
    RenderedRig rig;
    for (int slot = 0; slot < 3; ++slot) rig.cameras[slot] = cameraFor(layout, slot);
    for (int pair = 0; pair < 2; ++pair) {
        rig.om[pair] = layout.rotation[pair];
        // The right camera sits at +baseline along the axis, so it sees points at -baseline.
        rig.T[pair] = layout.stacked ? cv::Vec3d(0, -layout.baseline[pair], 0)
                                     : cv::Vec3d(-layout.baseline[pair], 0, 0);
    }

    rigcal_render::TargetLayout target;
    target.cols = layout.cols;
    target.rows = layout.rows;
    target.fill = layout.fill;
    target.tilt = layout.tilt;
    target.rollDegrees = targetRollDegrees;
    rigcal_render::Scene mid = rigcal_render::fourBoardTarget(rig.cameras[1], target);
    mid.markers = layout.markers;
    // Centre the target between the rig's outer cameras.
    const cv::Vec3d centring = (rig.T[0] - rig.T[1]) * 0.5 + targetShift;
    for (rigcal_render::Board& board : mid.boards) board.tvec += centring;

    for (int slot = 0; slot < 3; ++slot) {
        rigcal_render::Scene scene = mid;
        for (rigcal_render::Board& board : scene.boards) {
            const cv::Matx33d Rb = rotationOf(board.rvec);
            // Slot 0 inverts pair 0: X0 = R0^T (X1 - T0). Slot 2 applies pair 1: X2 = R1 X1 + T1.
            // Slot 1 keeps the middle scene unchanged.
            if (slot == 0) {
                const cv::Matx33d R0t = rotationOf(rig.om[0]).t();
                cv::Rodrigues(R0t * Rb, board.rvec);
                board.tvec = R0t * (board.tvec - rig.T[0]);
            } else if (slot == 2) {
                const cv::Matx33d R1 = rotationOf(rig.om[1]);
                cv::Rodrigues(R1 * Rb, board.rvec);
                board.tvec = R1 * board.tvec + rig.T[1];
            }
        }
        rig.scenes[slot] = scene;
        rigcal_render::Options options;
        // Offsetting the seed by slot gives each camera different noise, while the same layout
        // always reproduces the same images.
        options.seed = layout.seed + static_cast<unsigned>(slot);
        rig.grey[slot] = rigcal_render::render(rig.cameras[slot], scene, options);
    }
    return rig;
}

ClientImage::ClientImage(const cv::Mat& grey, uint32_t format) {
    const int w = grey.cols, h = grey.rows;
    image_.format = format;
    image_.width = w;
    image_.height = h;
    // The Y plane has h rows of `pitch` bytes, followed by (h + 1) / 2 rows of interleaved chroma,
    // all set to 128. For 800 x 600 the pitch is 812 and the buffer holds 812 * 900 bytes.
    if (format == MCV_PIXEL_FORMAT_NV21) {
        // Rows padded to show that the pitch is honoured; neutral chroma.
        const int pitch = w + 12;
        const int chromaRows = (h + 1) / 2;
        pixels_.assign(static_cast<size_t>(pitch) * (h + chromaRows), 128);
        for (int y = 0; y < h; ++y)
            std::memcpy(&pixels_[static_cast<size_t>(y) * pitch], grey.ptr(y), w);
        // The plane pointers point into pixels_, so the McvImage from get() is valid only while
        // this object lives and its buffer is not reallocated.
        image_.plane[0] = pixels_.data();
        image_.plane[1] = pixels_.data() + static_cast<size_t>(pitch) * h;
        image_.pitch[0] = image_.pitch[1] = pitch;
        return;
    }
    // RGB888 or BGR888: the same grey in all three channels, rows padded.
    const int pitch = 3 * w + 8;
    pixels_.assign(static_cast<size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(&pixels_[static_cast<size_t>(y) * pitch + 3 * x], grey.at<uint8_t>(y, x),
                        3);
    image_.plane[0] = pixels_.data();
    image_.pitch[0] = pitch;
}

}  // namespace rigcal_render
