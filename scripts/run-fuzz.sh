#!/usr/bin/env bash
# Builds the three libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in a tree of
# their own and runs them from the checked-in corpus in tests/fuzz/corpus/:
#   kit_loader_fuzz       a model file through the kit's loader, a reset and 300 samples of processing
#                         (also seeded with the reference fixtures and one of the plug-in's own models)
#   processor_state_fuzz  a state chunk through EqAudioProcessor::setStateInformation, then the round
#                         trip: a refused chunk changes nothing, an accepted one saves into a chunk that
#                         restores and saves again byte for byte (dictionary: processor_state_fuzz.dict)
#   component_state_fuzz  a whole component state through IComponent::setState of the built bundle
#                         (JUCE's VST3 wrapper and the processor together), then the same round trip
#                         between two instances (dictionary: component_state_fuzz.dict)
#
#   scripts/run-fuzz.sh                  a short run of a fixed number of inputs each (scripts/run-tests.sh):
#                                        3,000 model files, 30,000 state chunks, 30,000 component states
#   scripts/run-fuzz.sh --long [SECONDS] each target for SECONDS (default 1800); new inputs are kept in
#                                        build-fuzz/found/<target>/, crashes in build-fuzz/crashes/
#   scripts/run-fuzz.sh --seeds          rewrites the chunks the plug-in writes (default, moved,
#                                        restored) in tests/fuzz/corpus/processor_state/
# KELVARO_FUZZ_TARGETS limits the run to some targets (e.g. KELVARO_FUZZ_TARGETS=kit_loader_fuzz).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="${KELVARO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${KELVARO_JOBS:-$(nproc)}"
mode="${1:-short}"
seconds="${2:-1800}"
targets="${KELVARO_FUZZ_TARGETS:-kit_loader_fuzz processor_state_fuzz component_state_fuzz}"

cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)

# RelWithDebInfo: optimised like the product but without its link-time optimisation, with line numbers
# in the reports.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DKELVARO_FUZZ=ON -DKELVARO_SANITIZE=address,undefined >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" --parallel "$jobs" --target $targets

corpus="$root/tests/fuzz/corpus"
fixtures="${KELVARO_FIXTURES_DIR:-$root/../shared/fixtures}/nam"

if [ "$mode" = "--seeds" ]; then
    KELVARO_FUZZ_WRITE_SEEDS="$corpus/processor_state" "$build/tests/fuzz/processor_state_fuzz"
    ls -l "$corpus/processor_state"
    exit 0
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

seeds_for() {
    case "$1" in
        kit_loader_fuzz)
            echo "$corpus/kit_loader"
            for d in "$fixtures/models" "$fixtures/variants"; do
                [ -d "$d" ] && echo "$d"
            done
            # one of the plug-in's own models, in a folder of its own (the others are alike)
            mkdir -p "$build/seeds/resources"
            cp "$root/resources/BOOST-GAIN5.0.wav.nam" "$build/seeds/resources/"
            echo "$build/seeds/resources"
            ;;
        processor_state_fuzz)
            echo "$corpus/processor_state"
            ;;
        component_state_fuzz)
            echo "$corpus/component_state"
            echo "$corpus/processor_state"
            ;;
    esac
}

# The state target is cheap per input and its oracle is a round trip, so its short run is longer.
short_runs_for() {
    case "$1" in
        processor_state_fuzz) echo 30000 ;;
        component_state_fuzz) echo 30000 ;;
        *) echo 3000 ;;
    esac
}

status=0
for target in $targets; do
    found="$build/found/$target"
    crashes="$build/crashes/$target"
    mkdir -p "$found" "$crashes"
    if [ "$mode" = "--long" ]; then
        limits=(-max_total_time="$seconds")
    else
        # a fixed count with a fixed seed: the same inputs every run, so a failure is a regression
        rm -rf "${found:?}"/*
        limits=(-runs="$(short_runs_for "$target")" -seed=1)
    fi
    dictionary=()
    if [ -f "$root/tests/fuzz/$target.dict" ]; then
        dictionary=(-dict="$root/tests/fuzz/$target.dict")
    fi
    echo "== $target (${limits[*]})"
    # the first folder receives new inputs; the checked-in corpus is only read
    # shellcheck disable=SC2046
    if ! "$build/tests/fuzz/$target" "${limits[@]}" "${dictionary[@]}" -timeout=60 -rss_limit_mb=3072 -max_len=1048576 \
            -artifact_prefix="$crashes/" -print_final_stats=1 "$found" $(seeds_for "$target"); then
        echo "run-fuzz: $target found a fault; the input is in $crashes/" >&2
        status=1
    fi
done
exit $status
