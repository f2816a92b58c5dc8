#include "content/ContentFiles.h"
#include "parameters/BoundedXml.h"

#include <cstdio>

namespace ContentFiles
{
juce::String decodeText (const void* data, size_t numBytes)
{
    return BoundedXml::decodeText (data, numBytes);
}

bool readText (juce::InputStream& stream, juce::String& text, juce::int64 maxBytes)
{
    juce::MemoryBlock data;

    if (! BoundedXml::readData (stream, data, maxBytes))
        return false;

    text = decodeText (data.getData(), data.getSize());
    return true;
}

bool readText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    juce::MemoryBlock data;

    if (! readData (file, data, maxBytes))
        return false;

    text = decodeText (data.getData(), data.getSize());
    return true;
}

bool readData (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    return BoundedXml::readData (file, data, maxBytes);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, bool outerElementOnly)
{
    return BoundedXml::parse (text, maxItemBytes, outerElementOnly);
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, bool outerElementOnly)
{
    return BoundedXml::parseFile (file, maxItemBytes, outerElementOnly);
}

juce::String toText (const juce::XmlElement& element)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return element.toString (format);
}

bool replaceWithDataAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    // A random name, so that two instances writing the same file never share a temporary one.
    auto temp = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp");

    if (temp.exists())
        return false;

    {
        juce::FileOutputStream out (temp);

        if (! out.openedOk())
            return false;

        // An empty item is an empty file: nothing is written (its data may be null).
        if (numBytes > 0 && ! out.write (data, numBytes))
        {
            out.flush();
            temp.deleteFile();
            return false;
        }

        out.flush();

        if (out.getStatus().failed())
        {
            temp.deleteFile();
            return false;
        }
    }

    // rename() replaces an existing target in one step.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return false;
    }

    return true;
}

bool replaceWithTextAtomically (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceWithDataAtomically (target, utf8, text.getNumBytesAsUTF8());
}

juce::String nameFromPath (const juce::String& path)
{
    const int slash = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int dot = path.lastIndexOfChar ('.');

    if (dot > slash)
        return path.substring (slash + 1, dot);

    return path.substring (slash + 1);
}

bool isSafeItemName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 200 || name == "." || name.contains (".."))
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || juce::String ("/\\:*?\"<>|").containsChar (c))
            return false;

    if (name.trim() != name || name.endsWithChar ('.'))
        return false;

    return true;
}

juce::File itemFileIn (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (folder.getFullPathName().isEmpty() || ! isSafeItemName (name) || extension.containsAnyOf ("/\\"))
        return {};

    const auto file = folder.getChildFile (name + extension);

    if (file.getParentDirectory() != folder)
        return {};

    return file;
}
} // namespace ContentFiles
