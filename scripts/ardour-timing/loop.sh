#!/bin/sh
# Rolls a one-bar loop in Ardour 7 (Debian's ardour7-lua, Dummy backend, in real time) with the
# internal sequencer playing a bass drum every half bar, and prints every note-on the plug-in sends
# with its place in the loop. A developer tool, not run by CI.
#
#   scripts/ardour-timing/loop.sh FORMAT LIMITER HOSTLINK [RULE] [WORKDIR]
#     FORMAT    LV2 or VST3 (the bundles in build/BrumveltPlugin_artefacts/Release)
#     LIMITER   1 for the master limiter on, 0 for off
#     HOSTLINK  1 for Host Link on, 0 for off
#     RULE      the host timing rule (BRUMVELT_HOST_TIMING): output (default) or input. JUCE does
#               not name ardour7-lua's process Ardour, so without it the instance takes the
#               other hosts' rule.
#     WORKDIR   where the session goes (default /tmp/brumvelt-ardour-loop)
#
# Needs an X display (DISPLAY set). The note-on log (notelog.lua, a Lua DSP processor placed
# after the plug-in) is installed into a private home folder in WORKDIR, which Ardour also uses
# for its configuration. Each note-on is printed at the transport's sample plus its place in the
# cycle: Ardour hands the plug-in its input the latency early, so under Ardour's rule a hit for a
# point of the loop shows the latency before it (e.g. 95992 for the loop's start with latency 8).
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
FMT=$1; LIM=$2; LINK=$3; RULE=${4:-output}; WORK=${5:-/tmp/brumvelt-ardour-loop}
B="$ROOT/build/BrumveltPlugin_artefacts/Release"
case "$FMT" in LV2|VST3) ;; *) echo "usage: $0 LV2|VST3 0|1 0|1 [output|input] [WORKDIR]" >&2; exit 2 ;; esac
[ -n "$DISPLAY" ] || { echo "set DISPLAY (the plug-in needs an X display)" >&2; exit 2; }
mkdir -p "$WORK/common/K48 Group/Brumvelt 2/Presets" "$WORK/user" "$WORK/temp" "$WORK/home/.config/ardour7/scripts"
cp "$ROOT"/build/factory/Presets/*.k48pkg "$WORK/common/K48 Group/Brumvelt 2/Presets/"
cp "$HERE/notelog.lua" "$WORK/home/.config/ardour7/scripts/brumvelt_notelog.lua"
export HOME="$WORK/home" BRUMVELT_HOST_TIMING="$RULE"
export BRUMVELT_COMMON_DATA_ROOT="$WORK/common" BRUMVELT_USER_DATA_ROOT="$WORK/user" BRUMVELT_TEMP_ROOT="$WORK/temp"
export LV2_PATH="$B/LV2" VST3_PATH="$B/VST3"
[ "$FMT" = VST3 ] && LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$B/VST3/Brumvelt 2.vst3"
N=loop_${FMT}_${LIM}_${LINK}_${RULE}
rm -rf "$WORK/$N"
timeout 300 ardour7-lua "$HERE/make_session.lua" "$WORK/$N" "$N" "$FMT" > "$WORK/$N.make.log" 2>&1
# 48 kHz, 120 BPM: a bar is 96000 samples, a 1/16 step 6000.
python3 "$HERE/prepare_session.py" "$WORK/$N" "$FMT" 1 "$LIM" o.......o....... 6 "$LINK" 96000
timeout 120 ardour7-lua "$HERE/loop.lua" "$WORK/$N" "$N" 10 > "$WORK/$N.loop.log" 2>&1
python3 "$HERE/loop_summary.py" "$WORK/$N.loop.log" 96000 48000
