#!/usr/bin/env bash
# The main job: builds everything and runs the example programs against real .NET.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
source "$here/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)"
shopt -s nullglob
examples=("$root"/build/bin/duvolen-example-*)
if [ ${#examples[@]} -eq 0 ]; then
  echo "run: built everything; no example program exists yet."
fi
for e in "${examples[@]}"; do
  echo "== $(basename "$e")"
  "$e"
done
