#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Each phase ends with a
# line "== phase <name> <seconds>" (scripts/time-ci.sh collects them).
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$(date +%s)
phase() {
    local now
    now=$(date +%s)
    echo "== phase $1 $((now - phase_start))"
    phase_start=$now
}

bash scripts/install-deps.sh
phase packages
# One CTest test per test program: the GUI programs start and load their skins once.
bash scripts/build.sh -DBRUMVELT_TEST_EACH_CASE=OFF
phase release-build

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brumvelt-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# Windowed tests need a display. Each private Xvfb picks a free display number itself, so two
# runs on one machine do not meet.
xvfb_pids=""
tsan_pid=""
display_files=""
cleanup() {
    if [[ -n "$tsan_pid" ]]; then kill "$tsan_pid" 2>/dev/null || true; fi
    for pid in $xvfb_pids; do kill "$pid" 2>/dev/null || true; done
    for file in $display_files; do rm -f "$file"; done
}
trap cleanup EXIT
start_xvfb() {   # start_xvfb <variable>: starts a private Xvfb and puts its display in <variable>
    local file pid num
    file="$(mktemp)"
    display_files="$display_files $file"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
    pid=$!
    xvfb_pids="$xvfb_pids $pid"
    for _ in $(seq 100); do
        [[ -s "$file" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    num="$(tr -dc 0-9 <"$file")"
    if [[ -z "$num" ]]; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    for _ in $(seq 50); do
        [[ -e "/tmp/.X11-unix/X${num}" ]] && break
        sleep 0.1
    done
    printf -v "$1" ':%s' "$num"
}
if [[ -z "${DISPLAY:-}" ]]; then
    start_xvfb DISPLAY
    export DISPLAY
fi

jobs="$(nproc)"

# The engine, tools and GUI tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; the Release build's packer and skin builder make their content.
export BRUMVELT_HOST_TOOLS_DIR="$PWD/build"
BRUMVELT_STEP=build JOBS="$jobs" sh tests/engine/run_sanitized.sh "$PWD/build-sanitize"
phase sanitizer-build
BRUMVELT_STEP=run JOBS="$jobs" sh tests/engine/run_sanitized.sh "$PWD/build-sanitize" --gtest_brief=1
phase sanitizer-run

# Instances built, automated, played and destroyed on host threads under ThreadSanitizer (VST3,
# LV2).
BRUMVELT_STEP=build JOBS="$jobs" sh tests/host/run_tsan.sh "$PWD/build-tsan"
phase tsan-build

# The ThreadSanitizer run keeps about one core busy: it runs beside CTest, on a display of its
# own, as its windows would take the pointer and focus from the windowed tests.
start_xvfb tsan_display
tsan_log="$(mktemp)"
DISPLAY="$tsan_display" BRUMVELT_STEP=run JOBS="$jobs" sh tests/host/run_tsan.sh "$PWD/build-tsan" --gtest_brief=1 \
    >"$tsan_log" 2>&1 &
tsan_pid=$!

ctest_status=0
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 900) || ctest_status=$?
phase ctest

tsan_status=0
wait "$tsan_pid" || tsan_status=$?
tsan_pid=""
echo "== ThreadSanitizer run"
cat "$tsan_log"
rm -f "$tsan_log"
phase tsan-run-after-ctest
if [[ "$ctest_status" -ne 0 || "$tsan_status" -ne 0 ]]; then
    [[ "$ctest_status" -ne 0 ]] && echo "ctest failed" >&2
    [[ "$tsan_status" -ne 0 ]] && echo "the ThreadSanitizer run failed" >&2
    exit 1
fi
