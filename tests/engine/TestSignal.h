#pragma once

#include <cmath>
#include <cstdint>

// A repeatable test signal: a sine sweep with seeded noise, a stretch of exact silence
// and loud stretches that reach the clippers.
class TestSignal
{
public:
    explicit TestSignal (std::uint32_t seed) : state (seed) {}

    double next() noexcept
    {
        const long i = position++;
        state = state * 1664525u + 1013904223u;
        const double noise = (double) (state >> 8) / 8388608.0 - 1.0;
        const long phase = i % 3000;
        if (phase >= 2400 && phase < 2700)
            return 0.0;
        const double gain = phase < 800 ? 0.3 : (phase < 1600 ? 1.5 : 4.0);
        const double sweep = std::sin (0.00002 * (double) i * (double) i);
        return gain * (0.7 * sweep + 0.3 * noise);
    }

private:
    std::uint32_t state;
    long position = 0;
};
