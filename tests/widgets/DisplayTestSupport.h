#pragma once

// Shared pieces of the display tests: a skin in memory that also carries a font entry (the
// embedded DejaVu face, so text widths never depend on the machine's fonts), an element reader
// and a rendering helper.

#include "BrumveltBinaryData.h"
#include "ControlTestSupport.h"

namespace display_test
{
// The font entry name the test skins carry.
inline const char* const fontEntry = "Display.ttf";

class FontSkin : public controls_test::ControlSkin
{
public:
    explicit FontSkin (ParameterManager* manager) : ControlSkin (manager) {}

    bool hasEntry (const juce::String& entryName) override
    {
        return entryName == fontEntry || ControlSkin::hasEntry (entryName);
    }

    void readEntry (const juce::String& entryName, juce::MemoryBlock& destination) override
    {
        if (entryName == fontEntry)
            destination.replaceAll (BrumveltData::FontRegular_ttf, (size_t) BrumveltData::FontRegular_ttfSize);
    }

    // A description whose root panel is the given XML (entry name without ".k48gui").
    void addDescription (const juce::String& name, const juce::String& panelXml)
    {
        descriptions[name + ".k48gui"] = "<PluginEditor gui_ver=\"10101\" id=\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\">"
                                         + panelXml + "</PluginEditor>";
    }

    juce::String readEntryAsString (const juce::String& entryName) override
    {
        const auto found = descriptions.find (entryName);
        return found != descriptions.end() ? found->second : juce::String();
    }

    juce::ValueTree loadDescriptionTree (const juce::String& descriptionName) override
    {
        const auto xml = juce::XmlDocument::parse (readEntryAsString (descriptionName));
        if (xml == nullptr)
            return {};
        setLoadedDescriptionName (descriptionName);
        return juce::ValueTree::fromXml (*xml);
    }

private:
    std::map<juce::String, juce::String> descriptions;
};

// The font a display built from `<font name="Display.ttf" height=h/>` gets.
inline juce::Font embeddedFont (float height)
{
    FontSkin skin (nullptr);
    auto font = skin.getTypeface (fontEntry);
    font.setHeight (height);
    return font;
}

// The component painted into an image of its size (transparent background).
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Whether any pixel of the image has exactly this opaque colour.
inline bool hasPixel (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}

inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace display_test
