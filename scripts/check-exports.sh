#!/bin/sh
# Compares the names a shared library defines in its dynamic symbol table
# with the names its linker version script lists. Usage: check-exports.sh LIB MAP
set -eu
lib=$1
map=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Listed names: the "name;" lines of the global section.
sed -n '/global:/,/local:/p' "$map" | sed 's,/\*.*\*/,,' |
  grep -E '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' \t;' | sort -u > "$tmp/listed"
# Defined names; nm -D shows versioned names as name@@VERSION.
nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u > "$tmp/defined"

status=0
if ! diff -u "$tmp/listed" "$tmp/defined" > "$tmp/diff"; then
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
