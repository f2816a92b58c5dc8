#pragma once

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

// FNV-1a over the bytes of output values: a change of one bit in any sample changes the
// digest. add() counts -0 as +0 and every NaN alike; addBits() takes the bytes as they are.
class OutputDigest
{
public:
    void add (double x) noexcept
    {
        if (x == 0.0)
            x = 0.0;
        if (x != x)
            x = std::numeric_limits<double>::quiet_NaN();
        addBits (x);
    }

    void add (const double* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            add (x[i]);
    }

    template <typename T>
    void addBits (T x) noexcept
    {
        unsigned char bytes[sizeof (T)];
        std::memcpy (bytes, &x, sizeof (T));
        for (unsigned char b : bytes)
        {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }

    std::uint64_t value() const noexcept { return hash; }

    std::string hex() const
    {
        char text[24];
        std::snprintf (text, sizeof text, "%016llx", (unsigned long long) hash);
        return text;
    }

private:
    std::uint64_t hash = 1469598103934665603ull;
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
