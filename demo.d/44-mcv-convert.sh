#!/bin/sh
# The image support library of librigcal: what librigcal exports, and a short
# run of the colour conversion benchmark on a 1080p image (our converters
# against libyuv, OpenCV and memcpy, with the ratios). The full run, 1080p and
# 12 MP: sh rigcal/support/bench/run.sh
set -eu
LIB="$BUILD_DIR/rigcal/librigcal.so"
echo "librigcal exports $(nm -D --defined-only "$LIB" | wc -l) names, among them:"
nm -D --defined-only "$LIB" | awk '{print "  " $NF}' | grep -E 'mcvColorRGB888toNV21u8|mcvColorCvt$|mcvParallelInit|MMemAlloc$|CalcMergeWeightMap_neon'
BENCH="$BUILD_DIR/rigcal/support/bench/mcv_color_bench"
[ -x "$BENCH" ] || { echo "benchmark not built (Google Benchmark, libyuv or OpenCV missing)"; exit 0; }
"$BENCH" --benchmark_filter='1080p/(ours-vector|libyuv|1thread)'
