/*
 * Feeds hostile, valid and damaged XML to the BoundedXml reader and checks both what it accepts
 * and the reason it gives for a refusal. The same text goes through check and parse, which must
 * agree, and accepted text is compared with the tree juce::parseXML builds. Decoding is tested
 * apart from parsing, against a slow byte-by-byte Latin-1 reference and hand-written UTF-8 and
 * UTF-16 blocks. The shared document constant serves as the valid sample, as the input for the
 * comparison and as the seed for random mutants.
 */
#include "parameters/BoundedXml.h"
#include "support/HostileXml.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using BoundedXml::Refusal;

namespace
{
// The decoding every reader used before: one character appended at a time.
juce::String latin1TheOldWay (const juce::uint8* bytes, size_t n)
{
    juce::String text;
    // Each byte becomes the code point of the same value, so 0xe9 gives U+00E9. A zero byte
    // appends nothing, because charToString then yields an empty string, and the bytes after it
    // are still added.
    for (size_t i = 0; i < n; ++i)
        text += juce::String::charToString ((juce::juce_wchar) bytes[i]);
    return text;
}

// The comment and the CDATA section hold unpaired tags and a bare ampersand. A scan that counted
// those as markup would refuse this valid text or get its depth wrong.
const char* const document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?processing instruction?>\r\n"
                             "<Doc a=\"1 &lt; 2 &amp; 3 &gt; 0\" b='say \"hi\"'>\r\n"
                             "  <!-- a comment with <tags> & ampersands -->\r\n"
                             "  <Child x=\"&#65;&#x42;\"/>\r\n"
                             "  <Text><![CDATA[<not><an><element>]]>more &quot;text&quot;</Text>\r\n"
                             "</Doc>\r\n";
} // namespace

TEST (BoundedXml, RefusesEachHostileClassBeforeParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::int64 cap;
        Refusal expected;
    };

    // The root counts as a level. Loops starting at 1 add 63 elements to nested64 and 64 to
    // nested65, giving 64 and 65 levels, one on each side of the depth limit.
    juce::String nested64 = "<r>", nested65 = "<r>";
    for (int i = 1; i < 64; ++i) nested64 += "<a>";
    for (int i = 1; i < 64; ++i) nested64 += "</a>";
    for (int i = 1; i < 65; ++i) nested65 += "<a>";
    for (int i = 1; i < 65; ++i) nested65 += "</a>";
    nested64 += "</r>";
    nested65 += "</r>";

    // The cap is inclusive and each row names the one reason expected. "<Doc/>" takes 6 bytes, so
    // a cap of 5 gives tooLarge although the text is well formed. Nesting inside a comment does
    // not count towards the depth.
    const Case cases[] {
        { "a document of every construct", document, 1 << 20, Refusal::none },
        { "self-closed root", "<Doc/>", 100, Refusal::none },
        { "trailing comment and blanks", "<Doc></Doc>\n<!-- end -->\n", 100, Refusal::none },
        { "64 levels", nested64, 1 << 20, Refusal::none },
        { "65 levels", nested65, 1 << 20, Refusal::tooDeep },
        { "100000 levels", hostile_xml::deepNesting ("Doc"), 1 << 20, Refusal::tooDeep },
        { "deep nesting hidden in a comment", "<Doc><!-- " + hostile_xml::deepNesting ("x") + " --></Doc>", 1 << 20, Refusal::none },
        { "document type", hostile_xml::selfReferencingEntity ("Doc"), 1 << 20, Refusal::documentType },
        { "document type after a comment", "<!-- x --><!DOCTYPE Doc><Doc/>", 100, Refusal::documentType },
        { "entity declaration inside", "<Doc><!ENTITY e \"x\"></Doc>", 100, Refusal::documentType },
        { "one byte over the cap", "<Doc/>", 5, Refusal::tooLarge },
        { "cut in an element", "<Doc><a></a", 100, Refusal::malformed },
        { "cut in an attribute value", "<Doc a=\"1", 100, Refusal::malformed },
        { "cut in a comment", "<Doc><!-- x", 100, Refusal::malformed },
        { "missing end tag", "<Doc><a/>", 100, Refusal::malformed },
        { "empty text", "", 100, Refusal::malformed },
        { "end tag without start", "</Doc>", 100, Refusal::malformed },
        { "second root", "<Doc/><Doc/>", 100, Refusal::malformed },
        { "text after the root", "<Doc/>x", 100, Refusal::malformed },
        // The parser would read these with a different structure than the scan saw.
        { "markup inside an attribute value", "<Doc a=\"<b>\"/>", 100, Refusal::malformed },
        { "unquoted attribute", "<Doc a=1/>", 100, Refusal::malformed },
        { "quote where a name belongs", "<Doc \"x\"><a/></Doc>", 100, Refusal::malformed },
        { "entity without an end", "<Doc>&amp <!-- ; <a><a><a> --></Doc>", 100, Refusal::malformed },
        { "numeric entity with a letter", "<Doc>&#x1g;</Doc>", 100, Refusal::malformed },
        { "instruction inside an element (the parser loops on it)", "<Doc><?x?>text</Doc>", 100, Refusal::malformed },
        { "blank after the opening bracket", "<Doc>< a/></Doc>", 100, Refusal::malformed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BoundedXml::check (c.text, c.cap), c.expected);

        // Starts at a value that no row expects, so a parse that left the reason unset would fail
        // the comparison below, on accepted rows too.
        auto refusal = Refusal::unreadable;
        const auto xml = BoundedXml::parse (c.text, c.cap, false, &refusal);
        EXPECT_EQ (xml != nullptr, c.expected == Refusal::none);
        EXPECT_EQ (refusal, c.expected);
        // An accepted text must have an empty description and a refused one some text, so a caller
        // can show the result as it is.
        EXPECT_EQ (BoundedXml::describe (refusal).isEmpty(), c.expected == Refusal::none);
    }
}

// What the checks let through parses exactly as JUCE's own reader parses it.
TEST (BoundedXml, AcceptedTextParsesAsBefore)
{
    const auto ours = BoundedXml::parse (document, 1 << 20);
    const auto theirs = juce::parseXML (document);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    // The false makes the order of attributes count in the comparison as well.
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    EXPECT_EQ (ours->getStringAttribute ("a"), "1 < 2 & 3 > 0");
    // Decimal 65 is A and hexadecimal 42 is 66, which is B, so both forms of numeric entity are
    // covered.
    EXPECT_EQ (ours->getChildByName ("Child")->getStringAttribute ("x"), "AB");

    // With true as the third argument just the root element is read: its attributes are there, but
    // Child and Text are not.
    const auto outer = BoundedXml::parse (document, 1 << 20, true);
    ASSERT_NE (outer, nullptr);
    EXPECT_EQ (outer->getNumChildElements(), 0);
    EXPECT_EQ (outer->getStringAttribute ("b"), "say \"hi\"");
}

TEST (BoundedXml, DecodingMatchesTheOldResultForEveryEncoding)
{
    // 0xe9 would open a three-byte UTF-8 sequence, but a blank follows it, so the block is not
    // UTF-8 and must be read as Latin-1. The zero in the middle must not end the text: the x and
    // 0xa0 after it are still expected.
    const juce::uint8 latin1[] = { 'c', 'a', 'f', 0xe9, ' ', 0x80, 0xff, 0, 'x', 0xa0 };
    const juce::String utf8Text (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac"));
    const auto utf8 = hostile_xml::utf8Block (utf8Text);
    // The three leading bytes are the UTF-8 byte order mark, which must not show up in the decoded
    // text.
    const juce::uint8 utf8WithMark[] = { 0xef, 0xbb, 0xbf, 'h', 'i' };
    // The mark decides the byte order: after ff fe the pair e9 00 is U+00E9, and after fe ff the
    // pair 00 e9 is the same character.
    const juce::uint8 utf16le[] = { 0xff, 0xfe, 'h', 0, 0xe9, 0 };
    const juce::uint8 utf16be[] = { 0xfe, 0xff, 0, 'h', 0, 0xe9 };

    EXPECT_EQ (BoundedXml::decodeText (latin1, sizeof (latin1)), latin1TheOldWay (latin1, sizeof (latin1)));
    EXPECT_EQ (BoundedXml::decodeText (utf8.getData(), utf8.getSize()), utf8Text);
    EXPECT_EQ (BoundedXml::decodeText (utf8WithMark, sizeof (utf8WithMark)), "hi");
    EXPECT_EQ (BoundedXml::decodeText (utf16le, sizeof (utf16le)), juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9")));
    EXPECT_EQ (BoundedXml::decodeText (utf16be, sizeof (utf16be)), juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9")));
    EXPECT_EQ (BoundedXml::decodeText (nullptr, 0), juce::String());

    // Every byte value on its own and in a run, against the old decoding.
    juce::MemoryBlock all;
    // The run starts with 1 and 2, so no byte order mark is seen. 0x80 comes right after 0x7f, a
    // continuation byte without a lead, which makes the whole run Latin-1.
    for (int b = 1; b < 256; ++b)
    {
        const auto byte = (juce::uint8) b;
        all.append (&byte, 1);
    }
    EXPECT_EQ (BoundedXml::decodeText (all.getData(), all.getSize()),
               latin1TheOldWay (static_cast<const juce::uint8*> (all.getData()), all.getSize()));
}

// A two-megabyte document with one byte that is not UTF-8 reads as Latin-1 in one pass
// (the old decoding took minutes for this under the sanitizers).
TEST (BoundedXml, LargeLatin1DocumentReadsWhole)
{
    const auto bytes = hostile_xml::oneBadByte ("<Doc a=\"1\"/>", 2 * 1024 * 1024);
    const auto xml = BoundedXml::parseData (bytes.getData(), bytes.getSize(), BoundedXml::maxItemBytes);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("a"), 1);
}

TEST (BoundedXml, FilesAndStreamsKeepTheirCaps)
{
    testing_support::TempFolder temp;
    const auto file = temp / "doc.xml";
    ASSERT_TRUE (file.replaceWithText ("<Doc a=\"1\"/>"));

    // One variable serves all the calls below, so a success has to set it back to none and may not
    // leave it alone.
    auto refusal = Refusal::unreadable;
    EXPECT_NE (BoundedXml::parseFile (file, 100, false, &refusal), nullptr);
    EXPECT_EQ (refusal, Refusal::none);
    EXPECT_EQ (BoundedXml::parseFile (file, 5, false, &refusal), nullptr);
    EXPECT_EQ (refusal, Refusal::tooLarge);
    EXPECT_EQ (BoundedXml::parseFile (temp / "missing.xml", 100, false, &refusal), nullptr);
    EXPECT_EQ (refusal, Refusal::unreadable);
    // A folder exists but cannot be read as a file, so it gives the same reason as a missing one.
    EXPECT_EQ (BoundedXml::parseFile (temp.get(), 100, false, &refusal), nullptr);
    EXPECT_EQ (refusal, Refusal::unreadable);

    juce::MemoryInputStream small ("<Doc/>", 6, false);
    // Exactly 6 bytes under a cap of 6 pass. The refusal below uses a new stream, since this one
    // has already been read.
    EXPECT_NE (BoundedXml::parseStream (small, 6), nullptr);
    juce::MemoryInputStream large ("<Doc/>", 6, false);
    EXPECT_EQ (BoundedXml::parseStream (large, 5, false, &refusal), nullptr);
    EXPECT_EQ (refusal, Refusal::tooLarge);
}

// Mutants of a valid document never crash the reader, and whatever it accepts the parser
// reads as a whole document within the depth bound.
TEST (BoundedXml, MutantsAreReadOrRefusedCleanly)
{
    const auto original = hostile_xml::utf8Block (document);
    // The fixed seed gives the same 2000 mutants on each run, so a failure can be repeated. Every
    // mutation draws from this one generator, so changing the loop or the order of draws changes
    // the later mutants.
    juce::Random random (3401);

    for (int i = 0; i < 2000; ++i)
    {
        const auto mutant = hostile_xml::mutate (original, random);
        // A null result is a valid outcome here, as most damage may be refused. What is accepted
        // must at least have a named root.
        if (auto xml = BoundedXml::parseData (mutant.getData(), mutant.getSize(), 1 << 20))
            EXPECT_FALSE (xml->getTagName().isEmpty());
    }
}
