#pragma once

#include <cmath>

// The value conversions the parameter dispatch applies, shared by the core and the
// effects so every block converts a parameter the same way.
namespace DispatchConversions
{
inline double gainFromDb (double dB) noexcept { return std::pow (10.0, dB * 0.05); }

// Compressor time constant: exp(-1000 / (ms x rate)); 0 for a zero time.
inline double timeConstantCoefficient (double ms, double sampleRate) noexcept
{
    const double d = ms * sampleRate;
    return d > 0.0 ? std::exp (-1000.0 / d) : 0.0;
}

// The limiter's form: 1 - exp(-1000 / (ms x rate)).
inline double limiterCoefficient (double ms, double sampleRate) noexcept
{
    const double d = ms * sampleRate;
    return d > 0.0 ? 1.0 - std::exp (-1000.0 / d) : 1.0;
}

inline double squareLevel (double n) noexcept { const float f = (float) n; return (double) (4.0f * f * f); }
inline double stripLevel (double n) noexcept { return 16.0 * n * n * n * n; }
inline double widthTerm (double octaves) noexcept { return (double) (9.0f - 2.0f * (float) octaves); }

// "5ms;1ms;Off".
inline double lookAheadSeconds (int item) noexcept { return item == 0 ? 0.005 : (item == 1 ? 0.001 : 0.0); }

// "InstrTypeAbbrWithNone": "--" is -1, BD..CY 0..6.
inline int instrumentWithNone (int item) noexcept { return item - 1; }

// "Chorus Rate": target[1] runs 0.01 Hz .. 20 Hz; target[0] is the same law at 0.9 n.
inline double chorusRate (double n) noexcept
{
    return std::exp (n * 7.367528706904771) * 0.01263019463426548 - 0.00263019462995602;
}
inline double chorusRateSlow (double n) noexcept { return chorusRate ((double) 0.9f * n); }

// "Delay Rate Sync": Triplet, Dotted, Full; Off (3) keeps the previous factor.
inline double delayRateFactor (int item, double previous) noexcept
{
    switch (item)
    {
        case 0: return 1.5;
        case 1: return 2.0 / 3.0;
        case 2: return 1.0;
        default: return previous;
    }
}
} // namespace DispatchConversions
