#pragma once

#include "browser/BrowserTestSupport.h"
#include "content/Preset.h"
#include "sequencer/Pattern.h"

namespace bench
{
// The browser tests' quiet host (one parameter, "BD Level"), with the pattern calls a pattern
// source makes: nothing is ever loaded here.
struct BenchHost : browser_test::QuietHost, PatternHost
{
    explicit BenchHost (juce::File root) : QuietHost (root.getChildFile ("settings")) {}

    void loadPatternIntoCurrentSlot (const Pattern&) override {}
    void setCurrentPatternMetadata (const ItemMetadata&) override {}
    int copySelectedPattern (Pattern&) override { return -1; }
    bool remapImportedPatternTree (const juce::String&, juce::ValueTree&) override { return false; }
};
} // namespace bench
