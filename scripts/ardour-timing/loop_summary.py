#!/usr/bin/env python3
"""loop_summary.py LOG LOOP-SAMPLES STEP-SAMPLES: the note-ons loop.lua printed, each with the point
of the grid (a multiple of STEP-SAMPLES in the loop) it is nearest to and how far from it, and a
line for every point that sounded more than once in a row."""
import sys

log, loop, grid = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
notes = [tuple(map(int, l.split()[1:4])) for l in open(log) if l.startswith("note ")]
last, doubles = None, 0
for i, (transport, place, cycle) in enumerate(notes):
    at = transport + place
    point = round(at / grid) * grid
    print("note-on %2d: loop position %6d, nearest point %6d (%+d samples), cycle of %d" % (i + 1, at, point % loop, at - point, cycle))
    if last is not None and point % loop == last:
        doubles += 1
        print("   twice at point %d" % (point % loop))
    last = point % loop
print("%d note-ons, %d repeated points" % (len(notes), doubles))
