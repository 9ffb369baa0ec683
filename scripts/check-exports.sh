#!/bin/sh
# Compares the names a shared library defines in its dynamic symbol table
# with the names and name patterns its linker version script lists.
# Usage: check-exports.sh LIB MAP
set -eu
lib=$1
map=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Listed entries: the "name;" lines of the global section, and the patterns among them (shell
# globs holding *, ? or [...], as the linker reads them).
sed -n '/global:/,/local:/p' "$map" | sed 's,/\*.*\*/,,' |
  grep -E '^[[:space:]]*[][A-Za-z0-9_*?-]+;' | tr -d ' \t;' | sort -u > "$tmp/entries"
grep -v '[][*?]' "$tmp/entries" > "$tmp/listed" || true
grep '[][*?]' "$tmp/entries" > "$tmp/patterns" || true
# Defined names; nm -D shows versioned names as name@@VERSION.
nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u > "$tmp/defined"

# The defined names that a pattern covers count as listed.
: > "$tmp/covered"
if [ -s "$tmp/patterns" ]; then
  while IFS= read -r name; do
    while IFS= read -r pattern; do
      # shellcheck disable=SC2254
      case $name in $pattern)
        echo "$name" >> "$tmp/covered"
        break
        ;;
      esac
    done < "$tmp/patterns"
  done < "$tmp/defined"
fi
sort -u "$tmp/listed" "$tmp/covered" > "$tmp/expected"

status=0
if ! diff -u "$tmp/expected" "$tmp/defined" > "$tmp/diff"; then
  echo "exported names differ from $map (- listed only, + exported only):"
  grep -E '^[-+][^-+]' "$tmp/diff" || true
  status=1
fi
# C++ (mangled) names leak from templates and inline code: only those the map names may stand.
grep '^_Z' "$tmp/defined" | grep -vxF -f "$tmp/listed" > "$tmp/mangled" || true
if [ -s "$tmp/mangled" ]; then
  echo "mangled names exported that the map does not list:"
  cat "$tmp/mangled"
  status=1
fi
count=$(wc -l < "$tmp/defined")
echo "$count names exported"
[ "$status" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $status
