#!/bin/sh
# The brain service end to end on a simulated handset: the service manager, the handset
# simulator playing a racing game (menu, heavy race, pause screen) in real time, and the
# service program, which learns the game's frames and locks CPU and DDR frequencies. Prints a
# line per second, changes a setting through dumpsys mid-run, and compares the run with three
# baselines in the same simulator: everything locked at maximum, the stock kernel's
# schedutil-like governors without any lock, and a per-frame oracle that knows the last frame's
# exact work. Writes the dump CSV and the chart (SVG and PNG) under $BUILD_DIR/brain-demo/, then
# measures the service's answer time per frame.
set -eu
. "$(dirname "$0")/common.sh"
out="$BUILD_DIR/brain-demo"
bin="$BUILD_DIR"
scenario="$ROOT/tools/brain_sim/scenarios/game.scenario"
report="$ROOT/tools/brain_sim/report/brain_report.py"
sim="$bin/tools/brain_sim/brain_sim"
client="$bin/tools/brain_client/brain_client"
package=com.example.racer
pid=4242
warmup=15
# The chart needs python3-matplotlib, which Debian installs for the system's interpreter.
py=/usr/bin/python3
[ -x "$py" ] || py=python3

rm -rf "$out"
mkdir -p "$out"
demo_root
mkdir -p "$VENDOR_ROOT/vendor/etc"
cp -r "$ROOT/brain/data/vendor/etc/ais" "$VENDOR_ROOT/vendor/etc/"

demo_start "$bin/platform/hidl/manager/hwservicemanager" 2>"$out/servicemanager.log"
demo_wait_socket "$VENDOR_ROOT/dev/hwbinder/manager"
demo_start "$sim" --scenario "$scenario" --speed 1 --warmup-s $warmup --log "$out/sim-service.log"
simulator=$!
demo_wait_line "$out/sim-service.log" '^ready'
demo_start "$bin/brain/service/vendor.velmora.hardware.brain@1.0-service" 2>"$out/service.log"
service=$!

echo "Simulated handset: 60 Hz, game scenario $(basename "$scenario") (60 s, real time)."
echo "dumpsys set_dumpfile true -> $("$client" dumpsys set_dumpfile true)"
echo "notifyAppResume $package $pid -> $("$client" resume $package $pid)"
demo_start "$py" "$report" live --sim-log "$out/sim-service.log" --dump "$VENDOR_ROOT/data/ais_dump.csv"
live=$!

# Mid-race, a user-fixed budget of 9 ms for eight seconds, then the calibrator's own again. The
# live report shows each command before the second it took effect in.
dumpsys() {
  "$py" "$report" mark "dumpsys $* -> $("$client" dumpsys "$@")"
}
sleep 30
dumpsys batch_update set_calibrator,at,9
sleep 8
dumpsys batch_update set_calibrator,at,reset
demo_join $simulator
demo_join $live
echo "notifyAppPause $package $pid -> $("$client" pause $package $pid)"
cp "$VENDOR_ROOT/data/ais_dump.csv" "$out/ais_dump.csv"
demo_stop $service

echo
echo "Baselines in the same simulator (same scenario and seed, no service):"
"$sim" --scenario "$scenario" --policy max --speed 0 --warmup-s $warmup --log "$out/sim-max.log"
"$sim" --scenario "$scenario" --policy schedutil --speed 0 --warmup-s $warmup --log "$out/sim-schedutil.log"
"$sim" --scenario "$scenario" --policy oracle --speed 0 --warmup-s $warmup --log "$out/sim-oracle.log"
"$py" "$report" final --service "$out/sim-service.log" --max "$out/sim-max.log" \
  --schedutil "$out/sim-schedutil.log" --oracle "$out/sim-oracle.log" \
  --dump "$out/ais_dump.csv" --chart "$out/brain-demo"
echo "dump: $out/ais_dump.csv"

bench="$bin/brain/service/brain_service_latency_bench"
if [ -x "$bench" ]; then
  echo
  echo "Answer time from a sample's hand-over to its last request (goal: p99 under 200 us):"
  unset VENDOR_ROOT
  "$bench" --benchmark_min_time=1 2>/dev/null | grep -E "^BM_"
fi
