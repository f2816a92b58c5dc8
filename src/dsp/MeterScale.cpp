/*
 * Precomputes meter positions by magnitude, so entries 128 - k and 128 + k match.
 */
#include "dsp/MeterScale.h"

#include <algorithm>
#include <cmath>

MeterScale::MeterScale (double maxDb)
{
    maximumGain = std::pow (10.0, maxDb / 20.0);
    for (int i = 0; i < 256; ++i)
    {
        const double d = std::abs ((i - 128) / 128.0) * maximumGain;
        // Entry 128 has d = 0, where log10 would give -infinity.
        const double level = d > 1e-16 ? 20.0 * std::log10 (d) : -320.0;
        table[(size_t) i] = std::clamp ((level + 24.0) / (maxDb + 24.0), 0.0, 1.0);
    }
}
