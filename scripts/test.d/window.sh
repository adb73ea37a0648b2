#!/usr/bin/env bash
# Whole-program checks: the real window under Xvfb, driven by WebKitWebDriver.
# Usage: window.sh BUILD_DIR (built with -DQW_TEST_AUTOMATION=ON)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "$1" && pwd)
export QW_BINARY="$build_dir/src/app/quorvallen-writer"
export QW_WINDOW_HELPER="$build_dir/qw-x11-window"
cc -O2 -o "$QW_WINDOW_HELPER" "$root/tests/e2e/x11_window.c" -lX11 -lXtst || exit 1
cd "$root"
# Each test starts the program itself with its own time limits; the whole run has one too. They only
# bound a hang: a busy machine may take several times as long as an idle one.
timeout -k 10 3600 xvfb-run -a -s "-screen 0 1600x1200x24" \
  node --test --test-concurrency=1 --test-timeout=600000 tests/e2e/
