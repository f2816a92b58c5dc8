#pragma once

#include "support/TestHelpers.h"
#include <juce_events/juce_events.h>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace content_test
{
// Delivers every message already posted to the message thread (the test thread).
inline void pumpMessages()
{
    for (int i = 0; i < 10000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace content_test

#include "content/PresetParameterNames.h"
#include <map>

namespace content_test
{
// A small parameter table: index <-> name, as the parameter manager answers.
struct FakeParameterNames : PresetParameterNames
{
    FakeParameterNames()
    {
        for (auto [index, name] : std::initializer_list<std::pair<int, const char*>> {
                 { 0, "BD Level" }, { 1, "BD Tune" }, { 2, "SD Level" }, { 30, "Kit Volume" },
                 { 270, "Scene Preset" }, { 271, "Drum Kit Preset" }, { 273, "Int Seq" } })
        {
            byIndex[index] = name;
            byName[name] = index;
        }
    }

    int getIndexOf (const juce::String& n) const override
    {
        auto it = byName.find (n);
        return it == byName.end() ? -1 : it->second;
    }

    juce::String getParameterName (int index) const override
    {
        auto it = byIndex.find (index);
        return it == byIndex.end() ? juce::String() : it->second;
    }

    bool isDrumMachineTable() const override { return drumMachine; }

    std::map<int, juce::String> byIndex;
    std::map<juce::String, int> byName;
    bool drumMachine = true;
};
} // namespace content_test
