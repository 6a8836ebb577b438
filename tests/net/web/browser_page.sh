#!/usr/bin/env bash
# Loads the web page of a server on loopback in chromium-headless-shell: writes its DOM after five
# seconds of virtual time to OUTDIR/PREFIX_dom.html and screenshots at 390x844 (a phone) and
# 1280x800 in the day and the night scheme to OUTDIR/PREFIX_{day,night}_{390x844,1280x800}.png.
# VX_BROWSER_BUDGET sets the virtual time in milliseconds (default 5000); with a fourth argument
# "dom" only the DOM is written. With a fourth argument "two" only the day scheme at 1280x800 and the night one at 390x844.
# Usage: browser_page.sh PORT OUTDIR PREFIX [two]
set -euo pipefail
port=$1 out=$2 prefix=$3 shots=${4:-all}
mkdir -p "$out"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Debian's chromium-headless-shell is a shell script that runs this binary as its child.
binary=/usr/lib/chromium/chromium-headless-shell
[ -x "$binary" ] || binary=chromium-headless-shell
browser() {
  # A profile of its own each time (no stored scheme, no cache); loopback only. timeout ends the
  # browser's process group when it takes too long; timeout and the browser are each killed when
  # their parent ends (this script killed by a failing test, timeout killed with it).
  rm -rf "$profile"/*
  setpriv --pdeathsig KILL timeout 90 setpriv --pdeathsig KILL "$binary" --no-sandbox --disable-gpu \
    --user-data-dir="$profile" --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --hide-scrollbars --virtual-time-budget="${VX_BROWSER_BUDGET:-5000}" "$@" 2>>"$out/${prefix}_browser.log"
}
browser --dump-dom "http://127.0.0.1:$port/" >"$out/${prefix}_dom.html"
[ "$shots" = dom ] && exit 0
for scheme in day night; do
  for size in 390x844 1280x800; do
    if [ "$shots" = two ] && { [ "$scheme-$size" = day-390x844 ] || [ "$scheme-$size" = night-1280x800 ]; }; then
      continue
    fi
    browser --window-size="${size/x/,}" --screenshot="$out/${prefix}_${scheme}_${size}.png" \
      "http://127.0.0.1:$port/?$scheme" >/dev/null
  done
done
