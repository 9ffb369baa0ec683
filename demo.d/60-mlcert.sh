#!/bin/sh
# libmlcert: application certificates through their life cycles against a local ACMS server
# and OCSP responders (our own, with the MirrorLink periods, and `openssl ocsp`), with the
# events the host receives. The host program loads libmlcert.so; time is stepped for it with
# faketime.
set -eu
HOST_PROGRAM="$BUILD_DIR/tools/mlcert_host/mlcert_host"
PEERS="$BUILD_DIR/tools/mlcert_peers/mlcert_peers"

ROOT=$(mktemp -d /tmp/mldemo.XXXXXX)
export VENDOR_ROOT="$ROOT"
PKI="$ROOT/pki"
mkdir -p "$PKI" "$ROOT/data/misc/mirrorlinkserver/cert_mgr/certs" \
  "$ROOT/data/misc/mirrorlinkserver/cert_mgr/xml"
PEERS_PID=
OCSP_PID=
# The library's own log goes to a file; the host prints its events.
host() { "$@" 2>>"$ROOT/library.log"; }
HOST="host $HOST_PROGRAM"
cleanup() {
  [ -n "$OCSP_PID" ] && kill "$OCSP_PID" 2>/dev/null || true
  [ -n "$PEERS_PID" ] && kill "$PEERS_PID" 2>/dev/null && wait "$PEERS_PID" 2>/dev/null || true
  rm -rf "$ROOT"
}
trap cleanup EXIT INT TERM

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$PEERS" "$PKI" "$PORT" &
PEERS_PID=$!
for _ in $(seq 100); do [ -e "$PKI/ready" ] && break; sleep 0.1; done

# `openssl ocsp` answers for the music application from INDEX, a few requests at most.
start_openssl_ocsp() {
  [ -n "$OCSP_PID" ] && kill "$OCSP_PID" 2>/dev/null && wait "$OCSP_PID" 2>/dev/null || true
  timeout 120 openssl ocsp -index "$PKI/$1" -port "$PORT" -CA "$PKI/ca.crt" \
    -rsigner "$PKI/ca.crt" -rkey "$PKI/ca.key" -nrequest 4 >/dev/null 2>&1 &
  OCSP_PID=$!
  hex=$(printf ':%04X' "$PORT")
  for _ in $(seq 100); do
    grep -q "$hex 00000000:0000 0A" /proc/net/tcp /proc/net/tcp6 2>/dev/null && break
    sleep 0.1
  done
}
start_openssl_ocsp index_good.txt

echo "-- The car connects; navigation (0xA1) and music (0xB2) are installed and certified"
$HOST connect install 0xA1 com.demo.navigation wait 2 install 0xB2 com.demo.music wait 4 \
  status 0xA1 0xB2 list

echo "-- The music certificate is revoked: the zero-query-period check finds it"
start_openssl_ocsp index_revoked.txt
$HOST zero wait 2 status 0xA1 0xB2 list
echo "-- A revoked application is never queried again"
kill "$OCSP_PID" 2>/dev/null && wait "$OCSP_PID" 2>/dev/null || true
OCSP_PID=
$HOST zero manual status 0xB2

echo "-- 28 days later, with the ACMS server out of reach: navigation is in grace"
printf '127.0.0.1:1' > "$ROOT/data/property/vendor.mls.acms.host"
host env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "+28d" "$HOST_PROGRAM" manual wait 2 \
  status 0xA1 list

echo "-- The revocation file now"
tr -d '\n' < "$ROOT/data/misc/mirrorlinkserver/cert_mgr/xml/revocation_attr.xml" |
  sed 's,<appInfo>,\n  <appInfo>,g; s,</appList>,\n</appList>,'
echo
echo "($(wc -l < "$ROOT/library.log") lines of library log)"
kill "$PEERS_PID" && wait "$PEERS_PID" || true
PEERS_PID=
