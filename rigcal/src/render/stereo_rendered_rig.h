// A three-camera rig rendered looking at the four-board target, with its true cameras and
// motions, and its images as the client hands them over (RGB888, BGR888 or NV21).
#pragma once

#include <mcv_image.h>

#include <opencv2/core.hpp>

#include <vector>

#include "target_render.h"

namespace rigcal_render {

struct RigLayout {
    cv::Size sizes[3];       // image size of slots 0, 1, 2
    double focalScale[3];    // fx as a share of the image width
    double k1[3];            // radial distortion of each camera (k2, k3 follow from it)
    double baseline[2];      // along x (side by side) or y (stacked), in squares
    bool stacked = false;    // baseline along y
    cv::Vec3d rotation[2];   // relative rotation vector of pair 0 and pair 1
    int cols = 9, rows = 7;  // inner corners per board
    double fill = 0.6;       // share of the mid image the target spans
    double tilt = 0.25;      // rad, the size of each board's own tilt
    bool markers = false;    // a circle in every square
    unsigned seed = 5;       // of the image noise
};

// Side-by-side rig of modest sizes, so that a whole calibration runs in seconds.
RigLayout smallRig();

struct RenderedRig {
    rigcal_render::Camera cameras[3];
    cv::Vec3d om[2];  // right = R(om) left + T, pair 0 then pair 1
    cv::Vec3d T[2];
    rigcal_render::Scene scenes[3];  // the target in each camera's frame
    cv::Mat grey[3];                 // 8-bit renders
};

// Renders the rig. `moved` rotates the target about the mid camera's optical axis and shifts it,
// for a second view of the same rig.
RenderedRig renderRig(const RigLayout& layout, double targetRollDegrees = 0.0,
                      cv::Vec3d targetShift = {});

// A client image holding a grey render in one of the formats the engine takes.
class ClientImage {
  public:
    ClientImage(const cv::Mat& grey, uint32_t format);
    McvImage* get() { return &image_; }

  private:
    std::vector<uint8_t> pixels_;
    McvImage image_{};
};

}  // namespace rigcal_render
