#!/bin/sh
# The whole of librigcal (image support library and calibration engine) built for 32-bit ARM
# with NEON against Debian's armhf libraries, its export list checked, and the engine's test
# programs run under qemu-arm-static: the tests whose oracle is the library's own behaviour
# (rendered targets, smaller under emulation; parameter files; entry-point refusals; the rig on
# rendered images). The tests that compare with OpenCV's calib3d run on x86-64 only, and those
# that need imgcodecs are not built for ARM. The armhf packages come from
# `scripts/install-deps.sh --armhf`.
set -eu
. "$(dirname "$0")/../scripts/env.sh"

./scripts/install-deps.sh --armhf
BUILD=$RIGCAL_ARMHF_BUILD_DIR
# A tree configured from another source folder cannot be configured again: start it afresh.
if [ -f "$BUILD/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$ROOT" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD"
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF \
  -DVENDOR_ONLY="platform/core;rigcal" -DCMAKE_TOOLCHAIN_FILE="$ROOT/rigcal/cross/armhf-toolchain.cmake"
# librigcal and its tests; the platform core's own tests are left unbuilt (they do not run here).
cmake --build "$BUILD" -j "$JOBS" --target rigcal/all
(cd "$BUILD" && ctest -R '^librigcal_exports_listed_names$' --no-tests=error --output-on-failure)
# The image support library's own suite, the exhaustive sweeps in full (about half a minute
# emulated; MCV_SWEEP_STEP=N checks every N-th row on slower machines).
(cd "$BUILD" && ctest -L mcv -E '^librigcal_exports_listed_names$' --no-tests=error \
  --output-on-failure -j "$JOBS")

# Comparisons with OpenCV's calib3d: x86-64 only.
CALIB3D_ORACLES="ComposeMotion.AgreesWithOpenCvComposeRT:EpipolarDistance.*:NoisyPoints.*"
CALIB3D_ORACLES="$CALIB3D_ORACLES:NoisyRig.*:ProjectPoints.ValuesAndDerivativesAgreeWithOpenCv*"
CALIB3D_ORACLES="$CALIB3D_ORACLES:RectifyingRotations.*:RenderedRig.AgreesWithOpenCv*"
CALIB3D_ORACLES="$CALIB3D_ORACLES:Rodrigues.*AgreesWithOpenCv*:UndistortPoint.*"
CALIB3D_ORACLES="$CALIB3D_ORACLES:UndistortRectifyMap.*"
# Each emulated detection takes seconds: the failure paths of the detection and the colour
# formats of the rig, which repeat detections the tests above already make, run on x86-64 only.
REPEATS="DetectionFailure.ThreeBoardsWhenFourAreExpected:DetectionFailure.BoardsLargerThan*"
REPEATS="$REPEATS:DetectionFailure.TargetRolledBy45DegreesRunsInBounds:MarkerTarget.Missing*"
REPEATS="$REPEATS:MarkerTarget.MarkerPathWithOtherThanFourBoards*"
REPEATS="$REPEATS:RenderedRig.RgbBgrAndNv21ImagesGiveTheSameCalibration"
REPEATS="$REPEATS:RenderedRig.SingleCameraCalibrationIsSlotTwoFromImageZero"

# The programs run side by side, each with its output in a log printed when it fails.
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
for program in rigcal_detect_filter_test rigcal_detect_binary_test rigcal_detect_primitives_test \
  rigcal_detect_boards_test rigcal_detect_target_test rigcal_detect_resize_test rigcal_engine_tests \
  rigcal_stereo_tests rigcal_stereo_rig_tests; do
  log="$LOGS/$(basename "$program")"
  (
    if qemu-arm-static -E LD_LIBRARY_PATH=/usr/lib/arm-linux-gnueabihf:/lib/arm-linux-gnueabihf \
      "$BUILD/rigcal/src/tests/$program" --gtest_filter="-$CALIB3D_ORACLES:$REPEATS" >"$log" 2>&1; then
      echo "$program: $(grep -E '^\[  PASSED  \]' "$log")"
    else
      echo "FAILED: $program"
      cat "$log"
      touch "$LOGS/failed"
    fi
  ) &
done
wait
[ ! -e "$LOGS/failed" ]
