/*
 * Checks how a pattern survives the trip to a value tree, to XML text and to disk, and how a bank
 * of 48 patterns reads such trees. fill() gives a pattern recognisable settings and steps, a test
 * sends it through one writer and reader pair, and expectSameContent() compares the two ends.
 * Names are tested apart from the content, because they can come from the tree, an argument or the
 * file name. The failure tests check that a load or save that goes wrong reports it and leaves
 * pattern and files as they were. Tests that touch the disk work in a TempFolder of their own.
 */
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "parameters/CheckedWriter.h"
#include "sequencer/PatternBank.h"

using testing_support::TempFolder;

namespace
{
// Setters that change a value also add a star to the name, so tests that care about the name
// assign it after calling this.
void fill (Pattern& p)
{
    p.setLength (12);
    p.setShuffle (37);
    p.setRate (3);
    p.setModifier (1);
    p.setNormalVelocity (70);
    p.setAccentedVelocity (110);
    p.setGlobalAccentBoost (12);
    p.setGraceDelay (40);
    p.setGraceVolume (66);
    p.setStartVolume (90);
    p.setEndVolume (30);
    p.metadata.author = "Ann";
    p.metadata.desc = "Broken beat";
    p.metadata.tags = juce::StringArray { "Dark", "Fast" };
    // The twelve characters match the length of 12 and mix plain, accented, flam and multi-hit
    // steps, so a wrong step code shows up in the comparison.
    p.track (0).parseSteps ("o.O.x.X.2@3#");
    // parseSteps() takes the row length from the text, so this row is only 2 steps long until the
    // setLength() call below.
    p.track (6).parseSteps ("4$");
    p.globalAccent().setStep (3, 1);
    p.setLength (12); // rows back to the pattern length
}

// Compares settings, metadata and steps but not the name, which callers check themselves because
// it often differs on purpose.
void expectSameContent (const Pattern& a, const Pattern& b)
{
    EXPECT_EQ (a.getLength(), b.getLength());
    EXPECT_EQ (a.shuffle.load(), b.shuffle.load());
    EXPECT_EQ (a.rate.load(), b.rate.load());
    EXPECT_EQ (a.modifier.load(), b.modifier.load());
    EXPECT_EQ (a.normalVelocity.load(), b.normalVelocity.load());
    EXPECT_EQ (a.accentedVelocity.load(), b.accentedVelocity.load());
    EXPECT_EQ (a.globalAccentBoost.load(), b.globalAccentBoost.load());
    EXPECT_EQ (a.graceDelay.load(), b.graceDelay.load());
    EXPECT_EQ (a.graceVolume.load(), b.graceVolume.load());
    EXPECT_EQ (a.startVolume.load(), b.startVolume.load());
    EXPECT_EQ (a.endVolume.load(), b.endVolume.load());
    EXPECT_EQ (a.metadata.tags, b.metadata.tags);
    EXPECT_EQ (a.metadata.author, b.metadata.author);
    EXPECT_EQ (a.metadata.desc, b.metadata.desc);
    // Goes through all 64 steps although fill() uses a length of 12, so data left behind beyond
    // the length counts as a difference too.
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (a.track (row).getStep (i), b.track (row).getStep (i)) << row << " " << i;
}

// The tree layout is the file format, so children are fetched by index here to pin their order as
// well as their names. Stored numbers appear as text: rate 3 is written as 1/8 and modifier 1 as
// Dotted.
TEST (PatternTree, WritesSettingsChildrenAndTracksInOrder)
{
    Pattern p;
    fill (p);
    const auto tree = p.writeToValueTree (false);
    EXPECT_EQ (tree.getType().toString(), "Pattern");
    EXPECT_EQ (tree.getPropertyName (0).toString(), "shuffle");
    EXPECT_EQ (tree.getProperty ("rate").toString(), "1/8");
    EXPECT_EQ (tree.getProperty ("modifier").toString(), "Dotted");
    EXPECT_FALSE (tree.hasProperty ("name"));
    EXPECT_EQ (tree.getProperty ("tags").toString(), "Dark|Fast");
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Dynamics");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "Flam");
    EXPECT_EQ (tree.getChild (2).getType().toString(), "SubStep");
    const auto tracks = tree.getChild (3);
    // Must stop the test on a mismatch, because the loop below indexes eight children.
    ASSERT_EQ (tracks.getNumChildren(), 8);
    // The accent row comes first in the tree, so BD, which is track (0) in the model, is child 1.
    const char* codes[] = { "GA", "BD", "SD", "LT", "HT", "CH", "OH", "CY" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (tracks.getChild (i).getType().toString(), codes[i]);
        EXPECT_EQ (tracks.getChild (i).getProperty ("steps").toString().length(), 12);
    }
    EXPECT_EQ (tracks.getChild (1).getProperty ("steps").toString(), "o.O.x.X.2@3#");
    EXPECT_TRUE (p.writeToValueTree (true).hasProperty ("name"));
}

TEST (PatternTree, RoundTripsEverything)
{
    Pattern a, b;
    fill (a);
    // Set after fill(), otherwise the setters would turn it into a name with a star and the last
    // check would fail.
    a.name = "Groove";
    b.readFromValueTree (a.writeToValueTree (true));
    expectSameContent (a, b);
    EXPECT_EQ (b.name, "Groove");
}

// The GA row alone decides the pattern length: 20 dots give 20, whatever the 8 characters of BD
// say.
TEST (PatternTree, LengthComesFromAccentRow)
{
    juce::ValueTree tree ("Pattern");
    juce::ValueTree tracks ("Tracks");
    juce::ValueTree ga ("GA"), bd ("BD");
    ga.setProperty ("steps", juce::String::repeatedString (".", 20), nullptr);
    bd.setProperty ("steps", "oooooooo", nullptr);
    tracks.appendChild (ga, nullptr);
    tracks.appendChild (bd, nullptr);
    tree.appendChild (tracks, nullptr);

    // The length changes to 20 during this read, and the BD row is stretched along with it.
    Pattern fresh;
    fresh.readFromValueTree (tree);
    EXPECT_EQ (fresh.getLength(), 20);
    EXPECT_EQ (fresh.track (0).getLength(), 20);

    // Here the pattern already has 20 steps, so nothing is resized and BD keeps the 8 steps of its
    // own text.
    Pattern already;
    already.setLength (20);
    already.readFromValueTree (tree);
    EXPECT_EQ (already.track (0).getLength(), 8);
}

// Texts that match no known rate or modifier fall back to index 0, and numbers out of range are
// clamped, so 500 becomes 100.
TEST (PatternTree, UnknownTextsAndInvalidTree)
{
    juce::ValueTree tree ("Pattern");
    tree.setProperty ("rate", "1/2", nullptr);
    tree.setProperty ("modifier", "Swing", nullptr);
    tree.setProperty ("shuffle", 500, nullptr);
    Pattern p;
    p.readFromValueTree (tree);
    EXPECT_EQ (p.rate.load(), 0);
    EXPECT_EQ (p.modifier.load(), 0);
    EXPECT_EQ (p.shuffle.load(), 100);

    Pattern q;
    // Put there so that isEmpty() proves the point: reading an invalid tree resets the pattern
    // instead of leaving it alone.
    q.track (0).setStep (0, 1);
    q.readFromValueTree ({});
    EXPECT_EQ (q.rate.load(), 0);
    EXPECT_TRUE (q.isEmpty());
    EXPECT_EQ (q.normalVelocity.load(), 64);
}

// Loading is not an edit. The callback stays silent, and as the tree is written without a name,
// the old name stays, without a star.
TEST (PatternTree, ReadingDoesNotMarkModified)
{
    Pattern src, dst;
    fill (src);
    src.name = "X";
    int calls = 0;
    dst.name = "Y";
    dst.onChange = [&calls] (const Pattern&) { ++calls; };
    dst.readFromValueTree (src.writeToValueTree (false));
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (dst.name, "Y");
}

TEST (PatternXml, TextUsesDeclarationAndCrLf)
{
    Pattern p;
    fill (p);
    const auto text = p.toXmlText (true);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With all CR LF pairs removed, any line feed still left would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    EXPECT_TRUE (text.contains ("\r\n"));

    auto back = Pattern::createFromXmlText (text, {});
    expectSameContent (p, *back);
    // A name given as second argument replaces the pattern's own. Unreadable text still returns a
    // pattern, with rate 0, so callers cannot detect bad input by a null pointer here.
    EXPECT_EQ (Pattern::createFromXmlText (text, "Other")->name, "Other");
    EXPECT_EQ (Pattern::createFromXmlText ("garbage", {})->rate.load(), 0);
}

// The name is not stored in the file. Loading takes it from the file name without the extension,
// so renaming a file renames the pattern.
TEST (PatternFile, SaveAndLoadTakesTheFileName)
{
    TempFolder tmp;
    Pattern a, b;
    fill (a);
    a.name = "Ignored*";
    const auto file = tmp / "Funky Drummer.bv2seq";
    ASSERT_TRUE (a.saveToFile (file));
    EXPECT_FALSE (file.loadFileAsString().contains ("name="));
    ASSERT_TRUE (b.loadFromFile (file).wasOk());
    expectSameContent (a, b);
    EXPECT_EQ (b.name, "Funky Drummer");
}

TEST (PatternFile, CorruptOrMissingFileChangesNothingAndSaysSo)
{
    TempFolder tmp;
    // Covers text that is no XML, XML with a foreign root element, an empty file and both
    // extensions, since current and legacy files must fail alike.
    const std::pair<const char*, const char*> files[] = {
        { "junk.bv2seq", "this is not xml <" },
        { "other.bv2seq", "<?xml version=\"1.0\"?><Preset/>" },
        { "empty.bv2seq", "" },
        { "junk.bvptr", "\x01\x02\x03" },
        { "wrong.bvptr", "<Bank/>" },
    };

    for (auto [name, content] : files)
    {
        const auto file = tmp / name;
        file.replaceWithText (content);
        Pattern p;
        fill (p);
        p.name = "Keep";
        // The copy is taken before the load, so it still shows the old content if a failed load
        // has changed p.
        Pattern reference;
        reference.copyFrom (p);

        const auto result = p.loadFromFile (file);
        EXPECT_TRUE (result.failed()) << name;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << name;
        expectSameContent (p, reference);
        EXPECT_EQ (p.name, "Keep") << name;
    }

    Pattern p;
    EXPECT_TRUE (p.loadFromFile (tmp / "missing.bv2seq").failed());
    EXPECT_TRUE (p.loadFromFile (tmp.get()).failed());
}

// The parent folder does not exist, and saving reports false in that case.
TEST (PatternFile, SaveFailureIsReported)
{
    TempFolder tmp;
    Pattern p;
    EXPECT_FALSE (p.saveToFile ((tmp / "no such folder").getChildFile ("x.bv2seq")));
}

// On a full disk the pattern file and both exports keep what they held and report nothing saved.
TEST (PatternFile, SavesOnAFullDiskKeepTheOldFiles)
{
    TempFolder tmp;
    Pattern p;
    p.name = "Groove";
    // Makes the pattern file more than 8000 characters long, so a short write has plenty to cut
    // off.
    p.metadata.desc = juce::String::repeatedString ("d", 8000);
    const int notes[7] = { 36, 38, 41, 45, 42, 46, 49 };
    const auto file = tmp / "Groove.bv2seq";
    ASSERT_TRUE (p.saveToFile (file));
    juce::String path;
    p.exportToFile (path, tmp.get(), 1, notes, ".bv2seq");
    ASSERT_EQ (juce::File (path), tmp / "Groove.mid");
    const auto xmlBefore = file.loadFileAsString();
    juce::MemoryBlock midiBefore;
    ASSERT_TRUE ((tmp / "Groove.mid").loadFileAsData (midiBefore));

    // Changes what both formats would contain, so a write that got through would differ from the
    // contents kept above. Setting a step on the track directly does not mark the name, and the
    // target files stay the same.
    p.track (0).setStep (0, 1);
    // Lives until the end of the test, so the files to be preserved have to be written before this
    // line.
    CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
    EXPECT_FALSE (p.saveToFile (file));

    // Kind 0 writes the pattern file and kind 1 the MIDI file. The path still holds the earlier
    // result when the loop starts, so a failed export has to clear it.
    for (const int kind : { 0, 1 })
    {
        p.exportToFile (path, tmp.get(), kind, notes, ".bv2seq");
        EXPECT_TRUE (path.isEmpty()) << kind;
    }

    juce::MemoryBlock midiAfter;
    ASSERT_TRUE ((tmp / "Groove.mid").loadFileAsData (midiAfter));
    EXPECT_EQ (midiAfter, midiBefore);
    EXPECT_EQ (file.loadFileAsString(), xmlBefore);
    // Only the two original files may remain. The second count looks for names starting with a
    // dot, which would be leftovers of an unfinished write.
    EXPECT_EQ (tmp.get().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (tmp.get().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

// Shuffle is a fraction in this format: 0.505 is 50.5 percent and is read as 51. One scale number
// sets both rate and modifier, the AC row becomes the global accent, the unknown XX row is
// ignored, and the file name wins over the name attribute.
TEST (LegacyPattern, ReadsAttributesAndRows)
{
    TempFolder tmp;
    const auto file = tmp / "Old Beat.bvptr";
    file.replaceWithText ("<?xml version=\"1.0\"?>\n"
                          "<Pattern name=\"Inside\" length=\"32\" shuffle=\"0.505\" scale=\"6\">\n"
                          "  <BD>o...o...o...o...o...o...o...o...</BD>\n"
                          "  <AC>O</AC>\n"
                          "  <XX>oooo</XX>\n"
                          "</Pattern>\n");
    Pattern p;
    ASSERT_TRUE (p.loadFromFile (file).wasOk());
    EXPECT_EQ (p.getLength(), 32);
    EXPECT_EQ (p.shuffle.load(), 51);
    EXPECT_EQ (p.rate.load(), 2);
    EXPECT_EQ (p.modifier.load(), 2);
    EXPECT_EQ (p.name, "Old Beat");
    EXPECT_EQ (p.track (0).getStep (4), 1);
    EXPECT_EQ (p.globalAccent().getStep (0), 3);
}

// Fractions above 1 are clamped, so a flam of 1.7 gives 100 and not 170. The flag decides whether
// the name attribute is used or the default name stays.
TEST (LegacyPattern, ValuesAndNames)
{
    auto xml = juce::parseXML ("<Pattern name=\"N\" flam=\"1.7\" scale=\"8\"/>");
    auto p = Pattern::readLegacyXml (*xml, true);
    EXPECT_EQ (p->graceDelay.load(), 100);
    EXPECT_EQ (p->rate.load(), 1);
    EXPECT_EQ (p->name, "N*"); // the setters mark it
    EXPECT_EQ (Pattern::readLegacyXml (*xml, false)->name, "- Empty -*");

    auto scale3 = juce::parseXML ("<Pattern scale=\"3\" shuffle=\"7\"/>");
    auto q = Pattern::readLegacyXml (*scale3, false);
    EXPECT_EQ (q->rate.load(), 3);
    EXPECT_EQ (q->modifier.load(), 2);
    EXPECT_EQ (q->shuffle.load(), 100);

    // A foreign root element gives a fresh pattern, and its name has no star because no setter has
    // changed anything.
    auto other = juce::parseXML ("<Bank/>");
    EXPECT_EQ (Pattern::readLegacyXml (*other, true)->name, "- Empty -");
    EXPECT_EQ (Pattern::readLegacyFile ("nonsense")->getLength(), 16);
}

TEST (PatternBankTree, ReadsUpTo48AndOnlyItsOwnType)
{
    PatternBank source ("Sequencer");
    for (int i = 0; i < 48; ++i)
    {
        source.pattern (i).name = "P" + juce::String (i);
        // Track and step both follow from i, and no two of the 48 patterns share the same pair.
        // Pattern 20, for example, has its step on track 6 at position 4, so swapped patterns are
        // noticed.
        source.pattern (i).track (i % 7).setStep (i % 16, 1);
    }

    auto tree = source.writeToValueTree();
    EXPECT_EQ (tree.getType().toString(), "Sequencer");
    auto list = tree.getChildWithName ("Patterns");
    ASSERT_EQ (list.getNumChildren(), 48);
    // A ValueTree is a shared handle, so appending to list also changes tree, which now holds 50
    // patterns. The two extra ones must be ignored.
    list.appendChild (source.pattern (0).writeToValueTree (true), nullptr);
    list.appendChild (source.pattern (1).writeToValueTree (true), nullptr);

    PatternBank full ("Sequencer");
    full.readFromValueTree (tree);
    for (int i = 0; i < 48; ++i)
    {
        EXPECT_EQ (full.pattern (i).name, "P" + juce::String (i));
        EXPECT_EQ (full.pattern (i).track (i % 7).getStep (i % 16), 1);
    }

    juce::ValueTree small ("Sequencer");
    juce::ValueTree smallList ("Patterns");
    for (int i = 0; i < 3; ++i)
        smallList.appendChild (source.pattern (i).writeToValueTree (true), nullptr);
    small.appendChild (smallList, nullptr);
    // With three patterns in the tree, the fourth slot keeps its default.
    PatternBank partial ("Sequencer");
    partial.readFromValueTree (small);
    EXPECT_EQ (partial.pattern (2).name, "P2");
    EXPECT_EQ (partial.pattern (3).name, "- Empty -");

    // The bank's name is also the tree type it accepts, so a tree of type Sequencer is ignored
    // here.
    PatternBank otherName ("Other");
    otherName.readFromValueTree (tree);
    EXPECT_EQ (otherName.pattern (0).name, "- Empty -");
}
} // namespace
