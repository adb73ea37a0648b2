#!/usr/bin/env bash
# Builds the program, the page it embeds (again whenever the page's sources change) and, unless
# QW_BUILD_TARGET names one target, every test. Usage: build.sh BUILD_DIR [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1; shift
mkdir -p "$build_dir"
# The configure step's output goes to a file; on failure it is shown.
if ! cmake -S "$root" -B "$build_dir" -G Ninja "$@" >"$build_dir/configure.log" 2>&1; then
  cat "$build_dir/configure.log" >&2
  echo "build.sh: configuring failed (the output above is kept in $build_dir/configure.log)" >&2
  exit 1
fi
# A level set for cmake is kept: engineers sharing the machine build with fewer jobs.
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${QW_BUILD_TARGET:+--target "$QW_BUILD_TARGET"}
