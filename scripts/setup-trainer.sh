#!/usr/bin/env bash
# Installs what the model trainer (tools/trainer/) needs on a Debian 12 machine:
# PyTorch, NumPy and SciPy from Debian, guitarix's LV2 plug-ins (the circuit the
# models are trained on) and lilv-utils (lv2apply, lv2ls) to render through them.
# Separate from scripts/setup.sh on purpose: the plug-in's build does not need any of it.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
    python3 python3-numpy python3-scipy python3-torch
    guitarix-lv2 lilv-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup-trainer: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The trainer finds the circuit by its LV2 URI; make sure it is there.
if ! lv2ls | grep -q 'gx_scream_#_scream_'; then
    echo "setup-trainer: GxScreamingBird (gx_scream) not found by lv2ls" >&2
    exit 1
fi
echo "setup-trainer: ready"
