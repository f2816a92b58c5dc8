#!/usr/bin/env bash
# Times the CI run (.ci/run) as a new contributor meets it: a fresh clone of the committed
# HEAD in a scratch folder, an empty compiler cache, no display, CI=true, the whole run pinned
# to N cores. Prints each phase's time and the total; the run's output goes to <scratch>/ci.log.
#
#   scripts/time-ci.sh [-n cores] [-c cpu-list] [scratch folder]
#
# -n N     cores to pin the run to (default 2: cpus 0 to N-1)
# -c LIST  the cpus themselves, as taskset -c takes them (overrides -n)
# The scratch folder (default: a new one under /tmp) must not exist yet or be empty; it is
# left in place for a look at the log and the build folders.
set -euo pipefail

cores=2
cpus=""
while getopts "n:c:" opt; do
    case "$opt" in
        n) cores="$OPTARG" ;;
        c) cpus="$OPTARG" ;;
        *) sed -n '2,12p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[[ -n "$cpus" ]] || cpus="0-$((cores - 1))"

repo="$(cd "$(dirname "$0")/.." && pwd)"
commit="$(git -C "$repo" rev-parse HEAD)"
scratch="${1:-$(mktemp -d /tmp/brumvelt-time-ci.XXXXXX)}"
mkdir -p "$scratch"
if [[ -n "$(ls -A "$scratch")" ]]; then
    echo "scratch folder $scratch is not empty" >&2
    exit 2
fi
scratch="$(cd "$scratch" && pwd)"

git clone --quiet --no-checkout "$repo" "$scratch/src"
git -C "$scratch/src" checkout --quiet --detach "$commit"
if [[ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]]; then
    echo "note: uncommitted changes in $repo are not part of the timed run" >&2
fi

log="$scratch/ci.log"
echo "timing .ci/run of ${commit:0:12} in $scratch on cpus $cpus; output in $log"
start=$(date +%s)
status=0
# A fresh cache of our own, no display (the run starts its own Xvfb), CI as on the CI machine.
env -u DISPLAY -u WAYLAND_DISPLAY CI=true CCACHE_DIR="$scratch/ccache" \
    taskset -c "$cpus" bash "$scratch/src/.ci/run" >"$log" 2>&1 || status=$?
total=$(( $(date +%s) - start ))

echo
echo "cpus $cpus ($(taskset -c "$cpus" nproc) cores), commit ${commit:0:12}, empty compiler cache"
printf '%-18s %8s\n' phase minutes
grep -E '^== phase [a-z-]+ [0-9]+$' "$log" | while read -r _ _ name secs; do
    awk -v n="$name" -v s="$secs" 'BEGIN { printf "%-18s %8.1f\n", n, s / 60 }'
done
awk -v s="$total" 'BEGIN { printf "%-18s %8.1f\n", "total", s / 60 }'
if [[ "$status" -ne 0 ]]; then
    echo ".ci/run failed (exit $status): see $log" >&2
    tail -n 30 "$log" >&2
fi
exit "$status"
