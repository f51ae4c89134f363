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

# A short session of the IDE host with the 10.1 package: a project with its generator file is
# compiled (the class generator's messages appear in the message view), then the ".NET" menu is
# opened. The session's home keeps the package's settings away from the user's own.
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
printf 'program Demo;\n' >"$session/Demo.dproj"
printf 'AutoGenerate=true\nType=System.Text.StringBuilder\n' >"$session/Demo.dvp"
cat >"$session/session.script" <<EOF
open project $session/Demo.dproj
compile
messages
open-menu .NET
EOF
echo "== duvolen-ide: compiling a project with its generator file, then the .NET menu"
HOME="$session" "$root/build/bin/duvolen-ide" --release 10.1 --script "$session/session.script" \
  "$root/build/bin/dclDuvolen_10_1.so"
