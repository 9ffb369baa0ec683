#!/bin/sh
# The task pool and the multi-thread converter under ThreadSanitizer (x86-64):
# 10^4 rounds of queue-and-wait in random order, dropped tasks on quit, the
# -4 limit, and conversions in bands. Only these targets are built.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target mcv_parallel_test mcv_cvt_mt_test
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$BUILD_DIR/rigcal/support/tests/mcv_parallel_test"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$BUILD_DIR/rigcal/support/tests/mcv_cvt_mt_test"
