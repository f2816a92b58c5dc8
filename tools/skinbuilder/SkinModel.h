#pragma once

#include "content/PackageWriter.h"

#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

// What a layout describes: elements of a GUI description, images and raw entries,
// collected in the order they are added (which is the package's archive order).
namespace SkinBuilder
{
// Design pixels to skin pixels.
struct Scale
{
    float factor = 1.0f;

    int operator() (int designPixels) const { return juce::roundToInt ((float) designPixels * factor); }
    float f (float designPixels) const { return designPixels * factor; }
};

// One element of a ".k48gui" description; attributes keep the order they were set in.
class Element
{
public:
    explicit Element (const juce::String& type) : type (type) {}

    Element& set (const juce::String& name, const juce::String& value);
    Element& set (const juce::String& name, const char* value) { return set (name, juce::String (value)); }
    Element& set (const juce::String& name, int value) { return set (name, juce::String (value)); }
    Element& colour (const juce::String& name, juce::uint32 argb);

    // "x", "y" (and "w", "h" when given) in skin pixels.
    Element& at (const Scale& s, int x, int y);
    Element& box (const Scale& s, int x, int y, int w, int h);

    Element& add (Element child);
    // The children of this element's "controls" child (made on first use).
    Element& control (Element child);

    const juce::String& getType() const noexcept { return type; }
    std::unique_ptr<juce::XmlElement> toXml() const;

private:
    juce::String type;
    std::vector<std::pair<juce::String, juce::String>> attributes;
    std::vector<Element> children;
};

// The root of a description: "PluginEditor" with its header attributes.
Element makeDescriptionRoot (const juce::String& id, const juce::String& guiVersion, const juce::String& application);

class SkinPackage
{
public:
    // A description entry, name without ".k48gui" unless the name already carries an extension.
    // Indenting a very deep tree costs memory quadratic in its depth.
    void addDescription (const juce::String& name, const Element& root, bool indented = true);
    void addText (const juce::String& entryName, const juce::String& text);
    void addImage (const juce::String& entryName, const juce::Image& image);
    void addData (const juce::String& entryName, const void* data, size_t numBytes);
    void addData (const juce::String& entryName, juce::MemoryBlock data);

    // Lets a layout alter the inner archive after it is built and before it is signed
    // (for skins that must carry a malformed archive).
    void setArchiveFilter (std::function<void (juce::MemoryBlock&)> filter) { archiveFilter = std::move (filter); }

    bool write (const juce::File& target, const juce::String& privateKey, juce::String& error) const;

    const std::vector<PackageWriter::Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<PackageWriter::Entry> entries;
    std::function<void (juce::MemoryBlock&)> archiveFilter;
};

// PNG bytes of an image; the same pixels always give the same bytes.
juce::MemoryBlock encodePng (const juce::Image& image);

// A layout fills a package at a scale; false (with an error text) when it cannot.
struct Layout
{
    const char* name;
    const char* summary;
    std::function<bool (SkinPackage&, const Scale&, juce::String& error)> build;
};

const std::vector<Layout>& getLayouts();

// The layouts, each group defined in its own file. A new skin (a product skin, a gallery of
// widgets) is one more such function, listed in getLayouts().
std::vector<Layout> testLayouts();
std::vector<Layout> hostileLayouts();
std::vector<Layout> productLayouts();
std::vector<Layout> editorLayouts();
std::vector<Layout> galleryLayouts();
} // namespace SkinBuilder
