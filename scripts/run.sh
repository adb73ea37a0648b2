#!/usr/bin/env bash
# Sets up the machine, builds Quorvallen Writer and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release
exec "$root/build/release/src/app/quorvallen-writer" "$@"
