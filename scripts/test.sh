#!/usr/bin/env bash
# Sets up the machine, builds everything with test automation, and runs every test suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build/test"
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_TEST_AUTOMATION=ON || exit 1

status=0
run_suite() {
  local name=$1; shift
  echo "=== $name ==="
  "$@" || { echo "=== $name FAILED ==="; status=1; }
}

run_suite "native (ctest)" ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
run_suite "page (vitest)" bash -c "cd '$root/web' && npx vitest run"
for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  run_suite "$(basename "$extra" .sh)" bash "$extra" "$build_dir"
done
exit $status
