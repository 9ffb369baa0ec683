#!/bin/sh
# The HIDL transport under ThreadSanitizer: round trips, the thread pool, death
# notification and interface callbacks across forked processes. The servers are forked
# from threaded test processes, which ThreadSanitizer only allows with die_after_fork=0
# (the children start afresh); death tests are left to the AddressSanitizer run.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target hidl_stub_test hidl_roundtrip_test \
  hidl_transport_test hidl_generator_test hwservicemanager lshal
for t in hidl_stub_test hidl_roundtrip_test hidl_transport_test hidl_generator_test; do
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:die_after_fork=0} \
    "$TSAN_DIR/interfaces/tests/$t" --gtest_filter='-*DeathTest*' >"$TSAN_DIR/hidl-tsan.log" 2>&1 || {
    cat "$TSAN_DIR/hidl-tsan.log"
    exit 1
  }
  echo "$t: passed under ThreadSanitizer"
done
