#include "dsp/CompensationDelay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

CompensationDelay::CompensationDelay (int len)
    : left ((size_t) std::max (1, len), 0.0), right ((size_t) std::max (1, len), 0.0), length (std::max (1, len))
{
}

bool CompensationDelay::setDelay (int d) noexcept
{
    if (d < 0 || d >= length || d == delay)
        return false;
    delay = d;
    writePosition = 0;
    clear();   // never replay what the ring held under the old delay
    return true;
}

void CompensationDelay::clearDelay() noexcept
{
    if (length > 0 && delay != 0)
    {
        delay = 0;
        writePosition = 0;
    }
}

void CompensationDelay::clear() noexcept
{
    std::fill (left.begin(), left.end(), 0.0);
    std::fill (right.begin(), right.end(), 0.0);
    zerosInRing = length;
}

bool CompensationDelay::allPositiveZero (const double* x, int count) noexcept
{
    // By bits: -0.0 must go through the ring like any other value.
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint64_t b;
        std::memcpy (&b, x + i, sizeof b);
        bits |= b;
    }
    return bits == 0;
}

void CompensationDelay::process (double* l, double* r, int count) noexcept
{
    processInto (l, r, l, r, count);
}

void CompensationDelay::passThroughRing (const double* in, double* out, double* ring, int count, int kept) const noexcept
{
    // The block's writes land after the samples it reads back (count + delay <= length: the
    // two ranges never meet): the last `kept` inputs into the ring, the inputs moved by the
    // delay, the ring's older samples in front. out may be in itself: the move runs backwards.
    const int head = std::min (delay, count);
    int readFrom = writePosition - delay;
    if (readFrom < 0)
        readFrom += length;
    const int writeFrom = (writePosition + count - kept) % length;
    const int first = std::min (kept, length - writeFrom);
    const double* tail = in + (count - kept);
    std::copy (tail, tail + first, ring + writeFrom);
    std::copy (tail + first, tail + kept, ring);
    std::copy_backward (in, in + (count - head), out + count);
    const int older = std::min (head, length - readFrom);
    std::copy (ring + readFrom, ring + readFrom + older, out);
    std::copy (ring, ring + (head - older), out + older);
}

// One sample at a time; in and out may be the same.
void CompensationDelay::stepThroughRing (const double* inL, const double* inR, double* outL, double* outR, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        left[(size_t) writePosition] = inL[i];
        right[(size_t) writePosition] = inR[i];
        int rp = writePosition - delay;
        if (rp < 0)
            rp += length;
        outL[i] = left[(size_t) rp];
        outR[i] = right[(size_t) rp];
        if (++writePosition >= length)
            writePosition = 0;
    }
}

void CompensationDelay::processInto (const double* inL, const double* inR, double* outL, double* outR, int count) noexcept
{
    if (count <= 0)
        return;
    auto passUnchanged = [&]
    {
        if (outL != inL)
            std::copy (inL, inL + count, outL);
        if (outR != inR)
            std::copy (inR, inR + count, outR);
    };
    if (delay == 0)
    {
        passUnchanged();   // no state to keep: a delay change restarts the ring anyway
        return;
    }
    const bool silentIn = allPositiveZero (inL, count) && allPositiveZero (inR, count);
    // +0 in, +0 out, and the ring's reachable samples stay +0: reads only ever reach the
    // latest `delay` writes, so where the write index stands makes no difference.
    if (silentIn && zerosInRing >= delay)
    {
        passUnchanged();
        return;
    }
    zerosInRing = silentIn ? (int) std::min ((long long) length, (long long) zerosInRing + count) : 0;
    if (count + delay <= length)
    {
        // Every read of the left ring, here or in the mono calls, lies within its latest
        // `delay` writes, so only those go in; the right ring, which the mono calls skip,
        // takes every sample.
        passThroughRing (inL, outL, left.data(), count, std::min (delay, count));
        passThroughRing (inR, outR, right.data(), count, count);
        writePosition = (writePosition + count) % length;
        return;
    }
    stepThroughRing (inL, inR, outL, outR, count);
}

void CompensationDelay::processMono (double* x, int count) noexcept
{
    if (count <= 0)
        return;
    zerosInRing = 0;
    if (count + delay <= length)
    {
        passThroughRing (x, x, left.data(), count, std::min (delay, count));
        writePosition = (writePosition + count) % length;
        return;
    }
    double* ring = left.data();
    const int len = length, d = delay;
    int w = writePosition;
    for (int i = 0; i < count; ++i)
    {
        ring[w] = x[i];
        int r = w - d;
        if (r < 0)
            r += len;
        x[i] = ring[r];
        if (++w >= len)
            w = 0;
    }
    writePosition = w;
}
