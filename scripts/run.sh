#!/usr/bin/env bash
# Sets up the machine, builds Quorvallen Writer (the program only, not its tests) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
QW_BUILD_TARGET=quorvallen-writer "$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
exec "$root/build/release/src/app/quorvallen-writer" "$@"
