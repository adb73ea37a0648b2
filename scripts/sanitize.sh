#!/usr/bin/env bash
# Builds the native code and its tests under the sanitizers and runs ctest under each.
# Usage: sanitize.sh [address|thread|all] [BUILD_ROOT]   (default: all, build/)
#   address: AddressSanitizer with UndefinedBehaviorSanitizer, in BUILD_ROOT/asan
#   thread:  ThreadSanitizer, in BUILD_ROOT/tsan
# Any report fails the test that triggered it. The page is not built: a two-file stand-in page
# is embedded instead, which is all the native tests look at.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-all}
build_root=${2:-$root/build}
mkdir -p "$build_root" && build_root=$(cd "$build_root" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
supp="$root/scripts/sanitizers"

stub_page() {
  local dir=$1/stub-page
  mkdir -p "$dir/assets"
  printf '<!doctype html><title>stand-in</title><script type="module" src="/assets/index-stub.js"></script>\n' \
    >"$dir/index.html"
  printf 'document.title = "stand-in";\n' >"$dir/assets/index-stub.js"
  echo "$dir"
}

run_one() {
  local kind=$1 sanitizers=$2 dir="$build_root/$3"
  mkdir -p "$dir"
  local page; page=$(stub_page "$dir")
  echo "=== sanitize: $kind ($sanitizers) in $dir ==="
  if ! CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQW_TEST_AUTOMATION=ON -DQW_SANITIZE="$sanitizers" -DQW_WEB_DIST="$page" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; echo "sanitize: $kind: configuring failed"; return 1
  fi
  cmake --build "$dir" -j "$jobs" || { echo "sanitize: $kind: build failed"; return 1; }
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || { echo "sanitize: $kind: FAILED"; return 1; }
}

# halt_on_error makes the first report end the process with a failing status.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export ASAN_OPTIONS="halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

status=0
case $which in
  address) run_one address address,undefined asan || status=1 ;;
  thread) run_one thread thread tsan || status=1 ;;
  all)
    run_one address address,undefined asan || status=1
    run_one thread thread tsan || status=1 ;;
  *) echo "usage: sanitize.sh [address|thread|all] [BUILD_ROOT]" >&2; exit 2 ;;
esac
exit $status
