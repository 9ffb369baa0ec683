#!/bin/sh
# libvdsrv: what the library exports, one session of an animated test picture served to a
# libvncclient viewer that saves the last frame it received as a PNG, and the benchmark
# against Debian's libvncserver (updates per second and bytes per frame, with the ratios).
set -eu
. "$(dirname "$0")/common.sh"
LIB="$BUILD_DIR/mirrorlink/vncserver/libvdsrv.so"
echo "libvdsrv exports $(nm -D --defined-only "$LIB" | wc -l) names, among them:"
nm -D --defined-only "$LIB" | awk '{print "  " $NF}' |
  grep -E '^  (vdsrv_open_session|vdsrv_close_session|mls_vnc_set_device_status|mls_vnc_server_get_event_mappings)$'

demo_tmpdir out
port=$(demo_free_port)
demo_start "$BUILD_DIR/tools/vnc_demo_server/vnc_demo_server" "$port" > "$out/server.log" 2>/dev/null
server=$!
"$BUILD_DIR/tools/vnc_viewer/vnc_viewer" 127.0.0.1 "$port" 30 "$out/frame.png" rle 2>/dev/null
demo_join "$server" || true
cat "$out/server.log"
mkdir -p "$BUILD_DIR/demo"
cp "$out/frame.png" "$BUILD_DIR/demo/vdsrv-frame.png"
echo "the viewer's last frame: $BUILD_DIR/demo/vdsrv-frame.png ($(stat -c %s "$BUILD_DIR/demo/vdsrv-frame.png") bytes)"

BENCH="$BUILD_DIR/mirrorlink/vncserver/vdsrv_bench"
[ -x "$BENCH" ] || { echo "benchmark not built (Google Benchmark or libvncserver missing)"; exit 0; }
# Bounded: a run that stalls must not hold up the other demonstrations.
timeout 300 "$BENCH" || echo "benchmark did not finish (status $?)"
