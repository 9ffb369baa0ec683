#!/bin/sh
# The VNC server's session, request-queue and framebuffer threads, and the message queue
# between them, under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."

TSAN_DIR=${TSAN_DIR:-build/tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON \
  -DBUILD_BENCHMARKS=OFF
cmake --build "$TSAN_DIR" -j "$JOBS" --target vdsrv_session_tests msg_wrapper_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
"$TSAN_DIR/platform/msg_wrapper/tests/msg_wrapper_tests"
"$TSAN_DIR/mirrorlink/vncserver/tests/vdsrv_session_tests"
