// Layout of one stereo parameter array (32 doubles per camera pair).
#pragma once

namespace rigcal {

enum StereoParamIndex {
    kParamLeftIntrinsic = 0,  // fx, fy, cx, cy, alpha
    kParamLeftRadial = 5,     // k1, k2, k3
    kParamLeftWidth = 8,      // p1 + 100 * image width
    kParamLeftHeight = 9,     // p2 + 100 * image height
    kParamRightIntrinsic = 10,
    kParamRightRadial = 15,
    kParamRightWidth = 18,
    kParamRightHeight = 19,
    kParamRotation = 20,     // rotation vector (radians)
    kParamRotationDeg = 23,  // the same rotation in degrees
    kParamTranslation = 26,
    kParamReprojection = 29,     // first error measure
    kParamRectifiedOffset = 30,  // second error measure
    kParamTag = 31,              // the constant kStereoParamTag
};

inline constexpr double kStereoParamTag = 108032710.0;

// The image size encoded in element 8, 9, 18 or 19 (p1 or p2 is 0 in every result).
inline int decodeImageSize(double element) {
    return static_cast<int>(element / 100 + 0.5);
}

}  // namespace rigcal
