#!/bin/sh
# libmlcert: application certificates through their life cycles against a local ACMS server
# and OCSP responders (our own, with the MirrorLink periods, and `openssl ocsp`), with the
# events the host receives. The host program loads libmlcert.so; time is stepped for it with
# faketime.
set -eu
. "$(dirname "$0")/common.sh"
HOST_PROGRAM="$BUILD_DIR/tools/mlcert_host/mlcert_host"
PEERS="$BUILD_DIR/tools/mlcert_peers/mlcert_peers"

demo_root
PKI="$VENDOR_ROOT/pki"
mkdir -p "$PKI" "$VENDOR_ROOT/data/misc/mirrorlinkserver/cert_mgr/certs" \
  "$VENDOR_ROOT/data/misc/mirrorlinkserver/cert_mgr/xml"
# The library's own log goes to a file; the host prints its events.
host() { "$@" 2>>"$VENDOR_ROOT/library.log"; }
HOST="host $HOST_PROGRAM"

PORT=$(demo_free_port)
demo_start "$PEERS" "$PKI" "$PORT"
PEERS_PID=$!
demo_wait 10 "the peers' ready file" test -e "$PKI/ready"

# `openssl ocsp` answers for the music application from INDEX, a few requests at most.
OCSP_PID=
# A listening socket of the port, IPv4 or IPv6 (openssl listens on both through [::]).
listening() { grep -Eq "$(printf ':%04X' "$PORT") 0+:0000 0A" /proc/net/tcp /proc/net/tcp6; }
start_openssl_ocsp() {
  [ -z "$OCSP_PID" ] || demo_stop "$OCSP_PID"
  demo_start timeout 120 openssl ocsp -index "$PKI/$1" -port "$PORT" -CA "$PKI/ca.crt" \
    -rsigner "$PKI/ca.crt" -rkey "$PKI/ca.key" -nrequest 4 >/dev/null 2>&1
  OCSP_PID=$!
  demo_wait 10 "openssl ocsp on port $PORT" listening
}
start_openssl_ocsp index_good.txt

echo "-- The car connects; navigation (0xA1) and music (0xB2) are installed and certified"
$HOST connect install 0xA1 com.demo.navigation wait 2 install 0xB2 com.demo.music wait 4 \
  status 0xA1 0xB2 list

echo "-- The music certificate is revoked: the zero-query-period check finds it"
start_openssl_ocsp index_revoked.txt
$HOST zero wait 2 status 0xA1 0xB2 list
echo "-- A revoked application is never queried again"
demo_stop "$OCSP_PID"
OCSP_PID=
$HOST zero manual status 0xB2

echo "-- 28 days later, with the ACMS server out of reach: navigation is in grace"
printf '127.0.0.1:1' > "$VENDOR_ROOT/data/property/vendor.mls.acms.host"
host env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "+28d" "$HOST_PROGRAM" manual wait 2 \
  status 0xA1 list

echo "-- The revocation file now"
tr -d '\n' < "$VENDOR_ROOT/data/misc/mirrorlinkserver/cert_mgr/xml/revocation_attr.xml" |
  sed 's,<appInfo>,\n  <appInfo>,g; s,</appList>,\n</appList>,'
echo
echo "($(wc -l < "$VENDOR_ROOT/library.log") lines of library log)"
demo_stop "$PEERS_PID"
