#!/bin/sh
# The brain's threaded pieces under ThreadSanitizer: the settings centre (actions against owner
# withdrawal), the dump writer thread, the sample device layer and the selector's settings.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target brain_foundation_tests brain_preprocessor_tests \
  brain_selector_tests kestrel_device_tests
for t in brain/brain_foundation_tests brain/brain_preprocessor_tests \
         brain/brain_selector_tests platform/kestrel/kestrel_device_tests; do
  TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} "$TSAN_DIR/$t" >/dev/null 2>"$TSAN_DIR/tsan.log" || {
    cat "$TSAN_DIR/tsan.log"
    exit 1
  }
  echo "$t: passed under ThreadSanitizer"
done
