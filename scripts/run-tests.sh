#!/usr/bin/env bash
# Sets the machine up, builds the plug-in with its tests and runs them all, then a short run of
# each fuzz target (scripts/run-fuzz.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/virtual-display.sh
. "$root/scripts/lib/virtual-display.sh"
build="${KELVARO_BUILD_DIR:-$root/build}"
jobs=$(nproc)

"$root/scripts/setup.sh" --tests

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARO_BUILD_TESTS=ON
cmake --build "$build" --parallel "$jobs"

# One virtual display for every test that opens windows; it goes when the tests end.
start_virtual_display

status=0
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1

# Both fuzz targets over their corpus for a fixed number of inputs, in a clang tree of their own.
"$root/scripts/run-fuzz.sh" || status=1
exit $status
