#!/bin/sh
# Installs every Debian package the build, the tests and the demonstration need; with
# --armhf, the 32-bit ARM cross toolchain, the emulator and the armhf libraries of the cross
# suite (test.d/62-rigcal-armhf.sh) instead; with --with-armhf, both in one apt run (test.sh,
# which runs the cross suite too). Skips apt entirely when all of them are present.
set -eu

PACKAGES="
  build-essential g++ cmake ninja-build ccache pkg-config git clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libopencv-core-dev libopencv-imgproc-dev libopencv-calib3d-dev
  liblapack-dev libblas-dev liblapacke-dev
  libsqlite3-dev sqlite3
  libssl-dev openssl
  libupnp-dev libcurl4-openssl-dev libxml2-utils faketime
  libvncserver-dev
  clang libclang-rt-14-dev
  libhwy-dev libyuv-dev libopencv-imgcodecs-dev
  vmtouch valgrind
  python3 python3-matplotlib socat util-linux procps
"
ARMHF_PACKAGES="
  g++-arm-linux-gnueabihf qemu-user-static
  libhwy-dev:armhf libgtest-dev:armhf libgmock-dev:armhf libc6:armhf
  libopencv-core-dev:armhf libopencv-imgproc-dev:armhf liblapack-dev:armhf
  libopencv-calib3d406:armhf libgomp1:armhf
"

case "${1:-}" in
  "") ;;
  --armhf) PACKAGES=$ARMHF_PACKAGES ;;
  --with-armhf) PACKAGES="$PACKAGES $ARMHF_PACKAGES" ;;
  *)
    echo "usage: $0 [--armhf | --with-armhf]" >&2
    exit 2
    ;;
esac
case "${1:-}" in
  --armhf | --with-armhf)
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
      dpkg --add-architecture armhf
    fi
    ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update
# shellcheck disable=SC2086
apt-get install -y --no-install-recommends $missing
