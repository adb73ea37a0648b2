#!/usr/bin/env bash
# Import and export in headless Chromium under the program's security policy: the converters and
# the PDF reader load on first use as pieces of their own, PDF, Word and Final Draft files import
# through the file input, and the exported PDF and Final Draft files open in pdftotext and xmllint.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/web" && node e2e/convert/checks.mjs
