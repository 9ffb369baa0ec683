#!/bin/sh
# Installs what is needed, builds a release build and runs the demonstrations in demo.d/.
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

export BUILD_DIR
for part in demo.d/*.sh; do
  [ -e "$part" ] || continue
  echo
  echo "== $part"
  sh "$part"
done
