#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brumvelt-ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

# Tests that open windows need a display; start a private one when there is none.
xvfb_pid=""
if [[ -z "${DISPLAY:-}" ]]; then
    display_num=97
    Xvfb ":${display_num}" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":${display_num}"
    for _ in $(seq 50); do
        [[ -e "/tmp/.X11-unix/X${display_num}" ]] && break
        sleep 0.1
    done
fi
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT

# The engine and widgets tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
JOBS="$(nproc)" sh tests/engine/run_sanitized.sh "$PWD/build-sanitize" --gtest_brief=1

# Instances built, automated, played and destroyed on host threads under ThreadSanitizer (VST3, LV2).
JOBS="$(nproc)" sh tests/host/run_tsan.sh "$PWD/build-tsan" --gtest_brief=1

cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
