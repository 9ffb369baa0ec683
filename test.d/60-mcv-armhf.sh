#!/bin/sh
# The image support library and its tests built for 32-bit ARM with NEON
# (Debian's cross compiler, multiarch Highway and GoogleTest) and run under
# qemu-arm-static, the exhaustive sweeps in full (about half a minute
# emulated; MCV_SWEEP_STEP=N checks every N-th row on slower machines).
set -eu
. "$(dirname "$0")/../scripts/env.sh"

./scripts/install-deps.sh --armhf
cmake -S rigcal/support/cross -B "$ARMHF_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/rigcal/support/cross/armhf-toolchain.cmake" >/dev/null
cmake --build "$ARMHF_BUILD_DIR" -j "$JOBS"
cd "$ARMHF_BUILD_DIR"
ctest -L mcv --no-tests=error --output-on-failure -j "$JOBS"
