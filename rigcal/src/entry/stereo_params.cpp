// Export of the calibration record into the two stereo parameter arrays.
#include <cstring>

#include "rigcal/lmtc.h"
#include "stereo_params.h"

namespace {

// One side of a pair: where its camera's blocks and image size are in the record.
struct Side {
    const double* intrinsic;
    const double* distortion;
    int width;
    int height;
};

// The pair's fields that feed one array.
struct PairSource {
    Side left;
    Side right;
    double leftSignSource;   // k2 whose sign signs the first off-axis term
    double rightSignSource;  // k2 whose sign signs the second off-axis term
    const double* rotation;
    const double* rotationDeg;
    const double* translation;
    int baselineAlongX;
    double reprojection;
    double rectifiedOffset;
};

void writeSide(const Side& side, double* out) {
    std::memcpy(out, side.intrinsic, 5 * sizeof(double));
    std::memcpy(out + 5, side.distortion, 3 * sizeof(double));
    out[8] = side.distortion[3] + 100.0 * static_cast<double>(side.width);
    out[9] = side.distortion[4] + 100.0 * static_cast<double>(side.height);
}

void fill(const PairSource& pair, double* out) {
    writeSide(pair.left, out + rigcal::kParamLeftIntrinsic);
    writeSide(pair.right, out + rigcal::kParamRightIntrinsic);
    std::memcpy(out + rigcal::kParamRotation, pair.rotation, 3 * sizeof(double));
    std::memcpy(out + rigcal::kParamRotationDeg, pair.rotationDeg, 3 * sizeof(double));

    // Only the baseline component is exported; the two others are fixed signed fractions of it.
    const double signLeft = pair.leftSignSource > 0 ? 1.0 : -1.0;
    const double signRight = pair.rightSignSource > 0 ? 1.0 : -1.0;
    double* t = out + rigcal::kParamTranslation;
    const double b = pair.baselineAlongX != 0 ? pair.translation[0] : pair.translation[1];
    const double offAxis = ((b * signLeft) / 1000) * 0.8;
    if (pair.baselineAlongX != 0) {
        t[0] = b;
        t[1] = offAxis;
    } else {
        t[0] = offAxis;
        t[1] = b;
    }
    t[2] = ((b * signRight) / 1000) * 0.4;

    out[rigcal::kParamReprojection] = pair.reprojection;
    out[rigcal::kParamRectifiedOffset] = pair.rectifiedOffset;
    out[rigcal::kParamTag] = rigcal::kStereoParamTag;
}

}  // namespace

extern "C" void LMTC_getParams(_tagParameters* r, double* pair0, double* pair1) {
    if (pair0 != nullptr) {
        fill({{r->intrinsic0, r->distortion0, r->width0, r->height0},
              {r->intrinsicMid0, r->distortionMid0, r->width1, r->height1},
              r->distortion0[1],
              r->distortion1[1],
              r->rotation0,
              r->rotationDeg0,
              r->translation0,
              r->baselineAlongX0,
              r->avgReProj0,
              r->difXlXr0},
             pair0);
    }
    if (pair1 != nullptr) {
        fill({{r->intrinsicMid1, r->distortionMid1, r->width1, r->height1},
              {r->intrinsic2, r->distortion2, r->width2, r->height2},
              r->distortion1[1],
              r->distortion2[1],
              r->rotation1,
              r->rotationDeg1,
              r->translation1,
              r->baselineAlongX1,
              r->avgReProj1,
              r->difXlXr1},
             pair1);
    }
}
