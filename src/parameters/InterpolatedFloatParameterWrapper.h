#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// A curve resampled once onto an evenly spaced table (cubic Hermite between the source
// points), then read by linear interpolation without transcendental functions.
struct InterpolationTable
{
    static constexpr int numSourcePoints = 1000;
    static constexpr int largestTableSize = 2048;

    void setSource (const float* xs, const float* ys) noexcept
    {
        sourceX = xs;
        sourceY = ys;
    }
    void build();
    float lookup (float x) const noexcept;
    int getSize() const noexcept { return tableSize; }

    int tableSize = 0;
    std::vector<float> table;
    std::vector<float> slopes = std::vector<float> ((size_t) numSourcePoints, 0.0f);
    const float* sourceX = nullptr;
    const float* sourceY = nullptr;
    float xMinimum = 1e15f;
    float xMaximum = -1e15f;
    float scale = 999.99994f;
    float firstX = 0.0f, firstY = 0.0f, lastX = 0.0f, lastY = 0.0f;
};

// Tabulates a curve and its inverse so parameters can convert by lookup.
class InterpolatedFloatParameterWrapper
{
public:
    InterpolatedFloatParameterWrapper();
    virtual ~InterpolatedFloatParameterWrapper() = default;

    virtual float normalisedToValue (float n) const = 0;
    virtual float valueToNormalised (float v) const = 0;

    // Called once by the owner right after construction (the curve slots are virtual).
    void buildTables();
    bool areTablesBuilt() const noexcept { return tablesBuilt; }

    float lookupValue (float normalised) const noexcept { return forward.lookup (normalised); }
    float lookupNormalised (float value) const noexcept { return inverse.lookup (value); }

    const InterpolationTable& getForwardTable() const noexcept { return forward; }
    const InterpolationTable& getInverseTable() const noexcept { return inverse; }

private:
    std::vector<float> positions, curveValues, sampledValues, inverseValues;
    InterpolationTable forward, inverse;
    bool tablesBuilt = false;
};
