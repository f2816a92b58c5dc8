#pragma once

#include <algorithm>
#include <cstdint>

// Seeded generator of test signals and settings: 53-bit uniform numbers.
struct SeededRandom
{
    uint64_t state;
    explicit SeededRandom (uint64_t seed) : state (seed * 6364136223846793005ull + 1442695040888963407ull) {}
    double unit() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (double) (state >> 11) * (1.0 / 9007199254740992.0);
    }
    int below (int n) noexcept { return std::min ((int) (unit() * n), n - 1); }
};
