/*
 * Samples a virtual conversion curve and its inverse at 1000 points each, resamples both onto
 * evenly spaced tables, and answers later conversions by index arithmetic. buildTables fills the
 * work arrays through the virtual functions, builds each table from them and then drops them. It
 * has to run before the lookups, since a table that was not built returns 0 for every input.
 */
#include "parameters/InterpolatedFloatParameterWrapper.h"

#include <cmath>

void InterpolationTable::build()
{
    const int n = numSourcePoints;
    const float* x = sourceX;
    const float* y = sourceY;
    if (x == nullptr || y == nullptr)
        return;

    xMinimum = 1e15f;
    xMaximum = -1e15f;
    for (int i = 0; i < n; ++i)
    {
        xMinimum = juce::jmin (xMinimum, x[i]);
        xMaximum = juce::jmax (xMaximum, x[i]);
    }

    // The end points have one neighbour and take a one-sided slope; inner points take the slope
    // between both neighbours. Source x values must ascend, for these divisions and for the
    // segment search below.
    slopes[0] = (y[1] - y[0]) / (x[1] - x[0]);
    for (int i = 1; i < n - 1; ++i)
        slopes[(size_t) i] = (y[i + 1] - y[i - 1]) / (x[i + 1] - x[i - 1]);
    slopes[(size_t) n - 1] = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);

    // An x range of 100 would ask for about 100000 cells, so the size stops at 2048 and scale
    // drops to 20.48 cells per unit. lookup uses the same scale.
    tableSize = (int) std::ceil ((xMaximum - xMinimum) * scale);
    if (tableSize > largestTableSize)
    {
        tableSize = largestTableSize;
        scale = (float) largestTableSize / (xMaximum - xMinimum);
    }
    tableSize = juce::jmax (0, tableSize);
    table.assign ((size_t) tableSize, 0.0f);

    for (int i = 0; i < tableSize; ++i)
    {
        const float xi = (float) i / scale + xMinimum;
        int segment = -1;
        for (int j = 0; j < n - 1; ++j)
            if (x[j] <= xi && xi < x[j + 1])
                segment = j;

        if (segment < 0)
            continue;

        const int j = segment;
        const float h = x[j + 1] - x[j];
        const float t = (xi - x[j]) / h;
        const float t2 = t * t, t3 = t2 * t;
        // The slopes are per unit of x while t runs from 0 to 1, hence the factor h. At t = 0 the
        // sum is exactly y[j].
        table[(size_t) i] = (2.0f * t3 - 3.0f * t2 + 1.0f) * y[j] + (t3 - 2.0f * t2 + t) * h * slopes[(size_t) j]
                          + (3.0f * t2 - 2.0f * t3) * y[j + 1] + (t3 - t2) * h * slopes[(size_t) j + 1];
    }

    firstX = x[0];
    firstY = y[0];
    lastX = x[n - 1];
    lastY = y[n - 1];
}

float InterpolationTable::lookup (float x) const noexcept
{
    // Written as a negation so that NaN also leaves here and never reaches the index arithmetic.
    if (! (x > firstX))
        return firstY;
    if (x >= lastX)
        return lastY;
    if (tableSize <= 0)
        return firstY;

    const float q = (x - xMinimum) * scale;
    const int k = juce::jlimit (0, tableSize - 1, (int) std::floor (q));
    // The last cell has no right neighbour to blend with.
    if (k >= tableSize - 1)
        return table[(size_t) k];
    return table[(size_t) k] + (table[(size_t) k + 1] - table[(size_t) k]) * (q - (float) k);
}

InterpolatedFloatParameterWrapper::InterpolatedFloatParameterWrapper()
    : positions ((size_t) InterpolationTable::numSourcePoints, 0.0f),
      curveValues ((size_t) InterpolationTable::numSourcePoints, 0.0f),
      sampledValues ((size_t) InterpolationTable::numSourcePoints, 0.0f),
      inverseValues ((size_t) InterpolationTable::numSourcePoints, 0.0f)
{
    forward.setSource (positions.data(), curveValues.data());
    inverse.setSource (sampledValues.data(), inverseValues.data());
}

void InterpolatedFloatParameterWrapper::buildTables()
{
    // A second run would index the work arrays after they were emptied below.
    if (tablesBuilt)
        return;

    const int n = InterpolationTable::numSourcePoints;
    for (int i = 0; i < n; ++i)
    {
        positions[(size_t) i] = (float) i * 0.001001001f;
        curveValues[(size_t) i] = normalisedToValue (positions[(size_t) i]);
    }
    forward.build();

    // The inverse is sampled evenly between the curve's end values: for 20 to 220, i = 500 gives
    // about 120.1.
    const float a = normalisedToValue (0.0f);
    const float b = normalisedToValue (1.0f);
    for (int i = 0; i < n; ++i)
    {
        sampledValues[(size_t) i] = (float) i * 0.001001001f * (b - a) + a;
        inverseValues[(size_t) i] = valueToNormalised (sampledValues[(size_t) i]);
    }
    inverse.build();

    // The tables keep what they need; the work arrays go.
    forward.setSource (nullptr, nullptr);
    inverse.setSource (nullptr, nullptr);
    // Swapping with an empty temporary releases the memory, which clear() would not do.
    std::vector<float>().swap (positions);
    std::vector<float>().swap (curveValues);
    std::vector<float>().swap (sampledValues);
    std::vector<float>().swap (inverseValues);
    tablesBuilt = true;
}
