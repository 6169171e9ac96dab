#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer in a tree of its own and
# runs it; any report fails the test that made it.
#   scripts/run-sanitized-tests.sh             the whole suite (builds JUCE instrumented: long)
#   scripts/run-sanitized-tests.sh --kit-only  the model kit and its tests only (no JUCE)
#   scripts/run-sanitized-tests.sh --thread    the concurrent-state stress test under ThreadSanitizer
#                                              (build-sanitize-thread; KELVARO_STRESS_SECONDS runs it longer)
# Extra arguments go to ctest (e.g. -R kit).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/virtual-display.sh
. "$root/scripts/lib/virtual-display.sh"
kit_only=OFF
thread=OFF
case "${1:-}" in
    --kit-only) kit_only=ON; shift ;;
    --thread) thread=ON; shift ;;
esac
jobs="${KELVARO_JOBS:-$(nproc)}"

"$root/scripts/setup.sh" --tests

if [ $thread = ON ]; then
    build="${KELVARO_SANITIZE_BUILD_DIR:-$root/build-sanitize-thread}"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_BUILD_TESTS=ON \
          -DKELVARO_SANITIZE=thread
    # Only the program that holds the stress test: the rest of the suite is the ASan tree's job.
    cmake --build "$build" --parallel "$jobs" --target kelvaro_editor_tests

    # The first report ends the run, with both stacks of a lock-order inversion. There are no
    # suppressions: the editor tests and X11 under the editor run clean, so any report is ours or
    # JUCE's, and a finding.
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=4}"
    start_virtual_display
    cd "$build"
    ctest --output-on-failure --timeout 1800 -R '^ConcurrentState\.' "$@"
    exit
fi

build="${KELVARO_SANITIZE_BUILD_DIR:-$root/build-sanitize$([ $kit_only = ON ] && echo -kit || true)}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARO_BUILD_TESTS=ON \
      -DKELVARO_KIT_ONLY=$kit_only -DKELVARO_SANITIZE=address,undefined
cmake --build "$build" --parallel "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizer-leaks.supp}"

if [ $kit_only = OFF ]; then
    start_virtual_display
fi

# The DAW test is left out: it loads the instrumented bundle into Debian's uninstrumented Ardour, where
# the sanitizer runtime cannot come first. The VST3 SDK and JUCE host tests load it in instrumented hosts.
cd "$build"
ctest --output-on-failure --parallel "$jobs" --timeout 1800 -LE daw "$@"
