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
bash scripts/build.sh
phase release-build

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brumvelt-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# Tests that open windows need a display; start a private one when there is none. Xvfb
# picks a free display number itself, so two runs on one machine do not meet.
xvfb_pid=""
tsan_build_pid=""
cleanup() {
    if [[ -n "$tsan_build_pid" ]]; then kill -- -"$tsan_build_pid" 2>/dev/null || kill "$tsan_build_pid" 2>/dev/null || true; fi
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    if [[ -n "${display_file:-}" ]]; then rm -f "$display_file"; fi
}
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
    display_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s "$display_file" ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    display_num="$(tr -dc 0-9 <"$display_file")"
    if [[ -z "$display_num" ]]; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":${display_num}"
    for _ in $(seq 50); do
        [[ -e "/tmp/.X11-unix/X${display_num}" ]] && break
        sleep 0.1
    done
fi

jobs="$(nproc)"

# The engine and widgets tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
BRUMVELT_STEP=build JOBS="$jobs" sh tests/engine/run_sanitized.sh "$PWD/build-sanitize"
phase sanitizer-build

# Instances built, automated, played and destroyed on host threads under ThreadSanitizer (VST3,
# LV2). Its build starts now at a low priority: the sanitizer run's windowed programs go one at a
# time, and once the engine's shards are done the build takes the cores they leave idle.
tsan_build_log="$(mktemp)"
set -m
BRUMVELT_STEP=build JOBS="$jobs" BRUMVELT_HOST_TOOLS_DIR="$PWD/build" \
    nice -n 15 sh tests/host/run_tsan.sh "$PWD/build-tsan" >"$tsan_build_log" 2>&1 &
tsan_build_pid=$!
set +m

BRUMVELT_STEP=run JOBS="$jobs" sh tests/engine/run_sanitized.sh "$PWD/build-sanitize" --gtest_brief=1
phase sanitizer-run

tsan_status=0
wait "$tsan_build_pid" || tsan_status=$?
tsan_build_pid=""
cat "$tsan_build_log"
rm -f "$tsan_build_log"
if [[ "$tsan_status" -ne 0 ]]; then
    echo "the ThreadSanitizer build failed" >&2
    exit 1
fi
phase tsan-build
BRUMVELT_STEP=run JOBS="$jobs" sh tests/host/run_tsan.sh "$PWD/build-tsan" --gtest_brief=1
phase tsan-run

(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600)
phase ctest
