#include "dsp/CompensationDelay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CompensationDelay::CompensationDelay (int len, Feed howFed)
    : left ((size_t) std::max (1, len), 0.0), right ((size_t) std::max (1, len), 0.0), length (std::max (1, len)),
      feed (howFed), ringSize (feed == Feed::mixed ? length : 1)
{
}

bool CompensationDelay::setDelay (int d) noexcept
{
    if (d < 0 || d >= length || d == delay)
        return false;
    delay = d;
    ringSize = feed == Feed::mixed ? length : std::max (1, d);
    writePosition = 0;
    clear();   // never replay what the ring held under the old delay
    return true;
}

void CompensationDelay::clearDelay() noexcept
{
    if (delay == 0)
        return;
    delay = 0;
    writePosition = 0;
    if (feed == Feed::uniform)
        ringSize = 1;
}

void CompensationDelay::clear() noexcept
{
    // Nothing past the period is ever read; a new delay clears again.
    ringStart[0] = ringStart[1] = 0;
    for (int channel : { 0, 1 })
        std::fill (ringOf (channel), ringOf (channel) + ringSize, 0.0);
    zerosInRing = length;
}

bool CompensationDelay::allPositiveZero (const double* x, int count) noexcept
{
    // By bits: -0.0 must go through the ring like any other value. Runs of 16, so a block
    // of signal is known after its first run.
    for (int i = 0; i < count; i += 16)
    {
        std::uint64_t bits = 0;
        for (int j = i; j < std::min (count, i + 16); ++j)
        {
            std::uint64_t b;
            std::memcpy (&b, x + j, sizeof b);
            bits |= b;
        }
        if (bits != 0)
            return false;
    }
    return true;
}

namespace
{
// n samples of a ring of `size` from `start` on, wrapping once at most (n <= size).
void copyFromRing (const double* ring, int size, int start, int n, double* out) noexcept
{
    const int first = std::min (n, size - start);
    std::copy (ring + start, ring + start + first, out);
    std::copy (ring, ring + (n - first), out + first);
}

void copyToRing (const double* in, double* ring, int size, int start, int n) noexcept
{
    const int first = std::min (n, size - start);
    std::copy (in, in + first, ring + start);
    std::copy (in + first, in + n, ring);
}

// Each sample in turn exchanged with the ring's oldest: a delay as long as the ring, in
// place, for any n.
void swapThroughRing (double* x, double* ring, int size, int start, int n) noexcept
{
    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, size - start);
        std::swap_ranges (x + i, x + i + run, ring + start);
        i += run;
        start += run;
        if (start == size)
            start = 0;
    }
}

// Room for the inputs an in-place block keeps while its samples move up by the delay (a
// copy and three block moves take less time than exchanging each sample with the ring).
constexpr int keptOnStack = 1024;
} // namespace

void CompensationDelay::passThroughRing (const double* in, double* out, int channel, int count, int kept) noexcept
{
    double* ring = ringOf (channel);
    // The ring's samples the block reads come out in front, the inputs follow moved by the
    // delay, and the last `kept` inputs go into the ring after the samples read.
    const int d = delay, size = ringSize;
    const int head = std::min (d, count);
    int readFrom = writePosition - d;
    if (readFrom < 0)
        readFrom += size;
    const int writeFrom = (int) (((long long) writePosition + count - kept) % size);
    const double* tail = in + (count - kept);
    if (out == nullptr)
    {
        copyToRing (tail, ring, size, writeFrom, kept);
        return;
    }
    if (in != out)
    {
        copyFromRing (ring, size, readFrom, head, out);
        std::copy (in, in + (count - head), out + head);
        copyToRing (tail, ring, size, writeFrom, kept);
        return;
    }
    if (count + d <= size)
    {
        // The writes land after the samples read back: they go in first, then the inputs
        // move up (backwards, in place) and the ring's samples fill the front.
        copyToRing (tail, ring, size, writeFrom, kept);
        std::copy_backward (out, out + (count - head), out + count);
        copyFromRing (ring, size, readFrom, head, out);
        return;
    }
    if (size == d && kept == d && 2 * d <= length)
    {
        // The ring moves to its other place (ring still reads the one it leaves).
        ringStart[channel] = ringStart[channel] == 0 ? d : 0;
        copyToRing (tail, ringOf (channel), size, writeFrom, kept);
        std::copy_backward (out, out + (count - head), out + count);
        copyFromRing (ring, size, readFrom, head, out);
        return;
    }
    if (size == d && d > keptOnStack)
    {
        // Too long a ring for a copy of the kept inputs: each sample exchanged with the oldest.
        swapThroughRing (out, ring, size, readFrom, count);
        return;
    }
    if (kept <= keptOnStack)
    {
        double keptInputs[keptOnStack];
        std::copy (tail, tail + kept, keptInputs);
        std::copy_backward (out, out + (count - head), out + count);
        copyFromRing (ring, size, readFrom, head, out);
        copyToRing (keptInputs, ring, size, writeFrom, kept);
        return;
    }
    // One sample at a time: read the oldest, then write.
    int w = writePosition;
    for (int i = 0; i < count; ++i)
    {
        int r = w - d;
        if (r < 0)
            r += size;
        const double y = ring[r];
        ring[w] = out[i];
        out[i] = y;
        if (++w >= size)
            w = 0;
    }
}

void CompensationDelay::moveWritePosition (int count) noexcept
{
    writePosition = (int) (((long long) writePosition + count) % ringSize);
}

void CompensationDelay::processInto (const double* inL, const double* inR, double* outL, double* outR, int count) noexcept
{
    if (count <= 0)
        return;
    auto passUnchanged = [&]
    {
        if (outL == nullptr)
            return;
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
    // Reads only reach the latest `delay` writes, so only those go into the left ring; a
    // mixed feed's right ring, which mono calls skip, takes every sample.
    const int head = std::min (delay, count);
    passThroughRing (inL, outL, 0, count, head);
    passThroughRing (inR, outR, 1, count, feed == Feed::mixed ? std::min (count, ringSize) : head);
    moveWritePosition (count);
}

void CompensationDelay::processMono (double* x, int count) noexcept
{
    if (count <= 0 || delay == 0)
        return;
    zerosInRing = 0;
    passThroughRing (x, x, 0, count, std::min (delay, count));
    moveWritePosition (count);
}
