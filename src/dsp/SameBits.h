#pragma once

#include <cstring>

// Whether two numbers are the same bits: the sign of a zero and a NaN's payload count.
inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
