/*
 * Holds each table in a function-local static, so concurrent first calls still build it once and
 * the others wait.
 */
#include "dsp/SharedTables.h"

#include <cmath>

namespace shared_tables
{
const LookupTable& tanh()
{
    static const LookupTable table = []
    {
        LookupTable t;
        t.buildTanh();
        return t;
    }();
    return table;
}

const LookupTable& decibelsToGain()
{
    static const LookupTable table = []
    {
        LookupTable t;
        // Entry 320000 is 0 dB, a gain of 1.
        t.build (420000, -320.0, 1000.0, [] (double dB) { return std::pow (10.0, dB / 20.0); });
        return t;
    }();
    return table;
}
} // namespace shared_tables
