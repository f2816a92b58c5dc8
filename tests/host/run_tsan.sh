#!/bin/sh
# Builds the plug-in (VST3 and LV2) and the host test with ThreadSanitizer in a build folder of
# their own (default: build-tsan next to the sources) and runs the lifetime test: each format is
# created on the host's thread while the plug-in's message thread runs, restored, automated from
# two threads, played and destroyed, fifty times; beside it, the engine's restores on a host
# thread while the message thread loads scenes and acts on commands; then the browser's tests,
# whose imports and deletes run on a worker thread. Any race report fails the run.
# BRUMVELT_STEP=build only builds, BRUMVELT_STEP=run only runs what an earlier step built.
# BRUMVELT_HOST_TOOLS_DIR names a build folder (the Release build) whose packer and skin
# builder make the factory content and skins here: single-threaded, they give ThreadSanitizer
# nothing to check and run many times slower under it.
set -e
src="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$src/build-tsan}"
[ $# -gt 0 ] && shift
step="${BRUMVELT_STEP:-all}"
# Line tables (-g1) are all the race reports' stacks need.
flags="-fsanitize=thread -fno-omit-frame-pointer -g1"
if [ "$step" != run ]; then
    cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRUMVELT_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
        -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
        -DBRUMVELT_HOST_TOOLS_DIR="${BRUMVELT_HOST_TOOLS_DIR:-}" -DBRUMVELT_TEST_EACH_CASE=OFF
    ninja -C "$out" -j"${JOBS:-4}" test_host_lifetime test_frame_lifetime test_browser
fi
[ "$step" = build ] && exit 0

# ThreadSanitizer cannot map its shadow memory under some kernels' address randomisation.
run=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
    run="setarch $(uname -m) -R"
fi

export TSAN_OPTIONS="suppressions=$src/tests/host/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 report_signal_unsafe=0 ${TSAN_OPTIONS:-}"
export BRUMVELT_LIFETIME_ROUNDS="${BRUMVELT_LIFETIME_ROUNDS:-50}"
# The engine's lifetime and restore tests open no window: they run beside the other two.
log="$(mktemp)"
host_log="$(mktemp)"
trap 'rm -f "$log" "$host_log"' EXIT
$run "$out/tests/test_frame_lifetime" --gtest_filter='EngineLifetime*:EngineThreads.RestoresOnTheHostThread*:EngineThreads.NamesMade*' "$@" >"$log" 2>&1 &
frame_pid=$!
failed=""
# The host lifetime cases wait on their host, message and audio threads more than they compute:
# two shards side by side take about half the time of one run on two cores.
GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 $run "$out/tests/test_host_lifetime" --gtest_filter='Formats/HostLifetimeTest.*' "$@" \
    >"$host_log" 2>&1 &
host_pid=$!
GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=0 $run "$out/tests/test_host_lifetime" --gtest_filter='Formats/HostLifetimeTest.*' "$@" \
    || failed="$failed test_host (shard 1)"
status=0
wait "$host_pid" || status=$?
cat "$host_log"
[ "$status" -eq 0 ] || failed="$failed test_host (shard 2)"
# The browser's import, delete and rewrite work on its progress thread beside a live GUI.
BRUMVELT_TEST=1 $run "$out/tests/test_browser" "$@" || failed="$failed test_browser"
status=0
wait "$frame_pid" || status=$?
cat "$log"
[ "$status" -eq 0 ] || failed="$failed test_frame"
if [ -n "$failed" ]; then
    echo "failed under ThreadSanitizer:$failed" >&2
    exit 1
fi
