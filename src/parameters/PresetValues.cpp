/*
 * Keeps the entry list and the index set in step as values are added or cleared.
 */
#include "parameters/PresetValues.h"

void PresetValues::clearParameterValues()
{
    entries.clearQuick();
    indices.clear();
}

void PresetValues::addParameterValue (const Parameter* parameter)
{
    if (parameter != nullptr)
        addParameterValue (parameter->getIndex(), parameter->getText());
}

void PresetValues::addParameterValue (int index, const juce::String& text)
{
    // A repeated index appends a second entry, while the set holds it once.
    entries.add ({ index, text });
    indices.addRange ({ index, index + 1 });
}

void PresetValues::sortParameterValues()
{
    Comparator comparator;
    entries.sort (comparator, true);
}
