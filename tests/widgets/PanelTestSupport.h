/*
 * Lets widget tests run without skin files or system fonts. MemorySkin answers the skin's queries
 * from two maps that a test fills beforehand, and elementFromXml makes the element from which a
 * component is built. The finished component goes through paintAlone into an image, and
 * areaOfColour finds where a colour landed in it. EmbeddedFontScope has to be alive during
 * painting if the result depends on text.
 */
#pragma once

#include "widgets/Skin.h"
#include "BrumveltBinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

namespace panels_test
{
// A skin held in memory: descriptions and other text entries by exact name, images by name.
class MemorySkin : public Skin
{
public:
    // The base class receives nullptr; entries come from the two maps by way of the overrides
    // below.
    MemorySkin() : Skin (nullptr) {}

    // Adding a name a second time replaces the earlier text.
    void addText (const juce::String& entryName, const juce::String& text) { texts[entryName] = text; }
    void addImage (const juce::String& entryName, juce::Image image) { images[entryName] = image; }

    // A description whose root panel is the given XML (entry name without ".k48gui").
    void addDescription (const juce::String& name, const juce::String& panelXml)
    {
        // The outer element matters: loadDescriptionTree rejects a document whose root tag is not
        // PluginEditor.
        addText (name + ".k48gui", "<PluginEditor gui_ver=\"10101\" id=\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\">"
                                       + panelXml + "</PluginEditor>");
    }

    juce::Image getImage (const juce::String& entryName) override
    {
        const auto found = images.find (entryName);
        // A missing name gives a null image, and the match is case-sensitive.
        return found != images.end() ? found->second : juce::Image();
    }

    bool hasEntry (const juce::String& entryName) override
    {
        // Ignores case, unlike the functions that fetch an entry: with 'bg800x600.png' stored,
        // 'BG800x600.png' is reported as present while getImage returns a null image for it.
        for (const auto& [name, text] : texts)
            if (name.equalsIgnoreCase (entryName))
                return true;
        for (const auto& [name, image] : images)
            if (name.equalsIgnoreCase (entryName))
                return true;
        return false;
    }

    juce::String readEntryAsString (const juce::String& entryName) override
    {
        const auto found = texts.find (entryName);
        return found != texts.end() ? found->second : juce::String();
    }

    juce::ValueTree loadDescriptionTree (const juce::String& descriptionName) override
    {
        // An empty name selects the first text in the map's sorted order, not the one added first.
        const auto entryName = descriptionName.isEmpty() ? (texts.empty() ? juce::String() : texts.begin()->first)
                                                         : descriptionName;
        const auto xml = juce::XmlDocument::parse (readEntryAsString (entryName));
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PluginEditor"))
            return {};
        // Reached only after the text has parsed and its root tag fits, so a failed load leaves
        // the recorded name as it was.
        setLoadedDescriptionName (entryName);
        return juce::ValueTree::fromXml (*xml);
    }

    void readEntry (const juce::String& entryName, juce::MemoryBlock& destination) override
    {
        const auto found = texts.find (entryName);
        // Appends, so bytes already in the destination stay. The length is in UTF-8 bytes without
        // the terminating zero; a missing entry adds nothing.
        if (found != texts.end())
            destination.append (found->second.toRawUTF8(), found->second.getNumBytesAsUTF8());
    }

private:
    std::map<juce::String, juce::String> texts;
    std::map<juce::String, juce::Image> images;
};

// Malformed XML gives an invalid tree rather than an error.
inline juce::ValueTree elementFromXml (const juce::String& xmlText)
{
    const auto xml = juce::XmlDocument::parse (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Made anew for every caller: a typeface kept in a static would outlive JUCE's shutdown.
inline juce::Typeface::Ptr embeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BrumveltData::FontRegular_ttf,
                                                    (size_t) BrumveltData::FontRegular_ttfSize);
}

inline juce::Font embeddedFont (float height)
{
    return juce::Font (embeddedTypeface()).withHeight (height);
}

// While it lives, text drawn with the default font uses the embedded face, never a system font.
class EmbeddedFontScope
{
public:
    // The typeface is set before the look-and-feel becomes the default, and the cache is cleared
    // last so that faces cached by earlier tests are not reused.
    EmbeddedFontScope()
    {
        lookAndFeel.setDefaultSansSerifTypeface (embeddedTypeface());
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    ~EmbeddedFontScope()
    {
        // Runs before the member lookAndFeel is destroyed, so JUCE is never left with a default
        // that no longer exists. It restores JUCE's own default, not a previously set one, so
        // scopes must not be nested.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

private:
    juce::LookAndFeel_V4 lookAndFeel;
};

// The component painted alone (without its children) into a transparent image.
inline juce::Image paintAlone (juce::Component& component)
{
    // At least 1 by 1, because an image without area is not valid. The final true clears it to
    // transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paint (g);
    return image;
}

// The smallest rectangle holding every pixel of the image that has this colour (empty: none).
inline juce::Rectangle<int> areaOfColour (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> area;
    bool found = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The alpha test keeps untouched pixels out, which read as black and would match a
            // search for black. The tolerance admits smoothed edges: for a red of 255, 216 still
            // matches and 215 does not.
            if (pixel.getAlpha() > 0 && std::abs ((int) pixel.getRed() - (int) colour.getRed()) < 40
                && std::abs ((int) pixel.getGreen() - (int) colour.getGreen()) < 40
                && std::abs ((int) pixel.getBlue() - (int) colour.getBlue()) < 40)
            {
                const juce::Rectangle<int> pixelArea (x, y, 1, 1);
                // The first hit replaces the empty start value and later ones enlarge it: pixels
                // (3, 5) and (7, 2) give x 3, y 2, width 5, height 4.
                area = found ? area.getUnion (pixelArea) : pixelArea;
                found = true;
            }
        }
    return area;
}
} // namespace panels_test
