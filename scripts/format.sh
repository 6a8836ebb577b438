#!/usr/bin/env bash
# Formats C++ files with the project's .clang-format: the files named, or else every .h, .cpp, .cc
# and .inc under src/, tests/, bench/ and fuzz/. With --check it changes nothing and lists the files
# that differ (exit status 1 when there are any).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) | sort)
fi
if [ "$check" = 1 ]; then
  differ=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      differ=1
    fi
  done
  exit "$differ"
fi
clang-format --style=file -i "${files[@]}"
