#pragma once

// One changed engine parameter as the sound core reads it: the four getters of the
// parameter taken once, so the core needs no parameter-model class on the audio side.
struct ParameterReading
{
    int id = -1;            // the parameter's index
    double value = 0.0;     // real value in the parameter's unit
    double normalised = 0.0;
    int intValue = 0;       // for enums the item index
    bool boolValue = false;
    int row = 0;            // id minus the first id of the receiving block (set by the core)

    static ParameterReading make (int id, double value, double normalised, int intValue, bool boolValue)
    {
        ParameterReading r;
        r.id = id;
        r.value = value;
        r.normalised = normalised;
        r.intValue = intValue;
        r.boolValue = boolValue;
        return r;
    }

    // Square level (OutputVolume curve), computed in single precision: 4 n^2.
    double squareLevel() const noexcept { const float n = (float) normalised; return (double) (4.0f * n * n); }
    // Strip level law 16 n^4.
    double stripLevel() const noexcept { return 16.0 * normalised * normalised * normalised * normalised; }
    // A send at the bottom of its dB range (shown as "-inf", about 1e-16) is off: gain 0,
    // so its silent paths and buses can rest.
    static constexpr double sendFloorDb = -320.0;
    double sendGain (double gain) const noexcept { return value <= sendFloorDb ? 0.0 : gain; }
};
