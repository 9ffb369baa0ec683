#!/bin/sh
# Fails when a C or C++ file that git tracks is not formatted with the repository's
# .clang-format, and names the files. clang-format 14 (Debian 12's) decides: other versions
# format some constructs differently. CLANG_FORMAT names another binary of that version.
set -eu
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
if ! "$CLANG_FORMAT" --version | grep -q ' version 14\.'; then
  echo "check-format: $("$CLANG_FORMAT" --version) is not clang-format 14" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx' '*.inc' |
  xargs -0 -r -n 64 -P "${JOBS:-$(nproc)}" "$CLANG_FORMAT" --dry-run --Werror 2>"$log" || true
bad=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$log" | sort -u)
if [ -n "$bad" ]; then
  echo "Not formatted (run clang-format -i on them):" >&2
  echo "$bad" | sed 's/^/  /' >&2
  exit 1
fi
if [ -s "$log" ]; then
  # clang-format failed for another reason (an unreadable file, a broken .clang-format).
  cat "$log" >&2
  exit 1
fi
echo "check-format: every C and C++ file is formatted"
