#pragma once

#include "browser/ContentBrowser.h"
#include "browser/SceneBrowser.h"

#include <memory>

// The content browsers of the drum-machine editor, one per preset type: scenes (0), drum kits
// (1), the master bus (2), patterns (3) and each instrument (4 to 10). The editor lays them
// inside itself under the preset bars and keeps them for its own lifetime.
namespace DrumBrowsers
{
// The browser of a preset type with its words ("drum kit", "preset", "presets"); null for a
// type the drum machine has no browser for.
std::unique_ptr<ContentBrowser> create (BasePluginEditor& editor, int presetType);

// What the browser of a preset type saves when just built, without building it; an invalid
// tree when only a built one can tell (the sequencer browser with banks of the older version).
juce::ValueTree createStartingState (BasePluginEditor& editor, int presetType);

// Shows a hidden browser inside the editor: visible and in front, its Escape and Return left to
// the editor, the current item kept as the one a Cancel returns to, the list scrolled to it and
// focused, and then its onOpen.
void open (ContentBrowser& browser);
} // namespace DrumBrowsers
