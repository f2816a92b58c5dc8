#pragma once

#include <juce_core/juce_core.h>

// One kind of preset: which parameters it holds, which one shows its name, its version.
struct PresetTypeInfo
{
    int nameParameterId = -1;
    juce::SparseSet<int> parameterIds;
    juce::String version;
};
