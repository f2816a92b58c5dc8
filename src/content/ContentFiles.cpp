#include "content/ContentFiles.h"

#include <cstdio>

namespace ContentFiles
{
juce::String decodeText (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const bool utf16 = numBytes >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe));
    const bool utf8Bom = numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;

    if (utf16 || utf8Bom || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) numBytes))
        return juce::String::createStringFromData (data, (int) numBytes);

    // Not UTF-8: older files were written in a single-byte code page; read them as Latin-1.
    juce::String text;
    text.preallocateBytes (numBytes * 2);

    for (size_t i = 0; i < numBytes; ++i)
        text += juce::String::charToString ((juce::juce_wchar) bytes[i]);

    return text;
}

bool readText (juce::InputStream& stream, juce::String& text, juce::int64 maxBytes)
{
    const auto total = stream.getTotalLength();

    if (total > maxBytes)
        return false;

    juce::MemoryOutputStream out;
    const auto copied = out.writeFromInputStream (stream, maxBytes + 1);

    if (copied > maxBytes)
        return false;

    text = decodeText (out.getData(), out.getDataSize());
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
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() > maxBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // Reads the opened file to its end; JUCE's own loop asks the path for the length,
    // which after an atomic replace already belongs to the next version.
    juce::MemoryOutputStream out (data, false);
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const int n = in.read (buffer, 65536);

        if (n <= 0)
            break;

        out.write (buffer, (size_t) n);

        if ((juce::int64) out.getDataSize() > maxBytes)
            return false;
    }

    out.flush();
    return true;
}

namespace
{
// JUCE's parser accepts documents whose end is missing; a cut-off file must not read as a shorter one.
bool endsWithRootElement (const juce::String& text, const juce::XmlElement& root)
{
    const auto end = text.trimEnd();
    return end.endsWith ("</" + root.getTagName() + ">") || (end.endsWith ("/>") && root.getNumChildElements() == 0);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, bool outerElementOnly)
{
    if (text.isEmpty() || text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    juce::XmlDocument doc (text);
    auto xml = doc.getDocumentElement (outerElementOnly);

    if (xml == nullptr || ! endsWithRootElement (text, *xml))
        return nullptr;

    return xml;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, bool outerElementOnly)
{
    juce::String text;

    if (! readText (file, text))
        return nullptr;

    return parseXml (text, outerElementOnly);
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

        if (! out.write (data, numBytes))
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
