#pragma once

#include "content/DirectoryContent.h"
#include "content/ContentFiles.h"
#include "content/ScenePreset.h"

#include <thread>
#include <utility>

// Edits one descriptive attribute of a stored preset file in place: every
// other attribute, value and extra datum of the file stays as it was.
namespace PresetFileEditing
{
enum class Field { tags, author, desc };

struct Change
{
    Field field;
    juce::StringArray tags;
    juce::String text;
};

// Rewrites the file atomically; false (file untouched) when it is not a readable preset file.
bool apply (const juce::File& file, const Change& change);

// The owner's current metadata follows the edit only when the edited item is the loaded one.
void updateCurrentMetadata (ContentHost* owner, int type, const juce::String& location, const Change& change);
} // namespace PresetFileEditing

// A folder source of preset files; T is Preset or ScenePreset.
template <typename T>
class PresetsDirectoryContent : public DirectoryContent
{
public:
    PresetsDirectoryContent (ContentHost* o, const juce::String& n, int t,
                             const juce::File& f, const juce::String& ext)
        : DirectoryContent (o, n, t, f, ext) {}

    ContentItem::Ptr createItem (const juce::File& file) override
    {
        // The header is the same for every kind of preset; no need to build a whole scene.
        Preset preset (file, getParameterNames(), true);
        auto item = std::make_shared<ContentItem>();
        item->name = ContentFiles::nameFromPath (file.getFullPathName());
        item->metadata = preset.metadata;
        item->metadata.location = name + "/" + preset.name;
        return item;
    }

    juce::String currentStateText() override
    {
        T preset;

        if (owner != nullptr)
            owner->capturePreset (preset, type);

        return preset.createXmlText (getParameterNames());
    }

    std::function<bool (const juce::File&)> captureCurrentState() override
    {
        // A save that becomes the loaded item writes the very capture it is adopted with.
        auto preset = keptForSave (false);

        if (preset == nullptr)
        {
            preset = std::make_shared<T>();

            if (owner != nullptr)
                owner->capturePreset (*preset, type);
        }

        auto* names = getParameterNames();
        return [preset, names] (const juce::File& file) { return preset->saveToFile (file, names); };
    }

    ContentItem::Ptr importFile (const juce::File& source, const juce::File& target) override
    {
        T preset;

        // Something that is not a preset file is refused rather than stored as an empty preset.
        if (! preset.loadFromFile (source, getParameterNames(), false))
            return nullptr;

        // An import asked to stop keeps nothing of a preset it read only in part.
        if (juce::Thread::currentThreadShouldExit())
            return nullptr;

        if (owner != nullptr && owner->getPresetTypeVersion (type).isNotEmpty())
            preset.version = owner->getPresetTypeVersion (type);

        if (! preset.saveToFile (target, getParameterNames()))
            return nullptr;

        auto item = std::make_shared<ContentItem>();
        item->name = ContentFiles::nameFromPath (target.getFullPathName());
        item->metadata = preset.metadata;
        return item;
    }

    ReadItem readItemFile (const juce::File& file) override
    {
        auto preset = std::make_shared<T>();

        // A file that does not read as a preset changes nothing in the engine.
        if (owner == nullptr || ! preset->loadFromFile (file, getParameterNames(), false))
            return {};

        preset->metadata.location = name + "/" + preset->name;
        return [this, preset]
        {
            owner->loadPresetFromContent (*preset, type, true);
            return true;
        };
    }

    ReadItem readFromXmlText (const juce::String& text) override
    {
        auto preset = std::make_shared<T>();

        if (owner == nullptr || ! preset->readFromXmlText (text, getParameterNames(), false))
            return {};

        return [this, preset]
        {
            owner->loadPresetFromContent (*preset, type, false);
            return true;
        };
    }

    std::function<void()> keepCurrentState() override
    {
        return owner != nullptr ? owner->keepLoadedState (type) : std::function<void()>();
    }

    bool writeTagsToFile (const juce::File& file, const juce::StringArray& tags) override
    {
        return edit (file, { PresetFileEditing::Field::tags, tags, {} });
    }

    bool writeAuthorToFile (const juce::File& file, const juce::String& author) override
    {
        return edit (file, { PresetFileEditing::Field::author, {}, author });
    }

    bool writeDescriptionToFile (const juce::File& file, const juce::String& desc) override
    {
        return edit (file, { PresetFileEditing::Field::desc, {}, desc });
    }

protected:
    std::function<bool()> keepForSavedItem (const juce::String& itemName) override
    {
        if (owner == nullptr)
            return {};

        auto kept = std::make_shared<T>();
        std::uint64_t generation = 0;

        // The capture and the load it was made from, in one piece.
        owner->runExclusively ([&]
        {
            owner->capturePreset (*kept, type);
            generation = owner->getHeldLoad (type);
        });

        {
            const juce::ScopedLock sl (keptLock);
            keptCapture = { std::this_thread::get_id(), kept };
        }

        // A file that is read names its preset after itself: the saved item's name and place.
        return [this, kept, itemName, generation]
        {
            return owner->adoptSavedPreset (*kept, type, itemName, name + "/" + itemName, generation);
        };
    }

    void savedAsLoaded() override { keptForSave (true); }

private:
    // The capture keepForSavedItem kept, for the file its save writes on the same thread; with
    // done, it is given up.
    std::shared_ptr<T> keptForSave (bool done)
    {
        const juce::ScopedLock sl (keptLock);

        if (keptCapture.second == nullptr || keptCapture.first != std::this_thread::get_id())
            return {};

        return done ? std::exchange (keptCapture.second, {}) : std::make_shared<T> (*keptCapture.second);
    }

    juce::CriticalSection keptLock;
    std::pair<std::thread::id, std::shared_ptr<T>> keptCapture;

    bool edit (const juce::File& file, const PresetFileEditing::Change& change)
    {
        if (! PresetFileEditing::apply (file, change))
            return false;

        PresetFileEditing::updateCurrentMetadata (owner, type, name + "/" + ContentFiles::nameFromPath (file.getFullPathName()), change);
        return true;
    }
};

// The scene type's sources also hand out a whole scene by item name (the scene browser shows its patterns).
class SceneContent
{
public:
    virtual ~SceneContent() = default;
    virtual ScenePreset loadScenePreset (const juce::String& itemName) = 0;
};

class SceneDirectoryContent : public SceneContent, public PresetsDirectoryContent<ScenePreset>
{
public:
    using PresetsDirectoryContent<ScenePreset>::PresetsDirectoryContent;

    ScenePreset loadScenePreset (const juce::String& itemName) override
    {
        const auto f = getItemFile (itemName);

        if (f == juce::File())
            return {};

        return ScenePreset (f, getParameterNames(), false);
    }
};
