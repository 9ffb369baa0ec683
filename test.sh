#!/bin/sh
# The CI: installs what is needed, checks the formatting, builds the whole tree with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then runs the extra
# suites in test.d/ (the ThreadSanitizer tree, the 32-bit ARM cross build) in their order.
set -eu
. "$(dirname "$0")/scripts/env.sh"

# Every package of every suite in one apt run (test.d/62-rigcal-armhf.sh then finds its own).
./scripts/install-deps.sh --with-armhf
./scripts/check-format.sh

cmake -S . -B "$ASAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$ASAN_BUILD_DIR" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$ASAN_BUILD_DIR" && ctest --no-tests=error --output-on-failure -j "$JOBS")

for suite in test.d/[0-9]*.sh; do
  echo "== $suite"
  sh "$suite"
done
