#!/bin/sh
# The brain's per-frame choice (predict, then select over 126 operating points): its cost beside
# the 60 fps frame period. The goal is below 50 us per frame; this is a report, not a check.
set -eu
bench="$BUILD_DIR/brain/core/brain_frame_bench"
if [ ! -x "$bench" ]; then
  echo "brain_frame_bench was not built (Google Benchmark missing?)"
  exit 0
fi
"$bench" --benchmark_min_time=0.5 2>/dev/null
