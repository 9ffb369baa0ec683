#!/bin/sh
# The platform stand-ins (reference counts, Thread, Looper, capture hooks) under
# ThreadSanitizer. Only the platform tests are built in this tree.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target platform_core_tests
# Death tests fork a threaded process, which ThreadSanitizer does not support.
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  "$TSAN_DIR/platform/core/tests/platform_core_tests" --gtest_filter='-*DeathTest*'
