# What the demonstration steps share, sourced by each right after `set -eu`:
#   demo_root [base]        a temporary root (under base, default /tmp) exported as VENDOR_ROOT
#   demo_tmpdir <var> [base]  a new temporary folder, its path in the variable <var>
#   demo_free_port          prints a free TCP port on 127.0.0.1
#   demo_start <cmd...>     runs a command in the background ($! is its pid)
#   demo_start_ready <cmd...>   the same for a program taking --ready-fd, until it is ready
#   demo_stop <pid>         ends one started command now
#   demo_join <pid>         waits until one started command ends, with its exit status
#   demo_wait_socket <path> [seconds]           waits until a socket exists
#   demo_wait_line <file> <pattern> [seconds]   waits until a line of the file matches
# Every started command still running is ended, and every temporary folder removed, when the
# step exits, however it exits. A wait that times out ends the step with an error.

DEMO_PIDS=''
DEMO_DIRS=''

demo_cleanup() {
  for pid in $DEMO_PIDS; do kill "$pid" 2>/dev/null || true; done
  for pid in $DEMO_PIDS; do wait "$pid" 2>/dev/null || true; done
  for dir in $DEMO_DIRS; do rm -rf "$dir"; done
}
trap demo_cleanup EXIT
trap 'exit 1' HUP INT TERM

demo_tmpdir() {
  _demo_dir=$(mktemp -d "${2:-/tmp}/demo.XXXXXX")
  DEMO_DIRS="$DEMO_DIRS $_demo_dir"
  eval "$1=\$_demo_dir"
}

demo_root() {
  demo_tmpdir VENDOR_ROOT "${1:-/tmp}"
  export VENDOR_ROOT
}

demo_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

demo_start() {
  "$@" &
  DEMO_PIDS="$DEMO_PIDS $!"
}

demo_start_ready() {
  demo_tmpdir _demo_ready
  mkfifo "$_demo_ready/fifo"
  # The fifo opens in the background: opening it to write waits for its reader.
  "$@" --ready-fd 3 3>"$_demo_ready/fifo" &
  DEMO_PIDS="$DEMO_PIDS $!"
  head -c 1 "$_demo_ready/fifo" >/dev/null
}

demo_forget() {
  DEMO_PIDS=$(echo "$DEMO_PIDS" | tr ' ' '\n' | grep -vx "$1" | tr '\n' ' ')
}

demo_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  demo_forget "$1"
}

demo_join() {
  _demo_status=0
  wait "$1" || _demo_status=$?
  demo_forget "$1"
  return $_demo_status
}

# demo_wait <seconds> <what> <command...>: polls the command every tenth of a second.
demo_wait() {
  _demo_tenths=$(($1 * 10))
  _demo_what=$2
  shift 2
  while ! "$@" >/dev/null 2>&1; do
    _demo_tenths=$((_demo_tenths - 1))
    [ "$_demo_tenths" -gt 0 ] || { echo "timed out waiting for $_demo_what" >&2; exit 1; }
    sleep 0.1
  done
}

demo_wait_socket() {
  demo_wait "${2:-10}" "the socket $1" test -S "$1"
}

demo_wait_line() {
  demo_wait "${3:-10}" "'$2' in $1" grep -q -- "$2" "$1"
}
