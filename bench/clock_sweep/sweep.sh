#!/bin/bash
# The clock sweep: builds the step sequencer alone from two builds and plays both under the same
# scripted hosts, every pass compared with a sequencer started afresh where it began; prints per
# family of host motion the wrong passes and hits of each and every script where the second is
# worse than the first.
#
#   bench/clock_sweep/sweep.sh [-j N] [--quick] [--family A,B] [--out DIR] [FIRST [SECOND]]
#
# FIRST and SECOND: a commit or branch of this repository, or a folder holding a source tree (a
# worktree, with what is not committed in it). Defaults: 4509113 and this working tree.
# Each build is made once and kept by its commit (or its sources' hash) under
# $BRUMVELT_SWEEP_CACHE (default ~/.cache/brumvelt-clock-sweep); ccache is used where present.
#   -j N           threads per build run (default 2)
#   --quick        only the scripts at 44.1 and 48 kHz (a fifth of the time)
#   --family A,B   only these families (clock_sweep --list names every script)
#   --out DIR      where the results go (default: a new folder under /tmp)
#   --build-only   build both and stop
# A script of the table is replayed with its pass-by-pass hits by
#   <cache>/<build>/build/clock_sweep --only ID --detail
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(git -C "$here" rev-parse --show-toplevel)"
cache="${BRUMVELT_SWEEP_CACHE:-$HOME/.cache/brumvelt-clock-sweep}"
jobs=2
families=""
out=""
buildOnly=0
quick=0
specs=()

while [ $# -gt 0 ]; do
    case "$1" in
        -j) jobs="$2"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        --family) families="$2"; shift 2 ;;
        --quick) quick=1; shift ;;
        --out) out="$2"; shift 2 ;;
        --build-only) buildOnly=1; shift ;;
        -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
        *) specs+=("$1"); shift ;;
    esac
done
[ ${#specs[@]} -le 2 ] || { echo "at most two builds" >&2; exit 2; }
first="${specs[0]:-4509113}"
second="${specs[1]:-$repo}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brumvelt-ccache}"
mkdir -p "$cache"

# The sources a sequencer needs: its folder and, through its includes, the parameters' files.
sources_of() {
    local tree="$1"
    local list=() seen=" " queue=() f h
    for f in "$tree"/src/sequencer/*.cpp; do list+=("src/sequencer/$(basename "$f")"); done
    queue=("$tree"/src/sequencer/*.cpp "$tree"/src/sequencer/*.h)
    while [ ${#queue[@]} -gt 0 ]; do
        f="${queue[0]}"; queue=("${queue[@]:1}")
        for h in $(sed -n 's/^#include "\(parameters\/[A-Za-z0-9_]*\)\.h".*/\1/p' "$f"); do
            case "$seen" in *" $h "*) continue ;; esac
            seen="$seen$h "
            queue+=("$tree/src/$h.h")
            if [ -f "$tree/src/$h.cpp" ]; then
                list+=("src/$h.cpp")
                queue+=("$tree/src/$h.cpp")
            fi
        done
    done
    local IFS=";"
    echo "${list[*]}"
}

# Macros telling the driver what the tree's interface is.
defines_of() {
    local tree="$1" d=""
    if grep -q "setPosition (double beats, int blockSamples" "$tree/src/sequencer/StepSequencer.h"; then
        d="SWEEP_POSITION_WITH_BLOCK=1"
    fi
    echo "$d"
}

# Prints the folder of the build for a spec (a commit, a branch or a source folder), making it first.
build_of() {
    local spec="$1" key dir
    if [ -d "$spec" ] && [ -d "$spec/src/sequencer" ]; then
        key="tree-$(cd "$spec" && find src/sequencer src/parameters -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort | xargs cat | sha1sum | cut -c1-16)"
        dir="$cache/$key"
        if [ ! -d "$dir/tree/src" ]; then
            rm -rf "$dir.new"; mkdir -p "$dir.new/tree/src"
            cp -r "$spec/src/sequencer" "$spec/src/parameters" "$dir.new/tree/src/"
            rm -rf "$dir"; mv "$dir.new" "$dir"
        fi
    else
        key="$(git -C "$repo" rev-parse --verify "$spec^{commit}")" || { echo "no commit or source folder: $spec" >&2; exit 2; }
        dir="$cache/$key"
        if [ ! -d "$dir/tree/src" ]; then
            rm -rf "$dir.new"; mkdir -p "$dir.new/tree"
            git -C "$repo" archive "$key" src/sequencer src/parameters | tar -x -C "$dir.new/tree"
            rm -rf "$dir"; mv "$dir.new" "$dir"
        fi
    fi
    if [ ! -f "$dir/build/CMakeCache.txt" ]; then
        cmake -S "$here" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DSWEEP_TREE="$dir/tree" -DSWEEP_SOURCES="$(sources_of "$dir/tree")" \
            -DSWEEP_DEFINES="$(defines_of "$dir/tree")" >"$dir/configure.log" 2>&1 \
            || { cat "$dir/configure.log" >&2; exit 1; }
    fi
    # The driver is this checkout's: a rerun rebuilds only what changed.
    if ! cmake --build "$dir/build" -j "$(( jobs < 3 ? jobs : 3 ))" >"$dir/build.log" 2>&1; then
        tail -40 "$dir/build.log" >&2
        exit 1
    fi
    echo "$dir"
}

name_of() {
    if [ -d "$1" ]; then echo "$(basename "$(cd "$1" && pwd)")"; else echo "$1"; fi
}

a="$(build_of "$first")"
b="$(build_of "$second")"
echo "first:  $first ($a)"
echo "second: $second ($b)"
[ $buildOnly = 1 ] && exit 0

[ -n "$out" ] || out="$(mktemp -d /tmp/clock-sweep.XXXXXX)"
mkdir -p "$out"
args=(-j "$jobs")
[ -n "$families" ] && args+=(--family "$families")
[ $quick = 1 ] && args+=(--quick)

for which in a b; do
    dir="${!which}"
    start=$(date +%s)
    /usr/bin/time -f "%e s, %M KB" -o "$out/$which.time" "$dir/build/clock_sweep" "${args[@]}" >"$out/$which.tsv"
    echo "$(name_of "$([ $which = a ] && echo "$first" || echo "$second")"): $(cat "$out/$which.time") ($(( $(date +%s) - start )) s wall)"
done

"$b/build/clock_sweep" --compare "$out/a.tsv" "$out/b.tsv" --names "$(name_of "$first")" "$(name_of "$second")" | tee "$out/compare.txt"
echo
echo "results: $out (a.tsv, b.tsv, compare.txt); replay a script: <build>/build/clock_sweep --only ID --detail"
echo "  $first: $a/build/clock_sweep"
echo "  $second: $b/build/clock_sweep"
