/*
 * Reads presets from the streams of a package, where an item's name is supplied by the caller and
 * not taken from the preset text. Listing reads headers only, while loading is split:
 * readItemStream parses at once and returns a function that hands the result to the owner.
 */
#pragma once

#include "content/PackageContent.h"
#include "content/PresetsDirectoryContent.h"

// A package source of preset items; T is Preset or ScenePreset.
template <typename T>
class PresetsPackageContent : public PackageContent
{
public:
    using PackageContent::PackageContent;

    ContentItem::Ptr createItem (juce::InputStream& stream, const juce::String& itemName) override
    {
        Preset preset (stream, getParameterNames(), true, itemName);
        auto item = std::make_shared<ContentItem>();
        item->name = itemName;
        item->metadata = preset.metadata;
        item->metadata.location = name + "/" + itemName;
        return item;
    }

    ReadItem readItemStream (juce::InputStream& stream, const juce::String& itemName) override
    {
        auto preset = std::make_shared<T>();

        if (owner == nullptr || ! preset->readFromStream (stream, getParameterNames(), false))
            return {};

        // Set after reading, which overwrites the name.
        preset->name = itemName;
        preset->metadata.location = name + "/" + itemName;
        // The shared pointer keeps the parsed preset alive until the function runs; this source
        // and its owner must still exist then.
        return [this, preset]
        {
            owner->loadPresetFromContent (*preset, type, true);
            return true;
        };
    }
};

class ScenePackageContent : public SceneContent, public PresetsPackageContent<ScenePreset>
{
public:
    using PresetsPackageContent<ScenePreset>::PresetsPackageContent;

    ScenePreset loadScenePreset (const juce::String& itemName) override
    {
        if (auto stream = createItemStream (itemName))
            return ScenePreset (*stream, getParameterNames(), false, {});

        // An item without a stream gives a default scene.
        return {};
    }
};
