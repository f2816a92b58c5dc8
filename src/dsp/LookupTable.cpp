/*
 * Samples a function at evenly spaced x into the array that lookup interpolates.
 */
#include "dsp/LookupTable.h"

#include <cmath>

void LookupTable::build (int numEntries, double minimumX, double entriesPerUnit, double (*function) (double))
{
    size = numEntries;
    minX = minimumX;
    scale = entriesPerUnit;
    // One step past the last entry: 6.0 for tanh, whose last entry is at 5.9999.
    maxX = minX + numEntries / entriesPerUnit;
    data.assign ((size_t) numEntries, 0.0);
    for (int i = 0; i < numEntries; ++i)
        data[(size_t) i] = function (minX + i / entriesPerUnit);
}

void LookupTable::buildTanh()
{
    build (120000, -6.0, 10000.0, [] (double x) { return std::tanh (x); });
}
