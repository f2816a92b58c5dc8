#pragma once

#include <cstddef>
#include <vector>

// A tabulated function read with linear interpolation; the engine's soft clippers use
// the tanh table instead of calling tanh per sample.
class LookupTable
{
public:
    LookupTable() = default;

    // tanh over [-6, 6): 120000 entries, 10000 per unit.
    void buildTanh();
    void build (int size, double minX, double scale, double (*function) (double));

    double lookup (double x) const noexcept
    {
        if (x <= minX)
            return data[0];
        if (x >= maxX)
            return data[(size_t) size - 1];
        const double p = (x - minX) * scale;
        const int i = (int) p;
        if (i < size - 1)
            return data[(size_t) i] + (data[(size_t) i + 1] - data[(size_t) i]) * (p - i);
        return data[(size_t) i];
    }

    int getSize() const noexcept { return size; }
    // The last stored entry (what lookup gives at and beyond the upper end).
    double getLastEntry() const noexcept { return data.back(); }

private:
    int size = 0;
    std::vector<double> data { 0.0 };
    double scale = 1.0;
    double minX = 0.0;
    double maxX = 0.0;
};
