#pragma once

#include <juce_core/juce_core.h>

// The translation between parameter indices and names that preset files need.
// The parameter manager provides it; presets themselves stay plain values.
class PresetParameterNames
{
public:
    virtual ~PresetParameterNames() = default;

    // Exact, case-sensitive lookup; -1 when there is no such parameter.
    virtual int getIndexOf (const juce::String& name) const = 0;

    // Empty when the index has no parameter.
    virtual juce::String getParameterName (int index) const = 0;

    // True for the drum machine's manager (scene presets read "Int Seq" only then).
    virtual bool isDrumMachineTable() const { return false; }
};
