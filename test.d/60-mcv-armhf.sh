#!/bin/sh
# The image support library and its tests built for 32-bit ARM with NEON
# (Debian's cross compiler, multiarch Highway and GoogleTest) and run under
# qemu-arm-static, the exhaustive sweeps in full (about half a minute
# emulated; MCV_SWEEP_STEP=N checks every N-th row on slower machines).
set -eu
cd "$(dirname "$0")/.."

need=""
for p in g++-arm-linux-gnueabihf qemu-user-static libhwy-dev:armhf libgtest-dev:armhf libgmock-dev:armhf libc6:armhf; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  echo "installing:$need"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --add-architecture armhf
  apt-get update
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $need
fi

BUILD=${MCV_ARMHF_BUILD_DIR:-build/mcv-armhf}
cmake -S rigcal/support/cross -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/rigcal/support/cross/armhf-toolchain.cmake"
cmake --build "$BUILD" -j "${JOBS:-4}"
(cd "$BUILD" && ctest -L mcv --output-on-failure -j "${JOBS:-4}")
