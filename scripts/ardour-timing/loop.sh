#!/bin/sh
# Rolls a one-bar loop in Ardour 7 (Debian's luasession, Dummy backend, in real time) with the
# internal sequencer playing a bass drum every half bar at 120 BPM, and prints per pass the
# note-ons the plug-in sends and the onsets of its audio. A developer tool, not run by CI.
#
#   scripts/ardour-timing/loop.sh FORMAT LIMITER HOSTLINK [RULE] [WORKDIR]
#   scripts/ardour-timing/loop.sh all [RULE] [WORKDIR]   (LV2 and VST3, limiter off/on, Host Link off/on)
#     FORMAT    LV2 or VST3
#     LIMITER   1 for the master limiter on, 0 for off
#     HOSTLINK  1 for Host Link on, 0 for off
#     RULE      which host timing rule the instance gets: ardour (default) runs luasession from a
#               copy named ardour7-luasession, so the plug-in's own host detection (JUCE's
#               PluginHostType, which looks for "Ardour" in the program's file name) sees Ardour as
#               the GUI does; output or input run Debian's luasession, which JUCE does not name,
#               and force a rule through BRUMVELT_HOST_TIMING.
#     WORKDIR   where the sessions and captures go (default /tmp/brumvelt-ardour-loop)
#   Environment: PASSES (default 6) full passes are played; STEPS (default o.......o.......) is the
#   bass drum's row, 32 steps for a two-bar pattern (o.......o.......o...o...o...o... has a
#   different second bar, which a loop of the first bar never plays); BUILD (default build/ of this
#   checkout) is the build folder whose bundles (BrumveltPlugin_artefacts/Release) and factory
#   content are used.
#
# Needs an X display (DISPLAY set). make_session.lua makes a session with one MIDI track holding
# the plug-in; prepare_session.py sets its state and a loop range of one bar from bar 1.
# loop_play.lua puts a Lua processor (loop_probe.lua, installed into a private home folder in
# WORKDIR, which Ardour also uses for its configuration) right after the plug-in, rolls the loop
# until it has wrapped PASSES times, and writes every block's transport position and length, the
# plug-in's MIDI out and its first audio channel; loop_measure.py prints them per pass. The exit
# status is 0 when every pass after the first has exactly one note-on at the loop start and one
# at half the bar.
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}
B="$BUILD/BrumveltPlugin_artefacts/Release"
PASSES=${PASSES:-6}

if [ "$1" = all ]; then
	RULE=${2:-ardour}; WORK=${3:-/tmp/brumvelt-ardour-loop}
	STATUS=0
	for FMT in LV2 VST3; do for LIM in 0 1; do for LINK in 0 1; do
		echo "== $FMT, limiter $LIM, Host Link $LINK, rule $RULE"
		"$0" $FMT $LIM $LINK "$RULE" "$WORK" || STATUS=1
	done; done; done
	exit $STATUS
fi

FMT=$1; LIM=$2; LINK=$3; RULE=${4:-ardour}; WORK=${5:-/tmp/brumvelt-ardour-loop}
case "$FMT/$LIM/$LINK/$RULE" in
	LV2/[01]/[01]/ardour|LV2/[01]/[01]/output|LV2/[01]/[01]/input) ;;
	VST3/[01]/[01]/ardour|VST3/[01]/[01]/output|VST3/[01]/[01]/input) ;;
	*) echo "usage: $0 LV2|VST3 0|1 0|1 [ardour|output|input] [WORKDIR]  or  $0 all [ardour|output|input] [WORKDIR]" >&2; exit 2 ;;
esac
[ -n "$DISPLAY" ] || { echo "set DISPLAY (the plug-in needs an X display)" >&2; exit 2; }
mkdir -p "$WORK/common/K48 Group/Brumvelt 2/Presets" "$WORK/user" "$WORK/temp" "$WORK/home/.config/ardour7/scripts" "$WORK/bin"
cp "$BUILD"/factory/Presets/*.k48pkg "$WORK/common/K48 Group/Brumvelt 2/Presets/"
cp "$HERE/loop_probe.lua" "$WORK/home/.config/ardour7/scripts/brumvelt_loop_probe.lua"
export HOME="$WORK/home"
export BRUMVELT_COMMON_DATA_ROOT="$WORK/common" BRUMVELT_USER_DATA_ROOT="$WORK/user" BRUMVELT_TEMP_ROOT="$WORK/temp"
export LV2_PATH="$B/LV2" VST3_PATH="$B/VST3"
# the environment Debian's ardour7-lua wrapper gives luasession
export LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 \
	ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp
if [ "$RULE" = ardour ]; then
	unset BRUMVELT_HOST_TIMING
	cp /usr/lib/ardour7/luasession "$WORK/bin/ardour7-luasession"
	LUA="$WORK/bin/ardour7-luasession"
else
	export BRUMVELT_HOST_TIMING="$RULE"
	LUA=/usr/lib/ardour7/luasession
fi
# Ardour finds a VST3 through its scan cache, which a rebuilt bundle makes stale.
[ "$FMT" = VST3 ] && /usr/lib/ardour7/ardour-vst3-scanner -f -q "$B/VST3/Brumvelt 2.vst3"

N=loop_${FMT}_${LIM}_${LINK}_${RULE}
rm -rf "$WORK/$N" "$WORK/$N.txt" "$WORK/$N.f32"
timeout 300 "$LUA" "$HERE/make_session.lua" "$WORK/$N" "$N" "$FMT" > "$WORK/$N.make.log" 2>&1
# 48 kHz, 120 BPM: a bar is 96000 samples, a 1/16 step 6000.
python3 "$HERE/prepare_session.py" "$WORK/$N" "$FMT" 1 "$LIM" "${STEPS:-o.......o.......}" 60 "$LINK" 96000
timeout $((PASSES * 2 + 120)) "$LUA" "$HERE/loop_play.lua" "$WORK/$N" "$N" "$PASSES" "$WORK/$N" > "$WORK/$N.play.log" 2>&1 \
	|| { echo "$N: luasession failed (see $WORK/$N.play.log)" >&2; exit 1; }
python3 "$HERE/loop_measure.py" "$WORK/$N" 2 --check
