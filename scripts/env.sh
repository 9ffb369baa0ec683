# The common start of test.sh, demo.sh and every test.d/ script, sourced right after `set -eu`:
#   ROOT               the repository, absolute (found from the sourcing script's place)
#   JOBS               parallel build and test jobs (default: every core)
#   ASAN_BUILD_DIR     AddressSanitizer and UndefinedBehaviorSanitizer tree (test.sh)
#   TSAN_BUILD_DIR     ThreadSanitizer tree
#   RIGCAL_ARMHF_BUILD_DIR  32-bit ARM cross tree of the whole of librigcal
#   FUZZ_BUILD_DIR     clang tree of the libFuzzer targets
#   RELEASE_BUILD_DIR  release tree of the demonstration (demo.sh)
# Each may be set from outside; a relative build directory is taken from ROOT. All are
# exported, and the current directory becomes ROOT.
ROOT=$(
  cd "$(dirname "$0")"
  while [ ! -f scripts/env.sh ]; do
    [ "$PWD" != / ] || { echo "scripts/env.sh: no repository above $0" >&2; exit 1; }
    cd ..
  done
  pwd
)
JOBS=${JOBS:-$(nproc)}

build_dir() {  # build_dir <value or empty> <default under ROOT>
  case ${1:-$2} in
    /*) echo "${1:-$2}" ;;
    *) echo "$ROOT/${1:-$2}" ;;
  esac
}
ASAN_BUILD_DIR=$(build_dir "${ASAN_BUILD_DIR:-}" build/asan)
TSAN_BUILD_DIR=$(build_dir "${TSAN_BUILD_DIR:-}" build/tsan)
RIGCAL_ARMHF_BUILD_DIR=$(build_dir "${RIGCAL_ARMHF_BUILD_DIR:-}" build/rigcal-armhf)
FUZZ_BUILD_DIR=$(build_dir "${FUZZ_BUILD_DIR:-}" build/vdsrv-fuzz)
RELEASE_BUILD_DIR=$(build_dir "${RELEASE_BUILD_DIR:-}" build/release)
unset -f build_dir

export ROOT JOBS ASAN_BUILD_DIR TSAN_BUILD_DIR RIGCAL_ARMHF_BUILD_DIR
export FUZZ_BUILD_DIR RELEASE_BUILD_DIR
cd "$ROOT"
