#!/usr/bin/env python3
"""loop_measure.py OUT-PREFIX [HITS-PER-PASS] [--check]

Reads what loop_play.lua kept (OUT-PREFIX.txt and OUT-PREFIX.f32) and prints, for each full pass
of the loop, the note-ons the plug-in sent and the audio onsets near each grid point of the pass
(HITS-PER-PASS points spread evenly over the loop, 2 by default: the loop start and half the loop).

Positions are samples on the output's timeline: a block's transport position plus the place in the
block (the probe sits right after the plug-in, so this is where Ardour plays that sample). A note-on
shortly before the loop's end belongs to the next pass's loop start and is shown as a negative offset.
"heard" is a note-on's offset plus the latency the plug-in reports (where its sound starts). A note-on
sent before the transport rolled (while Ardour pre-rolls the latency) has no position: "pre-roll".
Audio: onset = first sample above 20 times the loudest of the 400 samples before the search window,
peak = the loudest sample in the 50 ms from the onset, in dBFS.

With --check: exit status 0 when every pass after the first has exactly one note-on at each grid
point (within a quarter of the grid spacing), 1 otherwise."""
import math, struct, sys

def load(prefix):
    meta, blocks, notes, preroll = {}, [], [], 0
    in_preroll = False
    for line in open(prefix + ".txt"):
        f = line.split()
        if f[0] in ("block", "preroll"):
            in_preroll = f[0] == "preroll"
            if not in_preroll:
                blocks.append((int(f[1]), int(f[2]), int(f[3])))
        elif f[0] == "midi":
            status, d1, d2 = int(f[2]), int(f[3]), int(f[4])
            if status & 0xF0 == 0x90 and d2 > 0:
                if in_preroll:
                    preroll += 1
                else:
                    notes.append((len(blocks) - 1, blocks[-1][0] + int(f[1]), d1, d2))
        else:
            meta[f[0]] = [int(v) for v in f[1:]]
    raw = open(prefix + ".f32", "rb").read()
    audio = struct.unpack("<%df" % (len(raw) // 4), raw)
    return meta, blocks, notes, preroll, audio

def passes_of(blocks):
    """Indices of the first block of each pass: the first block, and every block whose transport
    position is behind the end of the one before it (a wrap)."""
    starts = [0]
    for i in range(1, len(blocks)):
        if blocks[i][0] < blocks[i - 1][0] + blocks[i - 1][1]:
            starts.append(i)
    return starts

def timeline(blocks, audio, first, last, lo, hi):
    """The audio of blocks [first, last) placed on the timeline [lo, hi); None where no block played."""
    x = [None] * (hi - lo)
    for t, n, a in blocks[first:last]:
        for k in range(n):
            p = t + k
            if lo <= p < hi and a + k < len(audio):
                x[p - lo] = audio[a + k]
    return x

def onset(x, lo, hi, origin):
    before = [abs(v) for v in x[max(0, lo - 400 - origin):lo - origin] if v is not None]
    thr = max(1e-4, 20 * max(before, default=0.0))
    for i in range(lo, hi):
        v = x[i - origin] if 0 <= i - origin < len(x) else None
        if v is not None and abs(v) > thr:
            return i
    return None

def peak_db(x, at, origin, width):
    vals = [abs(v) for v in x[at - origin:at - origin + width] if v is not None]
    m = max(vals, default=0.0)
    return 20 * math.log10(m) if m > 0 else float("-inf")

def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    check = "--check" in sys.argv
    prefix = args[0]
    hits = int(args[1]) if len(args) > 1 else 2
    meta, blocks, notes, preroll, audio = load(prefix)
    lat = meta["latency"][0]
    loop_start, loop_end = meta["loop"]
    length = loop_end - loop_start
    spacing = length // hits
    grid = [loop_start + k * spacing for k in range(hits)]
    starts = passes_of(blocks) + [len(blocks)]
    # the last pass is cut short by the stop
    npasses = len(starts) - 2
    ok = True
    print("latency %d, loop %d-%d, block size %d, %d full passes" % (lat, loop_start, loop_end, meta["block_size"][0], npasses))
    print("pass  grid    note-ons (offset from grid; heard = offset + latency)   audio onset  peak dBFS")
    for p in range(npasses):
        first, last = starts[p], starts[p + 1]
        # note-ons of this pass, and those of the pass before that fall closer to its end than to its last grid point
        own = []
        for b, pos, note, vel in notes:
            if first <= b < last:
                rel = pos - loop_start
                k = min(range(hits + 1), key=lambda j: abs(rel - j * spacing))
                if k < hits:
                    own.append((k, rel - k * spacing))
            elif p > 0 and starts[p - 1] <= b < first:
                rel = pos - loop_start
                if abs(rel - length) < spacing / 2:
                    own.append((0, rel - length))
        # this pass's audio, after the end of the pass before (as negative offsets)
        origin = loop_start - spacing // 2
        prev = timeline(blocks, audio, starts[p - 1], first, loop_end - spacing // 2, loop_end) if p > 0 else [None] * (spacing // 2)
        x = prev + timeline(blocks, audio, first, last, loop_start, loop_end)
        for k, g in enumerate(grid):
            offs = sorted(o for kk, o in own if kk == k)
            on = onset(x, g - 2000, g + spacing // 2, origin)
            pk = peak_db(x, on, origin, 2400) if on is not None else float("-inf")
            heard = ["%d (heard %d)" % (o, o + lat) for o in offs]
            if p == 0 and k == 0 and preroll:
                # sent while Ardour pre-rolled the latency, before the transport rolled: no position
                heard = ["pre-roll"] * preroll + heard
            near = len([o for o in offs if abs(o) < spacing / 4])
            print("%4d %7d   %-58s %6s  %7.2f%s" % (p + 1, g, "%d: %s" % (len(heard), ", ".join(heard) or "none"),
                                                    "-" if on is None else on - g, pk,
                                                    "  <- %d hits" % near if near > 1 else ""))
            if p > 0 and near != 1:
                ok = False
    ok = ok and npasses >= 2
    print("passes 2-%d: %s" % (npasses, "one note-on at each point" if ok else "NOT one note-on at each point"))
    if check:
        sys.exit(0 if ok else 1)

main()
