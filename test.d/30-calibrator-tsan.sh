#!/bin/sh
# The calibrator's threads (a sample feeder, settings through the settings centre, calibrators
# built, paused and dropped) under ThreadSanitizer. Only the stress test is built in this tree.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target calibrator_stress_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} timeout 300 \
  "$TSAN_DIR/brain/calibrator_stress_tests"
