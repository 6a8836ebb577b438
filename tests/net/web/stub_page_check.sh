#!/usr/bin/env bash
# Draws the web page in chromium-headless-shell against a stand-in server that answers the
# page's commands with fixed texts (page_stub_server.py), in a network namespace of its own:
# checks what the page shows in its DOM and writes screenshots of three scenes (measuring,
# calibration and correction wizard driven from the browser) in both schemes.
# Usage: stub_page_check.sh HTMLDOCS OUTDIR
set -euo pipefail
if [ -z "${VX_IN_NETNS:-}" ]; then
  export VX_IN_NETNS=1
  if unshare -n true 2>/dev/null; then exec unshare -n bash "$0" "$@"; fi
  exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
docs=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
stub=""
cleanup() {
  if [ -n "$stub" ]; then kill "$stub" 2>/dev/null || true; wait "$stub" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
for scene in measure kal korr; do
  rm -f "$work/port"
  python3 "$here/page_stub_server.py" "$docs" "$work/port" "$scene" &
  stub=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  shots=two
  [ "$scene" = measure ] && shots=all
  bash "$here/browser_page.sh" "$(cat "$work/port")" "$out" "web_stub_$scene" "$shots"
  kill "$stub"; wait "$stub" 2>/dev/null || true; stub=""
  python3 "$here/check_page_dom.py" "$out/web_stub_${scene}_dom.html" "$scene"
done
# A server that goes away and comes back with a new session: the page carries on by itself.
rm -f "$work/port"
python3 "$here/page_stub_server.py" "$docs" "$work/port" restart &
stub=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
VX_BROWSER_BUDGET=20000 bash "$here/browser_page.sh" "$(cat "$work/port")" "$out" web_stub_restart dom
kill "$stub"; wait "$stub" 2>/dev/null || true; stub=""
python3 "$here/check_page_dom.py" "$out/web_stub_restart_dom.html" restart
echo "page drawn and checked"
