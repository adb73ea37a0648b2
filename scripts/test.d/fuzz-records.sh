#!/usr/bin/env bash
# Fuzzes the record reader for a bounded time (QW_FUZZ_SECONDS, default 60) with clang's libFuzzer.
# Usage: fuzz-records.sh [TEST_BUILD_DIR]; the fuzz build goes in a folder of its own beside it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ge 1 ]; then
  mkdir -p "$(dirname "$1")"
  build_dir="$(cd "$(dirname "$1")" && pwd)/fuzz-records"
else
  build_dir="$root/build/fuzz-records"
fi
seconds=${QW_FUZZ_SECONDS:-60}
tests="$root/src/records/tests"

mkdir -p "$build_dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DQW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; echo "fuzz-records: configure failed"; exit 1; }
cmake --build "$build_dir" --target qw_records_fuzz >/dev/null || { echo "fuzz-records: build failed"; exit 1; }

# New inputs go to a scratch corpus; the seeds in the tree are only read.
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
(cd "$build_dir" && ./src/records/tests/qw_records_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -dict="$tests/records_fuzz.dict" -artifact_prefix="$build_dir/" \
  "$corpus" "$tests/fuzz_seeds") >"$log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  grep -E -A40 'ERROR: |SUMMARY: |round trip broken' "$log" | head -80
  echo "fuzz-records: FAILED (exit $status); the input is saved under $build_dir/"
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$log" || tail -3 "$log"
echo "fuzz-records: no crash, hang or broken round trip in ${seconds}s"
