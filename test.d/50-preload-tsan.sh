#!/bin/sh
# libpreload's threaded paths (requests, captures, media study, socket server)
# under ThreadSanitizer: only the preload targets are built.
set -eu
BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target \
  preload_cache_test preload_socket_test preload_db_test pagewarm_host preload
cd "$BUILD_DIR"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} \
  ctest -L preload -R "Requests|MediaStudy|PageCache|ControlSocket|Prediction" \
  --output-on-failure -j "${JOBS:-$(nproc)}"
