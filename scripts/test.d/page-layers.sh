#!/usr/bin/env bash
# The page's folders import only downward: no two of them reach each other through their imports.
# Usage: page-layers.sh [BUILD_DIR] (unused: the check reads the sources)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if node "$root/scripts/web-imports.mjs"; then
  echo "page-layers: 1 passed, 0 failed"
else
  echo "page-layers: 0 passed, 1 failed"
  exit 1
fi
