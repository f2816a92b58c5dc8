#pragma once

#include "dsp/SameBits.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The same, value for value, for two runs of equal length.
inline bool sameBits (const std::vector<double>& a, const std::vector<double>& b) noexcept
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (double x, double y) { return sameBits (x, y); });
}

// As sameBits, except that any two NaNs match: which NaN a sum of two NaNs keeps depends on
// the order the compiler puts them in.
inline bool sameBitsAnyNaN (const std::vector<double>& a, const std::vector<double>& b) noexcept
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(),
                       [] (double x, double y) { return (std::isnan (x) && std::isnan (y)) || sameBits (x, y); });
}
