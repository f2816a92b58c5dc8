/*
 * Turns a preset into a "Preset" XML element and back, with descriptive data as attributes and
 * values as param children keyed by name. Files, streams and text all lead to readFromXml, which
 * takes the attributes, then the values, then a subclass's extra data, and calls afterRead last.
 * Writing goes through createXml, and saveToFile replaces the file only once the text is made. The
 * PresetParameterNames passed in translates between indices and names; with a null one no values
 * are read or written.
 */
#include "content/Preset.h"
#include "content/ContentFiles.h"

#include <algorithm>

namespace
{
// A preset read or written on a worker thread (an import behind a progress window) gives up
// soon after its thread is asked to stop; the caller then checks the same flag and keeps
// nothing of the cut-off work. Elsewhere the flag is never set.
bool askedToStop (size_t& counter)
{
    // The thread is asked on every 1024th call only, which keeps the loops cheap; a list of 1000
    // entries therefore runs to its end.
    return (++counter & 1023) == 0 && juce::Thread::currentThreadShouldExit();
}
} // namespace

Preset::Preset (const juce::File& file, PresetParameterNames* pm, bool headerOnly)
{
    // A virtual call from a constructor runs Preset's own version, so the hooks of a subclass are
    // not reached from here. The result is dropped: an unreadable file leaves a preset with no
    // values that still bears the file's name.
    loadFromFile (file, pm, headerOnly);
}

Preset::Preset (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly, const juce::String& newName)
{
    readFromStream (stream, pm, headerOnly);
    // Set after reading, because readFromXml overwrites the name with the attribute, which may be
    // absent.
    name = newName;
}

void Preset::clearParameterValues()
{
    values.clear();
    indices.clear();
}

void Preset::addParameterValue (int index, const juce::String& text)
{
    values.push_back ({ index, text });
    // The range is half open, so index 7 adds just 7. A repeated index leaves the set as it is but
    // still adds a second entry to values.
    indices.addRange ({ index, index + 1 });
}

void Preset::sortValuesByIndex()
{
    // Stability matters: entries with the same index keep their order, so getValueText still finds
    // the one added last.
    std::stable_sort (values.begin(), values.end(),
                      [] (const PresetValue& a, const PresetValue& b) { return Comparator().compareElements (a, b) < 0; });
}

juce::String Preset::getValueText (int index) const
{
    // Searched from the back: with (3, "a") added before (3, "b"), index 3 gives "b".
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->index == index)
            return it->text;

    return {};
}

//==============================================================================
bool Preset::needsExactTags (const juce::StringArray& tags)
{
    for (const auto& t : tags)
        if (t.containsAnyOf (":|;%"))
            return true;

    return false;
}

juce::String Preset::encodeExactTags (const juce::StringArray& tags)
{
    juce::StringArray encoded;

    // The percent sign goes first, or the escapes added for the other characters would be escaped
    // again. The tag "a|b%" becomes "a%7Cb%25", which leaves "|" free as the separator.
    for (const auto& t : tags)
        encoded.add (t.replace ("%", "%25").replace ("|", "%7C").replace (":", "%3A").replace (";", "%3B"));

    return encoded.joinIntoString ("|");
}

juce::StringArray Preset::decodeExactTags (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, "|", "");

    // The percent sign comes last here: "%257C" must give the tag "%7C", and decoding "%25" first
    // would turn it into "|".
    for (auto& p : parts)
        p = p.replace ("%7C", "|").replace ("%3A", ":").replace ("%3B", ";").replace ("%25", "%");

    return parts;
}

void Preset::writeTagAttributes (juce::XmlElement& element, const juce::StringArray& tags)
{
    // Both are removed first, since readTagAttributes prefers taglist: one left from earlier tags
    // would hide the new ones.
    element.removeAttribute ("tags");
    element.removeAttribute ("taglist");

    if (tags.isEmpty())
        return;

    element.setAttribute ("tags", tags.joinIntoString ("|"));

    // The plain form reads text with a ":" as the older grouped form; the exact
    // list keeps such tags intact for our own readers.
    if (needsExactTags (tags))
        element.setAttribute ("taglist", encodeExactTags (tags));
}

juce::StringArray Preset::readTagAttributes (const juce::XmlElement& element)
{
    if (element.hasAttribute ("taglist"))
        return decodeExactTags (element.getStringAttribute ("taglist"));

    return parseTagList (element.getStringAttribute ("tags"));
}

//==============================================================================
std::unique_ptr<juce::XmlElement> Preset::createXml (PresetParameterNames* pm, bool withName) const
{
    auto xml = std::make_unique<juce::XmlElement> ("Preset");

    if (withName && name.isNotEmpty())       xml->setAttribute ("name", name);
    if (application.isNotEmpty())            xml->setAttribute ("application", application);
    if (category.isNotEmpty())               xml->setAttribute ("category", category);
    if (version.isNotEmpty())                xml->setAttribute ("version", version);
    if (metadata.author.isNotEmpty())        xml->setAttribute ("author", metadata.author);
    if (metadata.desc.isNotEmpty())          xml->setAttribute ("desc", metadata.desc);
    if (hasRating)                           xml->setAttribute ("rating", rating);

    writeTagAttributes (*xml, metadata.tags);

    // Added even when it stays empty, so readFromXml does not fall back to the legacy layout.
    auto* parameters = xml->createNewChildElement ("Parameters");

    if (pm != nullptr)
    {
        // Built from the last entry to the first: prepending takes constant time, while each
        // append walks the whole child list.
        size_t counter = 0;

        for (auto it = values.rbegin(); it != values.rend() && ! askedToStop (counter); ++it)
        {
            const auto& v = *it;
            const auto paramName = pm->getParameterName (v.index);

            if (paramName.isEmpty())
                continue;

            auto* param = new juce::XmlElement ("param");
            param->setAttribute ("name", paramName);
            param->setAttribute ("value", v.text);
            parameters->prependChildElement (param);
        }
    }

    auto extraData = std::make_unique<juce::XmlElement> ("ExtraData");
    writeExtraData (*extraData, pm);

    // Only child elements count here; attributes a subclass sets on ExtraData itself do not get it
    // written.
    if (extraData->getNumChildElements() > 0)
        xml->addChildElement (extraData.release());

    return xml;
}

juce::String Preset::createXmlText (PresetParameterNames* pm) const
{
    // The name is left out, as loadFromFile takes it from the file name.
    return ContentFiles::toText (*createXml (pm, false));
}

bool Preset::readFromXml (const juce::XmlElement* xml, PresetParameterNames* pm, bool headerOnly)
{
    clearParameterValues();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Preset"))
        return false;

    name = xml->getStringAttribute ("name");
    application = xml->getStringAttribute ("application");
    category = xml->getStringAttribute ("category");
    version = xml->getStringAttribute ("version");
    metadata.author = xml->getStringAttribute ("author");
    metadata.desc = xml->getStringAttribute ("desc");
    metadata.tags = readTagAttributes (*xml);

    if (xml->hasAttribute ("rating"))
    {
        const int r = xml->getIntAttribute ("rating");

        // Text that is no number reads as 0, so it is ignored along with anything else outside 1
        // to 5.
        if (r >= 1 && r <= 5)
        {
            rating = r;
            hasRating = true;
        }
    }

    // A header read ends with values empty and without the hooks having run.
    if (headerOnly)
        return true;

    const juce::XmlElement* parameters = nullptr;
    const juce::XmlElement* extraData = nullptr;

    for (auto* child : xml->getChildIterator())
    {
        if (parameters == nullptr && child->getTagName().equalsIgnoreCase ("Parameters"))
            parameters = child;
        else if (extraData == nullptr && child->getTagName().equalsIgnoreCase ("ExtraData"))
            extraData = child;
    }

    if (parameters != nullptr)
        readParameters (*parameters, pm);
    else
        readLegacyParameters (*xml, pm);

    if (extraData != nullptr)
        readExtraData (*extraData, pm);

    afterRead (pm);
    return true;
}

void Preset::readParameters (const juce::XmlElement& parameters, PresetParameterNames* pm)
{
    if (pm == nullptr)
        return;

    size_t counter = 0;

    for (auto* param : parameters.getChildIterator())
    {
        if (askedToStop (counter))
            return;

        const int index = pm->getIndexOf (param->getStringAttribute ("name"));

        // Names the table does not know give -1 and are skipped, so a preset with unknown
        // parameters still loads.
        if (index >= 0)
            addParameterValue (index, param->getStringAttribute ("value"));
    }
}

void Preset::readLegacyParameters (const juce::XmlElement& preset, PresetParameterNames* pm)
{
    if (pm == nullptr)
        return;

    size_t counter = 0;

    for (auto* param : preset.getChildIterator())
    {
        if (askedToStop (counter))
            return;

        // Here the values sit directly under the root, among other elements such as ExtraData, so
        // the tag name has to be checked.
        if (! param->getTagName().equalsIgnoreCase ("param"))
            continue;

        const int index = pm->getIndexOf (param->getStringAttribute ("name"));

        if (index >= 0)
            addParameterValue (index, param->getStringAttribute ("value"));
    }
}

bool Preset::readFromXmlText (const juce::String& text, PresetParameterNames* pm, bool headerOnly)
{
    const auto xml = ContentFiles::parseXml (text, headerOnly);

    if (xml == nullptr)
    {
        clearParameterValues();
        return false;
    }

    return readFromXml (xml.get(), pm, headerOnly);
}

bool Preset::readFromStream (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly)
{
    juce::String text;

    if (! ContentFiles::readText (stream, text))
    {
        clearParameterValues();
        return false;
    }

    return readFromXmlText (text, pm, headerOnly);
}

bool Preset::loadFromFile (const juce::File& file, PresetParameterNames* pm, bool headerOnly)
{
    bool ok = false;
    const auto xml = ContentFiles::parseXmlFile (file, headerOnly);

    if (xml != nullptr)
        ok = readFromXml (xml.get(), pm, headerOnly);

    // Set last so the file name wins over the name attribute, and set even when reading failed.
    name = ContentFiles::nameFromPath (file.getFullPathName());
    return ok;
}

bool Preset::saveToFile (const juce::File& file, PresetParameterNames* pm) const
{
    const auto text = createXmlText (pm);

    // A text cut off because the thread was asked to stop is never written.
    if (juce::Thread::currentThreadShouldExit())
        return false;

    return ContentFiles::replaceWithTextAtomically (file, text);
}
