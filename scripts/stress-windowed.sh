#!/usr/bin/env bash
# Runs the windowed test programs of a build (default: the sanitizer build) N times in a row,
# pinned to two cpus that two busy loops keep loaded, on a private Xvfb; stops at the first
# failure. A window test must pass there every time.
#
#   scripts/stress-windowed.sh [-n runs] [-c cpu-list] [build folder]
set -euo pipefail

runs=10
cpus=0,1
while getopts "n:c:" opt; do
    case "$opt" in
        n) runs="$OPTARG" ;;
        c) cpus="$OPTARG" ;;
        *) sed -n '2,7p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
cd "$(dirname "$0")/.."
out="${1:-$PWD/build-sanitize}"
programs="test_drum_editor test_browser test_editor test_widgets"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions='$PWD/tests/engine/asan.supp'" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export BRUMVELT_TEST=1

pids=""
file="$(mktemp)"
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; rm -f "$file"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$file" >/dev/null 2>&1 &
pids="$!"
for _ in $(seq 100); do [[ -s "$file" ]] && break; sleep 0.1; done
export DISPLAY=":$(tr -dc 0-9 <"$file")"

# The load: one busy loop per pinned cpu, at the tests' own priority.
for _ in 1 2; do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    pids="$pids $!"
done

for run in $(seq "$runs"); do
    for p in $programs; do
        start=$(date +%s)
        if ! taskset -c "$cpus" "$out/tests/$p" --gtest_brief=1 >"/tmp/stress-$p.log" 2>&1; then
            echo "run $run: $p FAILED after $(( $(date +%s) - start )) s (log /tmp/stress-$p.log)"
            tail -n 40 "/tmp/stress-$p.log"
            exit 1
        fi
        echo "run $run: $p passed in $(( $(date +%s) - start )) s"
    done
done
echo "all $runs runs passed"
