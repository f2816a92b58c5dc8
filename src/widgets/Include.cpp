#include "widgets/Include.h"
#include "parameters/SharedIdentifiers.h"
#include "parameters/BoundedXml.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/Skin.h"
#include "widgets/SkinLimits.h"

namespace
{
const juce::Identifier sourceAttribute { "source" };
constexpr int includePlaceholderSize = 100;

// The XML parser recurses once per level of nesting and keeps every element, so a
// description is measured before it is parsed: too large, too many elements or too deep
// and it is not parsed at all. Comments, CDATA, processing instructions and quoted
// attribute values are skipped so that their text is not taken for tags.
bool isWithinDescriptionLimits (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > SkinLimits::maxDescriptionBytes)
        return false;

    int elements = 0, depth = 0;
    auto p = text.getCharPointer();

    auto skipPast = [&p] (const char* terminator)
    {
        const auto found = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII (terminator));
        if (found.isEmpty())
            p = found;
        else
            p = found + (int) std::strlen (terminator);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            skipPast ("]]>");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
            skipPast ("?>");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<!"), 2) == 0)
            skipPast (">");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("</"), 2) == 0)
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (">");
        }
        else
        {
            if (++elements > SkinLimits::maxElements || ++depth > SkinLimits::maxElementDepth)
                return false;

            ++p;
            juce::juce_wchar quote = 0, previous = 0;
            while (! p.isEmpty())
            {
                const auto c = *p;
                ++p;
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    if (previous == '/')
                        --depth;
                    break;
                }
                previous = c;
            }
        }
    }
    return true;
}

// Every include reads and parses its description anew, so a skin that includes a large
// description thousands of times would keep the loader (which holds the message-manager
// lock) busy for minutes. The text read for includes in one load is therefore bounded; a
// real GUI's includes use a tiny part of it. One slot per thread: the skin being built and
// its component count, which grows with every include built in a load and restarts with
// the next load.
constexpr juce::int64 includeTextBudget = 16 * 1024 * 1024;

struct IncludeTextUsage
{
    const Skin* skin = nullptr;
    int componentsBuilt = 0;
    juce::int64 bytes = 0;
};

thread_local IncludeTextUsage includeTextUsage;

IncludeTextUsage& usageFor (const Skin& skin)
{
    auto& usage = includeTextUsage;
    if (usage.skin != &skin || skin.getNumComponentsBuilt() <= usage.componentsBuilt)
        usage = { &skin, 0, 0 };
    usage.componentsBuilt = skin.getNumComponentsBuilt();
    return usage;
}

juce::ValueTree readIncludedPanelElement (Skin& skin, const juce::String& entryName)
{
    auto& usage = usageFor (skin);
    if (usage.bytes >= includeTextBudget)
        return {};

    const auto text = skin.readEntryAsString (entryName);
    usage.bytes += (juce::int64) text.getNumBytesAsUTF8();
    if (text.isEmpty() || ! isWithinDescriptionLimits (text))
        return {};

    const auto xml = BoundedXml::parse (text, SkinLimits::maxDescriptionBytes);
    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml).getChildWithName ("Panel");
}
} // namespace

Include::Include (const juce::ValueTree& element, Skin& skin)
{
    setName (element.getProperty ("name").toString());
    setTopLeftPosition (readPosition (element));

    const auto entryName = element.getProperty (sourceAttribute).toString() + SharedIdentifiers::guiExtension();

    // A description that is already being built (the include includes itself, directly or
    // through others) or one nested too deep is refused and shows the placeholder.
    if (skin.enterDescription (entryName))
    {
        const auto panelElement = readIncludedPanelElement (skin, entryName);
        if (panelElement.isValid())
            panel.reset (skin.createComponent (panelElement));
        skin.leaveDescription (entryName);
    }

    if (panel != nullptr)
    {
        addAndMakeVisible (*panel);
        setSize (panel->getWidth(), panel->getHeight());
        return;
    }

    setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::includePlaceholder), includePlaceholderSize, includePlaceholderSize);
}

Include::~Include()
{
    panel.reset();
}

void Include::paint (juce::Graphics& g)
{
    if (panel != nullptr)
        return;

    g.setColour (juce::Colour (0xff000000));
    g.drawRect (getLocalBounds(), 1);
}
