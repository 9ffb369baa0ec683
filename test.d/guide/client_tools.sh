#!/bin/sh
# The client tools' contract: --help prints the usage on standard output and exits 0; wrong
# arguments print the reason and the usage on standard error and exit 2; a call that cannot be
# made (here: no service manager, no socket) prints one line "<tool>: <reason>" and exits 1.
#
#   client_tools.sh BUILD_DIR
set -eu
B=$1
root=$(mktemp -d /tmp/ct.XXXXXX)
manager_pid=
trap '[ -z "$manager_pid" ] || kill "$manager_pid"; rm -rf "$root"' EXIT
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# check <tool> <expected exit> <expected stream: help|usage|reason> <arguments...>
check() {
  tool=$1 want=$2 kind=$3
  shift 3
  name=$(basename "$tool")
  status=0
  VENDOR_ROOT="$root" "$B/$tool" "$@" >"$root/out" 2>"$root/err" || status=$?
  what="$name $*"
  [ "$status" = "$want" ] || { fail "$what: exit $status, wanted $want"; cat "$root/err"; return; }
  case $kind in
    help)
      grep -q '^usage: ' "$root/out" || fail "$what: no usage on standard output"
      ;;
    usage)
      [ -s "$root/out" ] && fail "$what: wrote to standard output"
      head -n 1 "$root/err" | grep -q "^$name: ." || fail "$what: no reason line first"
      grep -q '^usage: ' "$root/err" || fail "$what: no usage on standard error"
      ;;
    reason)
      tail -n 1 "$root/err" | grep -q "^$name: ." || fail "$what: no one-line reason last"
      grep -q '^usage: ' "$root/err" && fail "$what: printed the usage for a failed call"
      ;;
  esac
  echo "ok   $what -> $status"
}

brain_client=tools/brain_client/brain_client
engineer_cli=tools/engineer_cli/engineer_cli
pagewarm_host=tools/pagewarm_host/pagewarm_host
lshal=platform/hidl/manager/lshal
manager=platform/hidl/manager/hwservicemanager
soter=tools/soter_test_server/soter_test_server
sim=tools/brain_sim/brain_sim
mlcert_host=tools/mlcert_host/mlcert_host
mlcert_peers=tools/mlcert_peers/mlcert_peers

check $brain_client 0 help --help
check $brain_client 2 usage
check $brain_client 2 usage resume com.example.app
check $brain_client 2 usage resume com.example.app 12x
check $brain_client 2 usage dumpsys
check $brain_client 2 usage restart com.example.app 1
check $brain_client 1 reason dumpsys set_debug false

check $engineer_cli 0 help --help
check $engineer_cli 2 usage
check $engineer_cli 2 usage frobnicate
check $engineer_cli 2 usage read
check $engineer_cli 2 usage read 12abc
check $engineer_cli 2 usage save 1000036 abc
check $engineer_cli 2 usage wp-get extra
check $engineer_cli 1 reason wp-get

check $pagewarm_host 0 help --help
check $pagewarm_host 2 usage
check $pagewarm_host 2 usage send
check $pagewarm_host 2 usage start now
check $pagewarm_host 1 reason send "iop_record com.example.app"

check $lshal 0 help --help
check $lshal 2 usage --all
check $lshal 1 reason

check $manager 0 help --help
check $manager 2 usage --verbose

check $sim 0 help --help
check $sim 2 usage --speed
check $sim 2 usage --loop
check $sim 1 reason --scenario /nonexistent.scenario

check $mlcert_host 0 help --help
check $mlcert_host 2 usage
check $mlcert_host 2 usage connect install 0xA1
check $mlcert_host 2 usage connect frobnicate
check $mlcert_host 2 usage status
check $mlcert_peers 0 help --help
check $mlcert_peers 2 usage /tmp

check $soter 0 help --help
check $soter 2 usage --generate
check $soter 2 usage --frobnicate 1

# With a service manager but without the services: a lookup that gives up at once.
mkdir -p "$root/data/property"
printf 0 > "$root/data/property/hidl.getservice.wait_ms"
VENDOR_ROOT="$root" "$B/$manager" 2>/dev/null &
manager_pid=$!
n=0
until [ -S "$root/dev/hwbinder/manager" ]; do
  n=$((n + 1)); [ $n -lt 100 ] || { echo "FAIL the service manager did not start"; exit 1; }
  sleep 0.1
done
check $brain_client 1 reason pause com.example.app 1
check $engineer_cli 1 reason result-get
check $lshal 0 none

[ "$failures" = 0 ] || { echo "$failures client tool checks failed"; exit 1; }
