#!/bin/sh
# libpreload's main job: a launch is recorded, studied and replayed, so the
# next launch finds its pages already in the page cache.
set -eu
. "$(dirname "$0")/common.sh"
HOST="$BUILD_DIR/tools/pagewarm_host/pagewarm_host"
LIB="$BUILD_DIR/frameworks/native/cmds/VMPagewarm/libpreload.so"
PKG=com.demo.player
CODE=/data/app/com.demo.player-1

# The root must be on a disk file system: tmpfs pages are always resident.
for base in /var/tmp /tmp "$BUILD_DIR"; do
  if [ -d "$base" ] && [ "$(stat -f -c %T "$base")" != tmpfs ]; then break; fi
done
demo_root "$base"

python3 - "$VENDOR_ROOT" "$PKG" "$CODE" <<'PY'
# Lays out the app: a 24 MB apk, an 8 MB odex and 280 data files, about 200 MB.
import os, sys
root, pkg, code = sys.argv[1:4]
def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        block = os.urandom(1 << 20)
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))]); left -= len(block)
        f.flush(); os.fsync(f.fileno())
write(f"{root}{code}/base.apk", 24 << 20)
write(f"{root}{code}/oat/arm64/base.odex", 8 << 20)
for i in range(280):
    write(f"{root}/data/data/{pkg}/files/asset_{i:03d}.bin", 600 << 10)
os.makedirs(f"{root}/data/system", exist_ok=True)
PY

cat > "$VENDOR_ROOT/app.py" <<'PY'
# The "app": at launch it reads the start of its apk and odex and the first
# 384 KB of each data file, and prints how long that took.
import glob, os, sys, time
root, pkg, code = sys.argv[1:4]
files = [(f"{root}{code}/base.apk", 8 << 20), (f"{root}{code}/oat/arm64/base.odex", 4 << 20)]
files += [(p, 384 << 10) for p in sorted(glob.glob(f"{root}/data/data/{pkg}/files/*.bin"))]
start = time.perf_counter()
total = 0
for path, size in files:
    with open(path, "rb", buffering=0) as f:
        while size > 0:
            chunk = f.read(min(size, 1 << 16))
            if not chunk: break
            total += len(chunk); size -= len(chunk)
print(f"{(time.perf_counter() - start) * 1000:.1f} ms for {total >> 20} MB in {len(files)} files")
PY

app_files() { find "$VENDOR_ROOT/data/app" "$VENDOR_ROOT/data/data" -type f; }
cold() { app_files | python3 -c '
import os, sys
for p in sys.stdin.read().split():
    fd = os.open(p, os.O_RDONLY); os.fdatasync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)'; }
resident() { app_files | xargs fincore --bytes --noheadings --output PAGES | awk '{s+=$1} END {print s+0}'; }
launch() { python3 "$VENDOR_ROOT/app.py" "$VENDOR_ROOT" "$PKG" "$CODE"; }
sql() { sqlite3 "$VENDOR_ROOT/data/system/pagewarm-prefetcher.db" "$1"; }
send() { "$HOST" send "$1"; }
sql_gives() { [ "$(sql "$1" 2>/dev/null || true)" = "$2" ]; }
wait_for() { demo_wait 30 "$1" sql_gives "$1" "$2"; }  # wait_for SQL EXPECTED
wait_resident_stable() {
  last=-1; now=$(resident)
  while [ "$now" != "$last" ]; do sleep 0.3; last=$now; now=$(resident); done
}

"$HOST" setprop sys.boot_completed 1
demo_start "$HOST" serve "$LIB" 2>"$VENDOR_ROOT/host.log"
demo_wait_line "$VENDOR_ROOT/host.log" "socket create successfully"
NFILES=$(app_files | wc -l)

echo "app: $NFILES files, $(du -sm "$VENDOR_ROOT/data" | cut -f1) MB under $VENDOR_ROOT"
cold
printf "launch 1, cold cache:           "; launch
send "iop_start 4242 $PKG $CODE false"
wait_for "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name='$PKG';" "$NFILES"
echo "capture 1 recorded $NFILES files"

send "iop_start -1 com.demo.other /data/app/com.demo.other-1 false"
send "iop_start -1 $PKG $CODE false"
wait_for "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name='$PKG' AND cache_dropped=1;" "$NFILES"
echo "playback 1 dropped the cache of the new rows (resident pages now: $(resident))"

cold
printf "launch 2, cold cache:           "; launch
send "iop_start 4242 $PKG $CODE false"
wait_for "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name='$PKG' AND study_finish=1;" "$NFILES"
echo "capture 2 studied the launch: $(sql "SELECT SUM((file_iop_size + 4095) / 4096) FROM io_pkg_file_tbl WHERE pkg_name='$PKG';") pages recorded"

send "iop_start -1 com.demo.other /data/app/com.demo.other-1 false"
cold
echo "resident pages before playback: $(resident)"
send "iop_start -1 $PKG $CODE false"
wait_for "SELECT COUNT(*) FROM io_pkg_file_tbl WHERE pkg_name='$PKG' AND cache_dropped=0;" "$NFILES"
wait_resident_stable
echo "resident pages after playback:  $(resident)"
printf "launch 3, after playback:       "; launch
