#!/bin/sh
# Builds the release tree and runs the colour conversion benchmark, which prints
# the vector target, every timing and the goal ratios.
# Usage: sh rigcal/support/bench/run.sh [benchmark flags, e.g. --benchmark_filter=12MP]
set -eu
. "$(dirname "$0")/../../../scripts/env.sh"
cmake -S . -B "$RELEASE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$RELEASE_BUILD_DIR" -j "$JOBS" --target mcv_color_bench
exec "$RELEASE_BUILD_DIR/rigcal/support/bench/mcv_color_bench" "$@"
