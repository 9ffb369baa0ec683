#!/bin/sh
# Fails when a deliverable carries a test hook, naming the file and the symbol; also when a
# listed file is missing or has no symbol table to look at.
#   scripts/check-test-hooks.sh <list>
# <list> names one file a line: CMake writes <build>/deliverables.txt with every shared
# library and every program not marked TESTING (vendor_library, vendor_program). The build
# already refuses a deliverable that links a library marked TESTING; this second check looks
# at what was built for the hooks' names: those of platform_core_testing (log and atrace line
# capture, the fake clock, private root trees, loopback ports), of platform_osal_testing (the
# stepped clock, waiting for a thread's sleep), of platform_sync_watch (fsync, rename and flock
# watched and held) and of mlcert_test_support (the certificate manager's peers and the thread
# pauses that plug into its pause points).
set -eu

list=${1:?usage: check-test-hooks.sh <build>/deliverables.txt}
hooks='UseFakeClock|UseRealClock|platform::clock::(Advance|IsFake)\(|LogCapture|TraceCapture|LineCapture|TempRoot'
hooks="$hooks|platform::(FreePort|ListenOnLoopback)\\("
hooks="$hooks|platform::Sync(Watch|Event)"
hooks="$hooks|osal::testing::|mlcert_test::"

[ -s "$list" ] || { echo "check-test-hooks: $list is missing or empty" >&2; exit 1; }
status=0
checked=0
while IFS= read -r file; do
  [ -n "$file" ] || continue
  if [ ! -f "$file" ]; then
    echo "check-test-hooks: $file: missing (not built?)" >&2
    status=1
    continue
  fi
  symbols=$(nm -C "$file" 2>/dev/null) || true
  if [ -z "$symbols" ]; then
    echo "check-test-hooks: $file: no symbol table to check" >&2
    status=1
    continue
  fi
  found=$(printf '%s\n' "$symbols" | grep -E "$hooks" | sed 's/^[0-9a-f ]* [A-Za-z] //' | sort -u |
    awk '{ print length($0) "\t" $0 }' | sort -n | cut -f2-) || true
  if [ -n "$found" ]; then
    # The shortest few name the hook; a capture alone brings dozens of template instances.
    printf '%s\n' "$found" | head -n 5 | sed "s|^|check-test-hooks: $file: |" >&2
    count=$(printf '%s\n' "$found" | wc -l)
    [ "$count" -le 5 ] || echo "check-test-hooks: $file: ... $((count - 5)) more hook symbols" >&2
    status=1
  fi
  checked=$((checked + 1))
done <"$list"
[ "$status" -eq 0 ] && echo "check-test-hooks: no test hook in $checked deliverables"
exit "$status"
