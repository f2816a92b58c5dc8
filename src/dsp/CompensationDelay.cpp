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
    if (delay == 0)
        return;   // no state to keep: a delay change restarts the ring anyway
    if (count <= 0)
        return;
    if (allPositiveZero (l, count) && allPositiveZero (r, count))
    {
        // Silence in, rings silent: the output is the input and the rings stay as they are.
        if (zerosInRing >= length)
        {
            writePosition = (int) (((long long) writePosition + count) % length);
            return;
        }
        zerosInRing = (int) std::min ((long long) length, (long long) zerosInRing + count);
    }
    else
    {
        zerosInRing = 0;
    }
    if (count > 0 && count + delay <= length)
    {
        // The block's writes land after the samples it reads back, so it is three copies:
        // the inputs into the ring, the inputs moved by the delay, the ring's older
        // samples in front.
        const int head = std::min (delay, count);
        int readFrom = writePosition - delay;
        if (readFrom < 0)
            readFrom += length;
        for (auto [x, ring] : { std::pair<double*, double*> { l, left.data() }, { r, right.data() } })
        {
            const int first = std::min (count, length - writePosition);
            std::copy (x, x + first, ring + writePosition);
            std::copy (x + first, x + count, ring);
            std::copy_backward (x, x + (count - head), x + count);
            const int older = std::min (head, length - readFrom);
            std::copy (ring + readFrom, ring + readFrom + older, x);
            std::copy (ring, ring + (head - older), x + older);
        }
        writePosition = (writePosition + count) % length;
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        left[(size_t) writePosition] = l[i];
        right[(size_t) writePosition] = r[i];
        int rp = writePosition - delay;
        if (rp < 0)
            rp += length;
        l[i] = left[(size_t) rp];
        r[i] = right[(size_t) rp];
        if (++writePosition >= length)
            writePosition = 0;
    }
}

void CompensationDelay::processMono (double* x, int count) noexcept
{
    zerosInRing = 0;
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
