#!/bin/sh
# Calibrates a camera from six chessboard photographs with the rig calibration engine and
# shows the result beside OpenCV's calibrateCamera.
set -eu
"$BUILD_DIR/rigcal/src/demo/rigcal_photo_demo" "$ROOT/rigcal/src/tests/data"
