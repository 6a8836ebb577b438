#!/usr/bin/env bash
# The web page as the running program serves it, loaded by chromium-headless-shell on loopback:
# writes the DOM and the screenshots (390x844 and 1280x800, day and night) as
# OUTDIR/web_program_*, and, given a file of the eight field texts the program's window published
# (one "value;unit" line per field), checks that the page shows exactly those.
# Runs in the caller's network namespace (the program's server must be reachable on 127.0.0.1).
# Usage: program_page_check.sh PORT OUTDIR [EXPECTED_TEXTS]
set -euo pipefail
port=$1 out=$2 expected=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/browser_page.sh" "$port" "$out" web_program
if [ -n "$expected" ]; then
  python3 "$here/check_page_dom.py" "$out/web_program_dom.html" "expect=$expected"
fi
echo "program page drawn"
