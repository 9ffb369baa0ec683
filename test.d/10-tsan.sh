#!/bin/sh
# The threaded code under ThreadSanitizer: every test program marked TSAN in its vendor_test
# (platform stand-ins, brain, calibrator stress, sample device, libpreload's requests, captures
# and socket server, the HIDL transport, the image task pool), built in one tree and run through
# CTest. Death tests are not discovered in this tree (ThreadSanitizer cannot fork a threaded
# process safely); the AddressSanitizer run has them. The HIDL servers are forked from threaded
# test processes, which ThreadSanitizer allows with die_after_fork=0.
set -eu
. "$(dirname "$0")/../scripts/env.sh"

cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$TSAN_BUILD_DIR" -j "$JOBS" --target tsan_tests
cd "$TSAN_BUILD_DIR"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:die_after_fork=0} \
  ctest -L tsan --no-tests=error --output-on-failure -j "$JOBS"
