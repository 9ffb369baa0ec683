#!/bin/sh
# The brain service's threads under ThreadSanitizer: the scheduler with its Observer and four
# workers (resume, pause, death and dumpsys against frames in flight), sample delivery from the
# simulated device, and the lock-step replay.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target brain_service_unit_tests brain_service_lockstep_tests
for t in brain/brain_service_unit_tests brain/brain_service_lockstep_tests; do
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$TSAN_DIR/$t" >/dev/null 2>"$TSAN_DIR/tsan.log" || {
    cat "$TSAN_DIR/tsan.log"
    exit 1
  }
  echo "$t: passed under ThreadSanitizer"
done
