#include "SkinModel.h"
#include "content/PackageSignature.h"
#include "content/ContentFiles.h"

namespace SkinBuilder
{
Element& Element::set (const juce::String& name, const juce::String& value)
{
    for (auto& a : attributes)
    {
        if (a.first == name)
        {
            a.second = value;
            return *this;
        }
    }

    attributes.emplace_back (name, value);
    return *this;
}

Element& Element::colour (const juce::String& name, juce::uint32 argb)
{
    return set (name, juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8));
}

Element& Element::at (const Scale& s, int x, int y)
{
    return set ("x", s (x)).set ("y", s (y));
}

Element& Element::box (const Scale& s, int x, int y, int w, int h)
{
    return at (s, x, y).set ("w", s (w)).set ("h", s (h));
}

Element& Element::add (Element child)
{
    children.push_back (std::move (child));
    return children.back();
}

Element& Element::control (Element child)
{
    Element* controls = nullptr;

    for (auto& c : children)
        if (c.type == "controls")
            controls = &c;

    if (controls == nullptr)
        controls = &add (Element ("controls"));

    return controls->add (std::move (child));
}

std::unique_ptr<juce::XmlElement> Element::toXml() const
{
    auto xml = std::make_unique<juce::XmlElement> (type);

    for (const auto& a : attributes)
        xml->setAttribute (a.first, a.second);

    // Prepending from the back keeps each insertion constant-time on very wide elements.
    for (auto c = children.rbegin(); c != children.rend(); ++c)
        xml->prependChildElement (c->toXml().release());

    return xml;
}

Element makeDescriptionRoot (const juce::String& id, const juce::String& guiVersion, const juce::String& application)
{
    Element root ("PluginEditor");

    if (id.isNotEmpty())
        root.set ("id", id);

    if (guiVersion.isNotEmpty())
        root.set ("gui_ver", guiVersion);

    if (application.isNotEmpty())
        root.set ("application", application);

    return root;
}

namespace
{
juce::XmlElement::TextFormat lineFeedsOnly (bool indented)
{
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    format.newLineChars = "\n";
    return indented ? format : format.singleLine();
}
} // namespace

void SkinPackage::addDescription (const juce::String& name, const Element& root, bool indented)
{
    const auto entryName = name.containsChar ('.') ? name : name + ".k48gui";
    const auto text = root.toXml()->toString (lineFeedsOnly (indented));
    addText (entryName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text);
}

void SkinPackage::addText (const juce::String& entryName, const juce::String& text)
{
    addData (entryName, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void SkinPackage::addImage (const juce::String& entryName, const juce::Image& image)
{
    addData (entryName, encodePng (image));
}

void SkinPackage::addData (const juce::String& entryName, const void* data, size_t numBytes)
{
    addData (entryName, juce::MemoryBlock (data, numBytes));
}

void SkinPackage::addData (const juce::String& entryName, juce::MemoryBlock data)
{
    entries.push_back ({ entryName, std::move (data) });
}

bool SkinPackage::write (const juce::File& target, const juce::String& privateKey, juce::String& error) const
{
    auto inner = PackageWriter::buildArchive (entries);

    if (archiveFilter)
        archiveFilter (inner);

    const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), privateKey);

    if (signature.isEmpty())
    {
        error = "the private key cannot sign";
        return false;
    }

    if (! target.getParentDirectory().createDirectory() || ! PackageWriter::writePackage (target, inner, signature))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return true;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    return data;
}

const std::vector<Layout>& getLayouts()
{
    static const std::vector<Layout> all = []
    {
        std::vector<Layout> list;

        for (auto&& group : { testLayouts(), galleryLayouts(), hostileLayouts(), editorLayouts(), productLayouts() })
            for (const auto& l : group)
                list.push_back (l);

        return list;
    }();

    return all;
}
} // namespace SkinBuilder
