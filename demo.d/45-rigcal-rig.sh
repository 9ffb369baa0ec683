#!/bin/sh
# Calibrates a rendered three-camera rig through librigcal's exported functions, shows the
# recovered cameras and pair motions beside the truth and OpenCV's pipeline, and verifies the
# saved parameter arrays on a second view of the target. Then times the whole rig calibration
# against OpenCV's pipeline on one thread and on every core this shell may use, side by side.
set -eu
. "$(dirname "$0")/common.sh"
demo_tmpdir dir
"$BUILD_DIR/rigcal/src/demo/rigcal_rig_demo" "$dir"
bench="$BUILD_DIR/rigcal/src/bench/rigcal_rig_bench"
if [ -x "$bench" ]; then
  "$bench"
fi
