/*
 * Runs ContentFiles on real files in a temporary folder and on short texts in memory. It covers
 * replacing a file while others write and read it, turning item names into files, reads with a
 * size limit, and the path from raw bytes through decodeText to parseXml. Refusals show as false,
 * an empty File or a null pointer.
 */
#include "content/ContentFiles.h"
#include "ContentTestSupport.h"
#include <gtest/gtest.h>
#include <thread>

using testing_support::TempFolder;

// Two writers (as two instances would) and a reader: every read sees one whole version.
TEST (ContentFiles, ConcurrentWritersNeverLeaveATornFile)
{
    TempFolder temp;
    const auto target = temp / "User.favorites";
    // The texts differ in letter and length, so a mixture or a cut-off piece equals neither.
    const juce::String a = juce::String::repeatedString ("a", 200000);
    const juce::String b = juce::String::repeatedString ("b", 150000);
    // The file must exist before the reader starts, or its first reads would count as torn.
    ASSERT_TRUE (ContentFiles::replaceWithTextAtomically (target, a));

    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    auto writer = [&] (const juce::String& text)
    {
        for (int i = 0; i < 100; ++i)
            ContentFiles::replaceWithTextAtomically (target, text);
    };
    std::thread reader ([&]
    {
        while (! stop)
        {
            // Declared inside the loop so that a failed read cannot pass with the text of the turn
            // before.
            juce::String now;
            ContentFiles::readText (target, now);
            if (now != a && now != b)
                ++torn;
        }
    });
    std::thread w1 (writer, a), w2 (writer, b);
    w1.join();
    w2.join();
    // Set only after both writers have ended, so the reader watches all their replacements.
    stop = true;
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (temp.get().findChildFiles (juce::File::findFiles, false, "*").size(), 1);   // no temporary left behind
}

TEST (ContentFiles, ItemNamesThatCannotLeaveTheFolder)
{
    struct Case { const char* name; bool safe; };
    // A leading dot is fine, but ".." is refused even inside a name, as is a dot or space at the
    // end.
    for (const auto& c : { Case { "Kick", true }, Case { "Deep House (2)", true }, Case { "- Init -", true }, Case { ".hidden", true },
                           Case { "", false }, Case { ".", false }, Case { "..", false }, Case { "../x", false }, Case { "a/b", false },
                           Case { "a\\b", false }, Case { "x..y", false }, Case { "tab\there", false }, Case { "Kick ", false },
                           Case { "Kick.", false }, Case { "a:b", false }, Case { "a*", false } })
        EXPECT_EQ (ContentFiles::isSafeItemName (c.name), c.safe) << c.name;

    TempFolder temp;
    EXPECT_EQ (ContentFiles::itemFileIn (temp.get(), "Kick", ".bv2dmk"), temp / "Kick.bv2dmk");
    // An unsafe name, an extension that climbs out and a missing folder each give an empty File.
    EXPECT_EQ (ContentFiles::itemFileIn (temp.get(), "../Kick", ".bv2dmk"), juce::File());
    EXPECT_EQ (ContentFiles::itemFileIn (temp.get(), "Kick", "/../x"), juce::File());
    EXPECT_EQ (ContentFiles::itemFileIn (juce::File(), "Kick", ".bv2dmk"), juce::File());
}

TEST (ContentFiles, BoundedReads)
{
    TempFolder temp;
    const auto f = temp / "big.xml";
    f.replaceWithText (juce::String::repeatedString ("x", 5000));
    juce::String text;
    // The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999.
    EXPECT_FALSE (ContentFiles::readText (f, text, 4999));
    EXPECT_TRUE (ContentFiles::readText (f, text, 5000));
    EXPECT_EQ (text.length(), 5000);
    EXPECT_FALSE (ContentFiles::readText (temp.get(), text));
    EXPECT_FALSE (ContentFiles::readText (temp / "missing", text));

    EXPECT_EQ (ContentFiles::parseXml ("<a/>")->getTagName(), "a");
    EXPECT_EQ (ContentFiles::parseXml ("<a><b/>"), nullptr);
    EXPECT_EQ (ContentFiles::parseXml ("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"), nullptr);
    // Both kinds of slash count, and only the last extension goes. The dot in the folder "x.y" is
    // no extension.
    EXPECT_EQ (ContentFiles::nameFromPath ("C:\\x\\Deep.House.bv2scn"), "Deep.House");
    EXPECT_EQ (ContentFiles::nameFromPath ("/x.y/Deep"), "Deep");
}

TEST (ContentFiles, TextThatIsNotUtf8ReadsAsLatin1)
{
    // 0xc4 followed by "r" is not valid UTF-8, so the byte is read as Latin-1 Ä. The array has no
    // terminating zero, so the size decides where it ends.
    const unsigned char latin1[] = { '<', 'a', ' ', 'n', '=', '"', 0xc4, 'r', 'g', 'e', 'r', '"', '/', '>' };
    const auto text = ContentFiles::decodeText (latin1, sizeof (latin1));
    const auto xml = ContentFiles::parseXml (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("n"), juce::String::fromUTF8 ("\xc3\x84rger"));

    const char utf8[] = "<a n=\"\xc3\x84rger\"/>";
    // One less than sizeof leaves out the literal's terminating zero.
    EXPECT_EQ (ContentFiles::parseXml (ContentFiles::decodeText (utf8, sizeof (utf8) - 1))->getStringAttribute ("n"),
               juce::String::fromUTF8 ("\xc3\x84rger"));
}
