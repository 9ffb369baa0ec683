/*
 * Builds synthetic three-camera rigs and a record in which every camera slot is detected and
 * calibrated. The board poses are given in the middle camera (slot 1). targetInSlot moves them
 * into slot 0 by undoing the first pair motion, and into slot 2 by applying the second.
 * calibratedRecord takes each slot in order 0, 1, 2: it stores that slot's synthetic detection,
 * then calibrates that slot.
 */
#include "stereo_rig.h"

#include <opencv2/calib3d.hpp>

#include "calibration/single_camera.h"

namespace rigcal_test {

Rig sideBySideRig() {
    Rig rig{};
    rig.cameras[0] = {1480, 1475, 652, 358, -0.05, 0.12, -0.1, 1280, 720};
    rig.cameras[1] = {1010, 1012, 638, 362, -0.12, 0.06, -0.01, 1280, 720};
    rig.cameras[2] = {720, 718, 645, 355, -0.25, 0.08, -0.012, 1280, 720};
    rig.om[0] = {0.004, -0.012, 0.003};
    rig.T[0] = {-20.0, 0.0, 0.0};
    rig.om[1] = {-0.006, 0.009, -0.004};
    rig.T[1] = {-25.0, 0.0, 0.0};
    return rig;
}

Rig stackedRig() {
    Rig rig = sideBySideRig();
    // Cameras and rotations stay those of the side-by-side rig; only the baselines move from x to
    // y.
    rig.T[0] = {0.0, 18.0, 0.0};
    rig.T[1] = {0.0, 22.0, 0.0};
    return rig;
}

Target targetInSlot(const Rig& rig, const Target& mid, int slot) {
    Target target = mid;
    if (slot == 1) return target;
    for (Board& board : target.boards) {
        cv::Vec3d om, T;
        if (slot == 0) {
            // mid = R0 slot0 + T0, so slot0 = R0^T (mid - T0).
            cv::Matx33d R0, Rb;
            cv::Rodrigues(rig.om[0], R0);
            cv::Rodrigues(board.pose.rvec, Rb);
            // R0ᵀ·Rb undoes the slot-0 pair rotation on top of the board rotation, giving the
            // board's orientation in slot 0.
            cv::Rodrigues(cv::Mat(R0.t() * Rb), om);
            T = R0.t() * (board.pose.tvec - rig.T[0]);
        } else {
            // composeRT applies the board pose first and then the second pair motion, so a board
            // point X lands at R1·(Rb·X + tb) + T1 in slot 2.
            cv::composeRT(board.pose.rvec, board.pose.tvec, rig.om[1], rig.T[1], om, T);
        }
        board.pose = {om, T};
    }
    return target;
}

RecordPtr calibratedRecord(const Rig& rig, const Target& mid, double noiseSigma,
                           cv::Size slot0Grid) {
    _tagParameters* raw = nullptr;
    LMTC_TriLocateMemory(configurationFor(mid), &raw);
    RecordPtr record(raw);
    for (int slot = 0; slot < 3; ++slot) {
        Target target = targetInSlot(rig, mid, slot);
        // A zero-area grid keeps the grids taken from mid.
        if (slot == 0 && slot0Grid.area() > 0) {
            for (Board& board : target.boards) {
                board.cols = slot0Grid.width;
                board.rows = slot0Grid.height;
            }
        }
        storeDetection(record.get(), slot, rig.cameras[slot], target, noiseSigma,
                       11u + static_cast<unsigned>(slot));
        // A failed calibration of any slot discards the record, so callers receive nullptr and
        // must check for it.
        if (chessboardCalibration(record.get(), configurationFor(mid), slot) != 0) return nullptr;
    }
    return record;
}

}  // namespace rigcal_test
