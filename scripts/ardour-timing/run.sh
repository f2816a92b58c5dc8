#!/bin/sh
# Plays the internal sequencer against the host's own notes in Ardour 7 (Debian's ardour7-lua and
# ardour7-export) and prints where each hit lands. A developer tool, not run by CI.
#
#   scripts/ardour-timing/run.sh FORMAT LIMITER [WORKDIR]
#     FORMAT   LV2 or VST3 (the bundles in build/BrumveltPlugin_artefacts/Release)
#     LIMITER  1 for the master limiter on, 0 for off
#     WORKDIR  where the sessions and exports go (default /tmp/brumvelt-ardour-timing)
#
# Needs an X display (DISPLAY set, e.g. a private Xvfb). Two sessions are made, each with one
# MIDI track holding the plug-in: one with the internal sequencer playing a bass drum every half
# bar, one with the sequencer off and a MIDI region holding the same hits as notes 36. Both are
# exported from the bar line for six seconds; measure.py then prints each hit's onset in both
# exports and the lag between them. The instances read private content roots in WORKDIR.
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
FMT=$1; LIM=$2; WORK=${3:-/tmp/brumvelt-ardour-timing}
STEPS=o.......o.......
B="$ROOT/build/BrumveltPlugin_artefacts/Release"
case "$FMT" in LV2|VST3) ;; *) echo "usage: $0 LV2|VST3 0|1 [WORKDIR]" >&2; exit 2 ;; esac
[ -n "$DISPLAY" ] || { echo "set DISPLAY (the plug-in needs an X display)" >&2; exit 2; }
mkdir -p "$WORK/common/K48 Group/Brumvelt 2/Presets" "$WORK/user" "$WORK/temp"
cp "$ROOT"/build/factory/Presets/*.k48pkg "$WORK/common/K48 Group/Brumvelt 2/Presets/"
export BRUMVELT_COMMON_DATA_ROOT="$WORK/common" BRUMVELT_USER_DATA_ROOT="$WORK/user" BRUMVELT_TEMP_ROOT="$WORK/temp"
export LV2_PATH="$B/LV2" VST3_PATH="$B/VST3"
# Ardour finds a VST3 through its scan cache, which a rebuilt bundle makes stale.
[ "$FMT" = VST3 ] && LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$B/VST3/Brumvelt 2.vst3"
# An instance sometimes stays silent for every export of a session it was made in (seen in both
# formats): such a session is made again, up to four times.
for ROUND in 1 2 3 4; do
for ROLE in seq ref; do
  N=t_${FMT}_${LIM}_${ROLE}
  rm -rf "$WORK/$N" "$WORK/$N.wav"
  timeout 300 ardour7-lua "$HERE/make_session.lua" "$WORK/$N" "$N" "$FMT" > "$WORK/$N.make.log" 2>&1
  SEQ=0; [ $ROLE = seq ] && SEQ=1
  python3 "$HERE/prepare_session.py" "$WORK/$N" "$FMT" $SEQ "$LIM" "$STEPS"
  # ardour7-export 7.3 sometimes aborts (heap corruption) or hangs: a few tries.
  for TRY in 1 2 3; do
    if timeout 120 ardour7-export -b 24 -o "$WORK/$N.wav" "$WORK/$N" "$N" > "$WORK/$N.export.$TRY.log" 2>&1; then break; fi
    echo "$N: export attempt $TRY failed" >&2
  done
done
python3 "$HERE/measure.py" --check "$WORK/t_${FMT}_${LIM}_seq.wav" "$WORK/t_${FMT}_${LIM}_ref.wav" && break
echo "round $ROUND: an export is silent, making the sessions again" >&2
done
timeout 120 ardour7-lua "$HERE/latency.lua" "$WORK/t_${FMT}_${LIM}_seq" "t_${FMT}_${LIM}_seq" 2>/dev/null | grep signal_latency || true
python3 "$HERE/measure.py" "$WORK/t_${FMT}_${LIM}_seq.wav" "$WORK/t_${FMT}_${LIM}_ref.wav" 48000
