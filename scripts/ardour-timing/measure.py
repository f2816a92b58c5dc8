#!/usr/bin/env python3
"""measure.py [--check] seq.wav ref.wav [period]: onsets of the hits in both exports (first sample above
a threshold near each grid point) and the lag of each sequencer hit against the host note's hit
by normalised cross-correlation."""
import sys, wave, struct

def read(path):
    w = wave.open(path)
    n, ch, sw = w.getnframes(), w.getnchannels(), w.getsampwidth()
    raw = w.readframes(n)
    assert sw == 3
    out = []
    step = 3 * ch
    for i in range(n):
        b = raw[i * step:i * step + 3]
        v = int.from_bytes(b, "little", signed=True)
        out.append(v / 8388608.0)
    return out, w.getframerate()

def onset(x, lo, hi):
    # first sample from lo on whose magnitude is 20x the loudest of the 400 samples before lo
    base = max((abs(v) for v in x[max(0, lo - 400):lo]), default=0.0)
    thr = max(1e-4, 20 * base)
    for i in range(lo, min(hi, len(x))):
        if abs(x[i]) > thr:
            return i
    return None

def xcorr_lag(a, b, at, width=1200, maxlag=400):
    seg_b = b[at:at + width]
    best, bestlag = -2, None
    nb = sum(v * v for v in seg_b) ** 0.5 or 1
    for lag in range(-maxlag, maxlag + 1):
        s = at + lag
        if s < 0: continue
        seg_a = a[s:s + width]
        na = sum(v * v for v in seg_a) ** 0.5 or 1
        c = sum(p * q for p, q in zip(seg_a, seg_b)) / (na * nb)
        if c > best: best, bestlag = c, lag
    return bestlag, best

check = sys.argv[1] == "--check"
args = sys.argv[2:] if check else sys.argv[1:]
if check:
    # exit status 0 when both exports hold sound, 1 when one is silent or missing
    try:
        sys.exit(0 if all(max(map(abs, read(p)[0])) > 1e-4 for p in args[:2]) else 1)
    except (OSError, EOFError, wave.Error, AssertionError):
        sys.exit(1)
seq, rate = read(args[0]); ref, _ = read(args[1])
period = int(args[2]) if len(args) > 2 else 48000
hits = len(seq) // period
print("hit  grid    seq-onset  ref-onset  onset-diff  xcorr-lag(corr)")
for k in range(hits):
    g = k * period
    lo = max(0, g - 2000)
    so, ro = onset(seq, lo, g + 4000), onset(ref, lo, g + 4000)
    lag = xcorr_lag(seq, ref, ro) if ro is not None else (None, 0)
    diff = so - ro if so is not None and ro is not None else None
    print("%3d %7d %10s %10s %10s %8s (%.4f)" % (k + 1, g, so, ro, diff, lag[0], lag[1]))
