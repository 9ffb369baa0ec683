#!/bin/sh
# The HIDL stand-in: starts the service manager in a private root, registers a scripted
# ISoter service, lists the registrations with lshal, and prints the cross-process latency
# of two brain calls next to a raw AF_UNIX round trip.
set -eu
root=$(mktemp -d /tmp/hd.XXXXXX)
trap 'kill $sm $soter 2>/dev/null || true; rm -rf "$root"' EXIT
export VENDOR_ROOT="$root"
"$BUILD_DIR/platform/hidl/manager/hwservicemanager" &
sm=$!
while [ ! -S "$root/dev/hwbinder/manager" ]; do sleep 0.1; done
"$BUILD_DIR/tools/soter_test_server/soter_test_server" --generate 0 --export 0:0400ff &
soter=$!
for i in 1 2 3 4 5 6 7 8 9 10; do
  "$BUILD_DIR/platform/hidl/manager/lshal" 2>/dev/null | grep -q ISoter && break
  sleep 0.2
done
echo "Registered services:"
"$BUILD_DIR/platform/hidl/manager/lshal"
if [ -x "$BUILD_DIR/interfaces/hidl_latency_bench" ]; then
  echo "Two-way latency across processes:"
  unset VENDOR_ROOT
  "$BUILD_DIR/interfaces/hidl_latency_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E "Benchmark|Raw|HIDL"
fi
