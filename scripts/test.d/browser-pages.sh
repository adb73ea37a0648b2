#!/usr/bin/env bash
# The read view and the PDF export in headless Chromium: sheets in the screenplay typeface at
# their page positions, click to jump, highlight colours, opening at a line, and a PDF that
# pdfinfo and pdftotext read. Screenshots go under the test build folder when one is given.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
shots=()
[ $# -ge 1 ] && shots=("$1/browser-pages")
cd "$root/web" && node e2e/pages/checks.mjs "${shots[@]}"
