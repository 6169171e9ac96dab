#!/usr/bin/env bash
# Sets the machine up, builds the plug-in with its tests and runs them all.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${KELVARO_BUILD_DIR:-$root/build}"
jobs=$(nproc)

"$root/scripts/setup.sh" --tests

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"

cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 900
