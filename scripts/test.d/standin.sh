#!/usr/bin/env bash
# The local stand-in of the online service: its own rules, which the other suites rely on.
# Usage: standin.sh [BUILD_DIR] (the build folder is not needed)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
timeout -k 10 900 node --test --test-reporter=tap tests/standin/
