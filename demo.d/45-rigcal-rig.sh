#!/bin/sh
# Calibrates a rendered three-camera rig through librigcal's exported functions, shows the
# recovered cameras and pair motions beside the truth and OpenCV's pipeline, and verifies the
# saved parameter arrays on a second view of the target.
set -eu
dir=$(mktemp -d /tmp/rigcal-demo-XXXXXX)
trap 'rm -rf "$dir"' EXIT
"$BUILD_DIR/rigcal/src/demo/rigcal_rig_demo" "$dir"
