/*
 * Reads, writes and names content files, handing decoding, size checks and parsing to BoundedXml
 * and file replacement to CheckedWriter. Bytes become text through readText and decodeText, and
 * parseXml turns text into a tree; the way back is toText, then replaceWithTextAtomically. The
 * name helpers judge plain strings, and itemFileIn joins a checked name to its folder. No state is
 * kept between calls.
 */
#include "content/ContentFiles.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"

namespace ContentFiles
{
juce::String decodeText (const void* data, size_t numBytes)
{
    return BoundedXml::decodeText (data, numBytes);
}

bool readText (juce::InputStream& stream, juce::String& text, juce::int64 maxBytes)
{
    juce::MemoryBlock data;

    // The text is assigned only after the whole read succeeded, so on failure the caller's string
    // keeps its old value.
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

bool replaceWithDataAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot)
{
    return CheckedWriter::replaceWithData (target, data, numBytes, whyNot);
}

bool replaceWithTextAtomically (const juce::File& target, const juce::String& text, juce::String* whyNot)
{
    return CheckedWriter::replaceWithText (target, text, whyNot);
}

juce::String nameFromPath (const juce::String& path)
{
    // Either separator may come last, and -1 stands for none. For "kits/My.Kit.xml" slash is 4 and
    // dot is 11, giving "My.Kit"; for "a.b/kit" the dot at 1 lies before the slash at 3, so it
    // belongs to the folder and "kit" is returned.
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

    // A name with outer blanks is refused rather than trimmed, so the caller never gets a file
    // under another name than it asked for.
    if (name.trim() != name || name.endsWithChar ('.'))
        return false;

    return true;
}

juce::File itemFileIn (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (folder.getFullPathName().isEmpty() || ! isSafeItemName (name) || extension.containsAnyOf ("/\\"))
        return {};

    const auto file = folder.getChildFile (name + extension);

    // The joined path is compared too, because getChildFile resolves dot parts and takes absolute
    // paths as they are.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}
} // namespace ContentFiles
