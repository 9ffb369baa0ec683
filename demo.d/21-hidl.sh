#!/bin/sh
# The HIDL stand-in: starts the service manager in a private root, registers a scripted
# ISoter service, lists the registrations with lshal, and prints the cross-process latency
# of two brain calls next to a raw AF_UNIX round trip.
set -eu
. "$(dirname "$0")/common.sh"
demo_root
demo_start "$BUILD_DIR/platform/hidl/manager/hwservicemanager"
demo_wait_socket "$VENDOR_ROOT/dev/hwbinder/manager"
demo_start "$BUILD_DIR/tools/soter_test_server/soter_test_server" --generate 0 --export 0:0400ff
lshal_lists_soter() { "$BUILD_DIR/platform/hidl/manager/lshal" 2>/dev/null | grep -q ISoter; }
demo_wait 10 "ISoter in lshal's list" lshal_lists_soter
echo "Registered services:"
"$BUILD_DIR/platform/hidl/manager/lshal"
if [ -x "$BUILD_DIR/interfaces/hidl_latency_bench" ]; then
  echo "Two-way latency across processes:"
  unset VENDOR_ROOT
  "$BUILD_DIR/interfaces/hidl_latency_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E "Benchmark|Raw|HIDL"
fi
