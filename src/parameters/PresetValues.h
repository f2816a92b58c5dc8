#pragma once

#include "parameters/Parameter.h"

// The parameter values a preset carries: (index, text) entries and the set of their indices.
// The content library's preset builds on this record.
class PresetValues
{
public:
    struct Entry
    {
        int index = -1;
        juce::String text;
    };

    // Orders entries by parameter index, ascending.
    struct Comparator
    {
        static int compareElements (const Entry& a, const Entry& b) noexcept { return a.index - b.index; }
    };

    virtual ~PresetValues() = default;

    void clearParameterValues();
    void addParameterValue (const Parameter* parameter);
    void addParameterValue (int index, const juce::String& text);
    void sortParameterValues();

    const juce::Array<Entry>& getParameterValues() const noexcept { return entries; }
    const juce::SparseSet<int>& getParameterIndices() const noexcept { return indices; }

private:
    juce::Array<Entry> entries;
    juce::SparseSet<int> indices;
};
