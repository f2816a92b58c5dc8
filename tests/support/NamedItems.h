#pragma once

#include "frame/BasePlugin.h"

namespace testing_support
{
// Loads a preset type's item by name as the browser loads what is picked: the item of the
// user's content when it lists the name, of the factory's otherwise, through its source.
inline bool loadNamedItem (BasePlugin& engine, const juce::String& name, int type)
{
    const auto item = engine.findContentItemForFile (name, type);
    return item != nullptr && item->source != nullptr && item->source->loadItem (*item);
}
} // namespace testing_support
