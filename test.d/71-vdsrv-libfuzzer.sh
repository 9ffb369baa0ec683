#!/bin/sh
# Client bytes into whole VNC sessions under libFuzzer (Debian's clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), from seeds of the messages that once went wrong: a
# framebuffer update request, bits per pixel 255, an extension payload length of 65535 and
# a cut-text length of 0xFFFFFFFF. A bounded number of inputs, well under a minute.
set -eu
. "$(dirname "$0")/../scripts/env.sh"

RUNS=${VDSRV_FUZZ_RUNS:-1500}
# The clang tree holds the VNC server and the platform libraries it links, nothing else.
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DBUILD_BENCHMARKS=OFF -DVDSRV_LIBFUZZER=ON \
  -DVENDOR_ONLY="platform/core;platform/osal;platform/msg_wrapper;platform/rle;mirrorlink/vncserver"
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target vdsrv_fuzzer

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Each seed: an even first byte (a valid handshake is sent first), the ClientInit byte, then
# client messages.
printf '\000\001\003\000\000\000\000\000\003\040\001\340' > "$corpus/update-request"
printf '\000\001\000\000\000\000\377\030\000\001\000\377\000\377\000\377\020\010\000\000\000\000\003\000\000\000\000\000\003\040\001\340' > "$corpus/bpp-255"
{ printf '\000\001\200\024\377\377\003'; head -c 2000 /dev/zero; } > "$corpus/extension-65535"
printf '\000\001\006\000\000\000\377\377\377\377abc' > "$corpus/cut-text-4g"
printf '\001RFB 004.001\n' > "$corpus/bad-version"

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$FUZZ_BUILD_DIR/mirrorlink/vncserver/vdsrv_fuzzer" -runs="$RUNS" -max_len=4096 -timeout=20 \
  -rss_limit_mb=2048 -max_total_time=50 -seed=17 "$corpus"
