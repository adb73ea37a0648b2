#!/usr/bin/env bash
# Sets up the machine, builds everything with test automation, and runs every test suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build/test"
logs="$build_dir/test-logs"
"$root/scripts/setup.sh" --tests || exit 1
"$root/scripts/build.sh" "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_TEST_AUTOMATION=ON || exit 1
rm -rf "$logs" && mkdir -p "$logs"
export NO_COLOR=1 FORCE_COLOR=0

status=0
run_suite() {
  local name=$1; shift
  echo "=== $name ==="
  "$@" 2>&1 | tee "$logs/$name.log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "=== $name FAILED ==="
    status=1
  fi
}

run_suite native ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
run_suite page bash -c "cd '$root/web' && npx vitest run --reporter=default --reporter=json --outputFile.json='$logs/page.json'"
for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  run_suite "$(basename "$extra" .sh)" bash "$extra" "$build_dir"
done

# One closing line over every runner's own summary.
node "$root/scripts/sum-results.mjs" "$logs" || status=1
exit $status
