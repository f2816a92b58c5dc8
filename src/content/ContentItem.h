#pragma once

#include "sequencer/ItemMetadata.h"
#include <memory>

class ContentSource;

// One listed item. Records are shared: a holder (the browser, a background
// operation) keeps its record valid after the source's list has changed.
struct ContentItem
{
    using Ptr = std::shared_ptr<ContentItem>;

    ContentSource* source = nullptr;
    juce::String name;
    ItemMetadata metadata;
    bool pinned = false;
    bool favourite = false;

    // The tags the item itself carries (without the user's tags on read-only sources).
    juce::StringArray ownTags;
};
