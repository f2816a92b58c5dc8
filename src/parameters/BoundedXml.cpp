#include "parameters/BoundedXml.h"
#include "parameters/SafeFiles.h"
#include "parameters/SafeNames.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace BoundedXml
{
juce::String describe (Refusal refusal)
{
    switch (refusal)
    {
        case Refusal::none:          return {};
        case Refusal::unreadable:    return "The file cannot be read.";
        case Refusal::tooLarge:      return "The file is too large.";
        case Refusal::documentType:  return "The file declares a document type, which is not accepted.";
        case Refusal::tooDeep:       return "The file nests its elements too deeply.";
        case Refusal::malformed:     return "The file is damaged or incomplete.";
    }

    return {};
}

juce::String decodeText (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const bool utf16 = numBytes >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe));
    const bool utf8Bom = numBytes >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;

    if (utf16)
        return juce::String::createStringFromData (data, (int) numBytes);

    // JUCE's own check passes overlong forms such as C0 80, and a String holding them is
    // sized by decoding but copied byte for byte wherever it is built again from its bytes.
    // The text ends at a NUL byte, as it always did; what comes before must be well-formed.
    const auto* start = static_cast<const char*> (data) + (utf8Bom ? 3 : 0);
    const auto* end = static_cast<const char*> (data) + numBytes;
    const auto* nul = static_cast<const char*> (std::memchr (start, 0, (size_t) (end - start)));
    const auto* textEnd = nul != nullptr ? nul : end;

    if (SafeNames::isWellFormedUtf8 (start, (size_t) (textEnd - start)))
        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (textEnd));

    // Not UTF-8: older files were written in a single-byte code page; read them as Latin-1.
    // Each byte becomes one character (NUL bytes are dropped), encoded in one pass.
    juce::HeapBlock<char> utf8 (numBytes * 2);
    size_t length = 0;

    for (size_t i = utf8Bom ? 3 : 0; i < numBytes; ++i)
    {
        const auto b = bytes[i];

        if (b == 0)
            continue;

        if (b < 0x80)
        {
            utf8[length++] = (char) b;
        }
        else
        {
            utf8[length++] = (char) (0xc0 | (b >> 6));
            utf8[length++] = (char) (0x80 | (b & 0x3f));
        }
    }

    return juce::String (juce::CharPointer_UTF8 (utf8.get()), juce::CharPointer_UTF8 (utf8.get() + length));
}

static std::atomic<ReadObserver> readObserver { nullptr };

// The innermost ScopedReadCopy of this thread, if any.
static thread_local ScopedReadCopy* currentReadCopy = nullptr;

ScopedReadCopy::ScopedReadCopy (const juce::File& file) : path (file.getFullPathName()), previous (currentReadCopy)
{
    currentReadCopy = this;
}

ScopedReadCopy::~ScopedReadCopy()
{
    currentReadCopy = previous;
}

void setReadObserver (ReadObserver observer) noexcept
{
    readObserver.store (observer);
}

bool readData (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    // Regular files only, checked on the opened file (a pipe would block the caller), read
    // to the end of the opened file: after an atomic replace the path names the next version.
    const bool ok = SafeFiles::readRegular (file, data, maxBytes);

    if (auto* copy = currentReadCopy; ok && copy != nullptr && copy->path == file.getFullPathName())
    {
        if (! copy->read)
        {
            copy->bytes = data;
            copy->read = true;
        }
        else if (! copy->differed && copy->bytes != data)
        {
            copy->differed = true;
        }
    }

    if (auto* observer = readObserver.load(); ok && observer != nullptr)
        observer (file);

    return ok;
}

bool readData (juce::InputStream& stream, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    if (stream.getTotalLength() > maxBytes)
        return false;

    juce::MemoryOutputStream out (data, false);
    const auto copied = out.writeFromInputStream (stream, maxBytes + 1);
    out.flush();
    return copied <= maxBytes;
}

namespace
{
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters of a tag or attribute name: anything but markup, quotes, blanks and '='.
bool isNameByte (char c)
{
    return ! isSpace (c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&'
           && c != 0;
}

bool isAsciiAlnum (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One pass over the UTF-8 bytes (every markup character is ASCII). Only text the parser
// reads with the same structure passes: the parser carries on after some errors and could
// otherwise find elements where this scan saw a comment or an attribute value.
class Scanner
{
public:
    Scanner (const char* text, size_t size, int limit) : p (text), end (text + size), depthLimit (limit) {}

    Refusal run()
    {
        while (p < end)
        {
            // After the root only blanks, comments and processing instructions may follow.
            if (rootClosed && *p != '<' && ! isSpace (*p))
                return Refusal::malformed;

            if (*p == '&')
            {
                if (! skipEntity())
                    return Refusal::malformed;

                continue;
            }

            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return Refusal::malformed;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (depth == 0 || ! skipPast (9, "]]>"))
                    return Refusal::malformed;
            }
            else if (startsWith ("<?"))
            {
                // Inside an element, JUCE's parser steps back over an instruction followed by
                // text and reads it again, for ever.
                if (depth > 0 || ! skipPast (2, "?>"))
                    return Refusal::malformed;
            }
            else if (startsWith ("<!"))
            {
                return Refusal::documentType;
            }
            else if (rootClosed)
            {
                return Refusal::malformed;
            }
            else if (startsWith ("</"))
            {
                if (depth == 0)
                    return Refusal::malformed;

                const auto* close = std::find (p + 2, end, '>');

                if (close == end)
                    return Refusal::malformed;

                p = close + 1;
                closeElement();
            }
            else
            {
                if (++depth > depthLimit)
                    return Refusal::tooDeep;

                const auto r = readStartTag();

                if (r != Refusal::none)
                    return r;
            }
        }

        return rootClosed ? Refusal::none : Refusal::malformed;
    }

private:
    const char* p;
    const char* const end;
    const int depthLimit;
    int depth = 0;
    bool rootClosed = false;

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    bool skipPast (size_t offset, const char* terminator)
    {
        const auto n = std::strlen (terminator);
        const auto* found = std::search (p + offset, end, terminator, terminator + n);

        if (found == end)
            return false;

        p = found + n;
        return true;
    }

    void closeElement()
    {
        if (--depth == 0)
            rootClosed = true;
    }

    // "&name;", "&#digits;" or "&#xhex;": the parser reads an entity up to the next ';'
    // wherever that lies, so anything else could make it skip markup.
    bool skipEntity()
    {
        const auto* q = p + 1;
        const auto* limit = std::min (end, q + 40);

        if (q < limit && *q == '#')
        {
            ++q;
            const bool hex = q < limit && (*q == 'x' || *q == 'X');

            if (hex)
                ++q;

            const auto* first = q;

            while (q < limit && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *q) >= 0
                                     : (*q >= '0' && *q <= '9')))
                ++q;

            if (q == first)
                return false;
        }
        else
        {
            const auto* first = q;

            while (q < limit && (isAsciiAlnum (*q) || *q == '_' || *q == '-' || *q == '.'))
                ++q;

            if (q == first)
                return false;
        }

        if (q >= limit || *q != ';')
            return false;

        p = q + 1;
        return true;
    }

    void skipSpace()
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool skipName()
    {
        const auto* first = p;

        while (p < end && isNameByte (*p))
            ++p;

        return p != first;
    }

    // From '<' to the end of the start tag: a name, then name="value" pairs, then > or />.
    Refusal readStartTag()
    {
        ++p;

        if (! skipName())
            return Refusal::malformed;

        for (;;)
        {
            skipSpace();

            if (p >= end)
                return Refusal::malformed;

            if (*p == '>')
            {
                ++p;
                return Refusal::none;
            }

            if (*p == '/')
            {
                if (p + 1 >= end || p[1] != '>')
                    return Refusal::malformed;

                p += 2;
                closeElement();
                return Refusal::none;
            }

            if (! skipName())
                return Refusal::malformed;

            skipSpace();

            if (p >= end || *p != '=')
                return Refusal::malformed;

            ++p;
            skipSpace();

            if (p >= end || (*p != '"' && *p != '\''))
                return Refusal::malformed;

            const char quote = *p++;

            for (;;)
            {
                if (p >= end || *p == '<')
                    return Refusal::malformed;

                if (*p == quote)
                {
                    ++p;
                    break;
                }

                if (*p == '&')
                {
                    if (! skipEntity())
                        return Refusal::malformed;

                    continue;
                }

                ++p;
            }

            // The parser needs no blank between attributes; neither does this scan.
        }
    }
};
} // namespace

Refusal check (const juce::String& text, juce::int64 maxBytes, int depthLimit)
{
    const auto size = text.getNumBytesAsUTF8();

    if ((juce::int64) size > maxBytes)
        return Refusal::tooLarge;

    return Scanner (text.toRawUTF8(), size, depthLimit).run();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::int64 maxBytes, bool outerElementOnly, Refusal* refusal)
{
    auto result = check (text, maxBytes);

    std::unique_ptr<juce::XmlElement> xml;

    if (result == Refusal::none)
    {
        juce::XmlDocument document (text);
        xml = document.getDocumentElement (outerElementOnly);

        if (xml == nullptr)
            result = Refusal::malformed;
    }

    if (refusal != nullptr)
        *refusal = result;

    return xml;
}

std::unique_ptr<juce::XmlElement> parseData (const void* data, size_t numBytes, juce::int64 maxBytes, bool outerElementOnly,
                                             Refusal* refusal)
{
    if ((juce::int64) numBytes > maxBytes)
    {
        if (refusal != nullptr)
            *refusal = Refusal::tooLarge;

        return {};
    }

    return parse (decodeText (data, numBytes), maxBytes, outerElementOnly, refusal);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes, bool outerElementOnly, Refusal* refusal)
{
    juce::MemoryBlock data;

    if (! readData (file, data, maxBytes))
    {
        if (refusal != nullptr)
            *refusal = file.existsAsFile() && file.getSize() > maxBytes ? Refusal::tooLarge : Refusal::unreadable;

        return {};
    }

    return parseData (data.getData(), data.getSize(), maxBytes, outerElementOnly, refusal);
}

std::unique_ptr<juce::XmlElement> parseStream (juce::InputStream& stream, juce::int64 maxBytes, bool outerElementOnly,
                                               Refusal* refusal)
{
    juce::MemoryBlock data;

    if (! readData (stream, data, maxBytes))
    {
        if (refusal != nullptr)
            *refusal = Refusal::tooLarge;

        return {};
    }

    return parseData (data.getData(), data.getSize(), maxBytes, outerElementOnly, refusal);
}
} // namespace BoundedXml
