#!/usr/bin/env bash
# Loads a built Kelvaro.vst3 into Debian's Ardour 7, headless: the VST3 scanner
# caches the bundle (Ardour only instantiates plug-ins from that cache, keyed by
# the bundle's absolute path), then ardour7-lua runs kelvaro-session.lua.
# Usage: run-ardour-session.sh path/to/Kelvaro.vst3
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bundle=$(realpath "${1:?usage: $0 path/to/Kelvaro.vst3}")
ardour_libs=/usr/lib/ardour7
scanner="$ardour_libs/ardour-vst3-scanner"

[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
command -v ardour7-lua >/dev/null && [ -x "$scanner" ] || {
    echo "Ardour 7 is not installed (scripts/setup.sh --tests installs it)" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private home, so the scan cache and Ardour's settings start empty and
# nothing of the user's own Ardour set-up leaks in.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# Headless: nothing here opens a window.
unset DISPLAY

echo "== scanning $bundle"
LD_LIBRARY_PATH="$ardour_libs" timeout 120 "$scanner" -f "$bundle"

echo "== running the session script"
log="$work/session.log"
status=0
VST3_PATH=$(dirname "$bundle") KELVARO_SESSION_DIR="$work/session" \
    timeout --kill-after=10 300 ardour7-lua "$here/kelvaro-session.lua" >"$log" 2>&1 || status=$?
cat "$log"

expect() {
    grep -q -- "$1" "$log" || { echo "missing from Ardour's output: $1" >&2; exit 1; }
}

expect "kelvaro-ardour: listed Kelvaro by Orvalen"
expect "kelvaro-ardour: inserted Kelvaro"
for parameter in Boost "Input Level" "Output Level" Engage; do
    expect "kelvaro-ardour: parameter [0-9]* $parameter"
done
expect "kelvaro-ardour: set Boost"
expect "kelvaro-ardour: track output peak"
expect "kelvaro-ardour: disengaged track output peak"
expect "kelvaro-ardour: PASS"
if grep -q "kelvaro-ardour: FAIL" "$log"; then exit 1; fi
[ "$status" -eq 0 ] || { echo "ardour7-lua ended with status $status" >&2; exit 1; }
echo "Ardour ran Kelvaro"
