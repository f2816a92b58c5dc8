#pragma once

#include "parameters/BoundedXml.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

// Files a hostile or careless source could hand any of our XML readers, made from a valid
// document of the reader's own kind. Every case keeps the valid document's root, so a
// reader that checks only the root's name sees what it expects.
namespace hostile_xml
{
struct Case
{
    const char* what;
    juce::MemoryBlock bytes;
    bool refused;   // false: the text still reads as the valid document
};

inline juce::MemoryBlock utf8Block (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

inline juce::String rootTagOf (const juce::String& valid)
{
    auto xml = BoundedXml::parse (valid, BoundedXml::maxStateBytes);
    return xml != nullptr ? xml->getTagName() : juce::String ("Root");
}

// The root, then `levels` elements nested in one another: far more than the parser's stack
// takes, in well under a megabyte.
inline juce::String deepNesting (const juce::String& rootTag, int levels = 100000)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << rootTag << ">";

    for (int i = 0; i < levels; ++i)
        out << "<a>";

    for (int i = 0; i < levels; ++i)
        out << "</a>";

    out << "</" << rootTag << ">\n";
    return out.toString();
}

// An entity that names itself: expanding it recurses without end.
inline juce::String selfReferencingEntity (const juce::String& rootTag)
{
    return "<!DOCTYPE " + rootTag + " [<!ENTITY e \"&e;\">]><" + rootTag + ">&e;</" + rootTag + ">";
}

// The valid document with blanks after it, one byte over the cap.
inline juce::MemoryBlock oversize (const juce::String& valid, juce::int64 cap)
{
    auto block = utf8Block (valid);
    const auto padding = (size_t) juce::jmax ((juce::int64) 1, cap + 1 - (juce::int64) block.getSize());
    juce::HeapBlock<char> blanks (padding);
    std::fill (blanks.get(), blanks.get() + padding, ' ');
    block.append (blanks.get(), padding);
    return block;
}

// The valid document followed by a long comment holding one byte that is not UTF-8:
// the whole text is then read as Latin-1, which must cost time in proportion to its size.
inline juce::MemoryBlock oneBadByte (const juce::String& valid, size_t totalBytes)
{
    auto block = utf8Block (valid.trimEnd());
    const juce::String open ("\n<!-- "), close (" -->\n");
    block.append (open.toRawUTF8(), open.getNumBytesAsUTF8());
    const auto fill = totalBytes > block.getSize() + 16 ? totalBytes - block.getSize() - 16 : 16;
    juce::HeapBlock<char> text (fill);
    std::fill (text.get(), text.get() + fill, 'x');
    text[fill / 2] = (char) 0xe9;
    block.append (text.get(), fill);
    block.append (close.toRawUTF8(), close.getNumBytesAsUTF8());
    return block;
}

// The valid document cut off before its end.
inline juce::MemoryBlock truncated (const juce::String& valid)
{
    const auto full = utf8Block (valid.trimEnd());
    return { full.getData(), juce::jmax ((size_t) 1, full.getSize() - 3) };
}

// Every class for one kind: valid is a document our writer made, cap the reader's size cap.
inline std::vector<Case> casesFor (const juce::String& valid, juce::int64 cap)
{
    const auto root = rootTagOf (valid);
    std::vector<Case> cases;
    cases.push_back ({ "deep nesting", utf8Block (deepNesting (root)), true });
    cases.push_back ({ "document type with a self-referencing entity", utf8Block (selfReferencingEntity (root)), true });
    cases.push_back ({ "one byte over the size cap", oversize (valid, cap), true });
    cases.push_back ({ "large text with one byte that is not UTF-8",
                       oneBadByte (valid, (size_t) juce::jmin (cap - 1024, (juce::int64) 900 * 1024)), false });
    cases.push_back ({ "cut off before its end", truncated (valid), true });
    return cases;
}

inline bool writeCase (const juce::File& file, const Case& c)
{
    return file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
}

// A byte mutant of the input: a few bytes flipped, replaced, inserted, removed or the end cut,
// chosen by the given random source (seeded by the caller so every run sees the same files).
inline juce::MemoryBlock mutate (const juce::MemoryBlock& input, juce::Random& random)
{
    std::vector<juce::uint8> bytes (static_cast<const juce::uint8*> (input.getData()),
                                    static_cast<const juce::uint8*> (input.getData()) + input.getSize());
    static const char* const fragments[] = { "<", ">", "</", "/>", "\"", "'", "&", "&#x", "<!--", "<![CDATA[", "<?",
                                             "<!DOCTYPE x [<!ENTITY e \"&e;\">]>", "<a>", "\xff", "\xc3", "\0" };
    const int changes = 1 + random.nextInt (4);

    for (int c = 0; c < changes && ! bytes.empty(); ++c)
    {
        const auto at = (size_t) random.nextInt ((int) bytes.size());

        switch (random.nextInt (5))
        {
            case 0: bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
            case 1: bytes[at] = (juce::uint8) random.nextInt (256); break;
            case 2:
            {
                const char* f = fragments[random.nextInt ((int) std::size (fragments))];
                const auto n = juce::jmax ((size_t) 1, std::strlen (f));
                bytes.insert (bytes.begin() + (std::ptrdiff_t) at, f, f + n);
                break;
            }
            case 3: bytes.erase (bytes.begin() + (std::ptrdiff_t) at, bytes.begin() + (std::ptrdiff_t) juce::jmin (bytes.size(), at + 1 + (size_t) random.nextInt (8))); break;
            default: if (random.nextInt (4) == 0) bytes.resize (at); break;
        }
    }

    return { bytes.data(), bytes.size() };
}
} // namespace hostile_xml
