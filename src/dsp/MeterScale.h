#pragma once

#include <cstddef>
#include <array>

// Maps a sample to a meter position 0..1 over -24 dB .. maxDb through 256 entries.
class MeterScale
{
public:
    explicit MeterScale (double maxDb);

    // Position of a signed sample: index = trunc(x * 128 / maxGain + 128), limited to 0..255.
    int indexOf (double x) const noexcept
    {
        const double p = x * centre / maximumGain + centre;
        if (! (p > 0.0))
            return 0;
        return p >= 255.0 ? 255 : (int) p;
    }

    double position (double x) const noexcept { return table[(size_t) indexOf (x)]; }

    // The 256 positions, index 0 first.
    const double* getTable() const noexcept { return table.data(); }
    double getEntry (int index) const noexcept { return table[(size_t) index]; }
    // Positions below it show as silence.
    double getFloor() const noexcept { return floor; }
    double getCentre() const noexcept { return centre; }
    double getMaximumGain() const noexcept { return maximumGain; }

private:
    std::array<double, 256> table {};
    int size = 256;
    double centre = 128.0;
    double maximumGain = 1.0;
    double floor = 0.0630957344480193;
};
