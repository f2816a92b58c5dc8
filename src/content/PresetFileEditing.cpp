/*
 * Changes one attribute of a stored preset and carries the same change over to the loaded one.
 * apply parses the file, edits the element and replaces the file; updateCurrentMetadata makes the
 * matching change in the owner's metadata if the locations agree.
 */
#include "content/PresetsDirectoryContent.h"

namespace PresetFileEditing
{
bool apply (const juce::File& file, const Change& change)
{
    auto xml = ContentFiles::parseXmlFile (file);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Preset"))
        return false;

    switch (change.field)
    {
        case Field::tags:
            Preset::writeTagAttributes (*xml, change.tags);
            break;

        case Field::author:
        case Field::desc:
        {
            const char* attribute = change.field == Field::author ? "author" : "desc";

            // An empty text removes the attribute, matching createXml, which leaves empty ones
            // out.
            if (change.text.isEmpty())
                xml->removeAttribute (attribute);
            else
                xml->setAttribute (attribute, change.text);
            break;
        }
    }

    return ContentFiles::replaceWithTextAtomically (file, ContentFiles::toText (*xml));
}

void updateCurrentMetadata (ContentHost* owner, int type, const juce::String& location, const Change& change)
{
    if (owner == nullptr)
        return;

    // Read and written back as one piece: a load in between would get the old item's metadata.
    owner->runExclusively ([&]
    {
        auto current = owner->getCurrentPresetMetadata (type);

        // Checked within the exclusive work, since a load just before it may have made another
        // item current, whose metadata must stay untouched.
        if (current.location != location)
            return;

        switch (change.field)
        {
            case Field::tags:   current.tags = change.tags; break;
            case Field::author: current.author = change.text; break;
            case Field::desc:   current.desc = change.text; break;
        }

        owner->setCurrentPresetMetadata (type, current);
    });
}
} // namespace PresetFileEditing
