#!/usr/bin/env bash
# Builds everything twice and runs every test in both: plain with clang, and with the address and
# undefined-behaviour sanitizers with GCC, so that code that either compiler warns about stops here.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
source "$here/setup.sh"
jobs=$(nproc)

cmake -S "$root" -B "$root/build-clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$root/build-clang" -j "$jobs"
ctest --test-dir "$root/build-clang" -j "$jobs" --output-on-failure --timeout 300

cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DDUVOLEN_SANITIZE=ON \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 300
