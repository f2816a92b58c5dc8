#!/bin/sh
# Builds and runs the engine, dsp, render-tool, widgets, editor, drum-machine editor and
# browser tests under AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their
# own (default: build-sanitize next to the sources). Every program runs even when an earlier one
# fails; the script fails when any did. The GUI tests open windows: DISPLAY must name a display.
set -e
src="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$src/build-sanitize}"
[ $# -gt 0 ] && shift
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUMVELT_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"

programs="test_engine test_dsp test_tools test_widgets test_editor test_browser test_drum_editor"

ninja -C "$out" -j"${JOBS:-4}" $programs
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export BRUMVELT_TEST=1

# Long renders that repeat paths the other engine tests already take (the block-size
# comparisons, the oscillators' ten-second runs) are left to the normal test run: under the
# sanitizers' unoptimised vector code they would take most of the time.
long_renders="VoiceOscillatorBank.PulsesFollowExactImpulsesOverLongRuns:VoiceSet.EveryBlockSplitRendersTheSameBits:ReferenceRender.EveryBlockSizeRendersTheSameBits:EffectBlockSize.*:CoreBlockSize.*"

failed=""
for p in $programs; do
    echo "== $p"
    if [ "$p" = test_engine ]; then
        "$out/tests/$p" --gtest_filter="-$long_renders" "$@" || failed="$failed $p"
    else
        "$out/tests/$p" "$@" || failed="$failed $p"
    fi
done

if [ -n "$failed" ]; then
    echo "failed under the sanitizers:$failed" >&2
    exit 1
fi
