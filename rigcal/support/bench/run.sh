#!/bin/sh
# Builds a release tree and runs the colour conversion benchmark, which prints
# the vector target, every timing and the goal ratios.
# Usage: sh rigcal/support/bench/run.sh [benchmark flags, e.g. --benchmark_filter=12MP]
set -eu
cd "$(dirname "$0")/../../.."
BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target mcv_color_bench
exec "$BUILD_DIR/rigcal/support/bench/mcv_color_bench" "$@"
