#!/usr/bin/env bash
# The screenplay editor in headless Chromium: typeface, layout styles, typing, and the spelling
# check with its worker and WebAssembly under the program's security policy.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web" && node e2e/editor/checks.mjs
