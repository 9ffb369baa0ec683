#!/bin/sh
# Renders the four-board target with its true corners, then detects it with the rig calibration
# engine and with OpenCV's chessboard finder on the same images, printing time and corner error
# against the truth: each on one thread and on every core this shell may use, side by side.
set -eu
. "$(dirname "$0")/common.sh"
demo_tmpdir out
"$BUILD_DIR/rigcal/src/render/rigcal_render" 1280 960 9 7 "$out/target.png" "$out/truth.txt"
echo "rendered $(wc -l < "$out/truth.txt") true corners into $out/target.png"
bench="$BUILD_DIR/rigcal/src/bench/rigcal_detection_bench"
if [ -x "$bench" ]; then
  "$bench"
fi
