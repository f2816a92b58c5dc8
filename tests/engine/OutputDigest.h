#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>

// FNV-1a over the bytes of every output double (-0 counted as +0): a change of one bit in
// any sample changes the digest.
class OutputDigest
{
public:
    void add (double x) noexcept
    {
        if (x == 0.0)
            x = 0.0;
        unsigned char bytes[sizeof (double)];
        std::memcpy (bytes, &x, sizeof (double));
        for (unsigned char b : bytes)
        {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }

    void add (const double* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            add (x[i]);
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 14695981039346656037ull;
};

// A repeatable test signal: a sine sweep with seeded noise, a stretch of exact silence
// and loud stretches that reach the clippers.
class DigestSignal
{
public:
    explicit DigestSignal (std::uint32_t seed) : state (seed) {}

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
