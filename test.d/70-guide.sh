#!/bin/sh
# The user's guide as a test: runs every shell block of README.md and the component READMEs
# fenced as "sh runnable" against the AddressSanitizer build that test.sh made (the blocks take
# the build folder from B), then checks the client tools' usage and exit codes.
set -eu
. "$(dirname "$0")/../scripts/env.sh"

B=$ASAN_BUILD_DIR
export B
# A guide block that builds a client against a library of this tree builds it the same way.
export CXXFLAGS="${CXXFLAGS:-} -fsanitize=address,undefined"
export CFLAGS="${CFLAGS:-} -fsanitize=address,undefined"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

python3 test.d/guide/run_blocks.py --build "$B" --timeout 60
sh test.d/guide/client_tools.sh "$B"
