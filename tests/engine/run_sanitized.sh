#!/bin/sh
# Builds and runs the engine, dsp, parameters, render-tool, widgets, editor, drum-machine editor
# and browser tests, and the content tests of hostile package archives, under AddressSanitizer
# and UndefinedBehaviorSanitizer in a build folder of their
# own (default: build-sanitize next to the sources). Every program runs even when an earlier one
# fails; the script fails when any did. The GUI tests open windows: DISPLAY must name a display.
# BRUMVELT_STEP=build only builds, BRUMVELT_STEP=run only runs what an earlier step built.
# JOBS sets the compile jobs and the number of test_engine shards run side by side.
# BRUMVELT_HOST_TOOLS_DIR names a build folder (the Release build) whose packer and skin builder
# make the content here, many times faster than sanitized ones; the run then checks that this
# build's own tools make the same bytes as those.
set -e
src="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$src/build-sanitize}"
[ $# -gt 0 ] && shift
step="${BRUMVELT_STEP:-all}"
jobs="${JOBS:-4}"
# A Debug build, so JUCE's and our assertions stay on. Unoptimised code compiles in half the
# time; only the dsp and engine libraries, where the engine tests spend their time rendering,
# are optimised. Line tables (-g1) are all the reports' stacks need.
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# The engine and dsp tests and the render tool's open no windows; the rest share the display.
# test_parameters holds the readers every file goes through (names, special files, text).
headless="test_dsp test_parameters test_tools"
windowed="test_widgets test_editor test_browser test_drum_editor"
programs="test_engine test_content $headless $windowed"
# Of the content tests, those that read hostile package archives (names, shared data, totals).
content_filter="ZipDirectoryCheck.*:HostilePackageArchive.*:PackageStreamVerifier.*"
host_tools="${BRUMVELT_HOST_TOOLS_DIR:-}"
tools=""
[ -n "$host_tools" ] && tools="brumvelt_packer brumvelt_skinbuilder"

if [ "$step" != run ]; then
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUMVELT_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" -DBRUMVELT_ENGINE_DEBUG_FLAGS="-O1" -DBRUMVELT_JUCE_DEBUG_FLAGS="-O1" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DBRUMVELT_TEST_EACH_CASE=OFF -DBRUMVELT_HOST_TOOLS_DIR="$host_tools"
    ninja -C "$out" -j"$jobs" $programs $tools
fi
[ "$step" = build ] && exit 0

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions='$src/tests/engine/asan.supp'" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export BRUMVELT_TEST=1

# Long renders that repeat paths the other engine tests already take (the block-size
# comparisons, the oscillators' ten-second runs) are left to the normal test run: under the
# sanitizers' unoptimised vector code they would take most of the time.
long_renders="VoiceOscillatorBank.PulsesFollowExactImpulsesOverLongRuns:VoiceSet.EveryBlockSplitRendersTheSameBits:ReferenceRender.EveryBlockSizeRendersTheSameBits:EffectBlockSize.*:CoreBlockSize.*"

# test_engine takes most of the time: its tests run in one shard per job, and the headless
# programs, beside the windowed ones (ctest runs them side by side too). The windowed programs
# run one after another, as they share the display's pointer and focus.
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
background=0
start() {   # start <name> <command...>: runs in the background, its output kept for later
    name="$1"
    shift
    "$@" >"$logs/$background.log" 2>&1 &
    eval "pid_$background=$! name_$background=\"\$name\""
    background=$((background + 1))
}
shard=0
while [ "$shard" -lt "$jobs" ]; do
    start "test_engine, shard $((shard + 1)) of $jobs" env GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$shard" \
        "$out/tests/test_engine" --gtest_filter="-$long_renders" "$@"
    shard=$((shard + 1))
done
for p in $headless; do
    start "$p" "$out/tests/$p" "$@"
done
if [ -n "$host_tools" ]; then
    start "the packer and the skin builder" sh "$src/tests/tools/check_tools_match.sh" "$out" "$host_tools"
fi

failed=""
for p in $windowed; do
    echo "== $p"
    "$out/tests/$p" "$@" || failed="$failed $p"
done
# After test_widgets, whose first run makes the test key these sign with (slow under the sanitizers).
echo "== test_content (hostile package archives)"
"$out/tests/test_content" --gtest_filter="$content_filter" "$@" || failed="$failed test_content"

i=0
while [ "$i" -lt "$background" ]; do
    eval "pid=\$pid_$i name=\$name_$i"
    echo "== $name"
    status=0
    wait "$pid" || status=$?
    cat "$logs/$i.log"
    [ "$status" -eq 0 ] || failed="$failed ($name)"
    i=$((i + 1))
done

if [ -n "$failed" ]; then
    echo "failed under the sanitizers:$failed" >&2
    exit 1
fi
