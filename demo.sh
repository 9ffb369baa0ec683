#!/bin/sh
# Installs what is needed, builds a release build and runs the demonstrations in demo.d/.
# Each step gets the build directory as BUILD_DIR (absolute) and the repository as ROOT, and
# runs from ROOT.
set -eu
. "$(dirname "$0")/scripts/env.sh"

./scripts/install-deps.sh

cmake -S . -B "$RELEASE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$RELEASE_BUILD_DIR" -j "$JOBS"

BUILD_DIR=$RELEASE_BUILD_DIR
export BUILD_DIR
for part in demo.d/[0-9]*.sh; do
  echo
  echo "== $part"
  sh "$part"
done
