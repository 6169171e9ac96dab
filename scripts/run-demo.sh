#!/usr/bin/env bash
# The main job: sets the machine up, builds the VST3 plug-in and the demo host
# (Release, Ninja, ccache), installs Kelvaro.vst3 where Linux hosts look for
# VST3 plug-ins (~/.vst3) and plays the demo phrase through the installed copy.
# Usage: scripts/run-demo.sh [output.wav]   (default ./kelvaro-demo.wav)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${KELVARO_DEMO_BUILD_DIR:-$root/build-demo}"
jobs="${KELVARO_JOBS:-4}"
output="${1:-$PWD/kelvaro-demo.wav}"

"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache
cmake --build "$build" --parallel "$jobs" --target Kelvaro_VST3 kelvaro-demo

built="$build/plugin/Kelvaro_artefacts/Release/VST3/Kelvaro.vst3"
[ -d "$built" ] || { echo "run-demo: the build left no bundle at $built" >&2; exit 1; }

# Copy beside the old bundle first and swap, so that a host never finds half a bundle.
plugins="$HOME/.vst3"
installed="$plugins/Kelvaro.vst3"
mkdir -p "$plugins"
rm -rf "$installed.new"
cp -r "$built" "$installed.new"
rm -rf "$installed"
mv "$installed.new" "$installed"
echo "run-demo: installed $installed"

"$build/tools/demo-host/kelvaro-demo" "$installed" "$output"
