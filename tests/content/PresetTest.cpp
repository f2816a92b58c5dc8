/*
 * Checks how a Preset is read from XML and written back. Most tests feed it a small text or file,
 * together with FakeParameterNames, which turns parameter names into indexes and back, and then
 * look at the name, metadata, rating and values. Values are held as index and text in the order
 * they were read. The reading calls take a last argument that limits them to the header. Failed
 * reads and writes are covered too, with what they must leave untouched.
 */
#include "content/Preset.h"
#include "content/ContentFiles.h"
#include "ContentTestSupport.h"
#include <gtest/gtest.h>

using content_test::FakeParameterNames;
using testing_support::TempFolder;

namespace
{
struct PresetFileTest : ::testing::Test
{
    TempFolder temp;
    // The tests rely on its numbering: BD Level is 0, BD Tune is 1 and SD Level is 2.
    FakeParameterNames pm;

    juce::File write (const juce::String& fileName, const juce::String& text)
    {
        auto f = temp / fileName;
        f.replaceWithText (text);
        return f;
    }
};
} // namespace

// The name comes from the file, Deep, and not from the attribute, Other. In the tags a semicolon
// separates groups, and the group name before a colon is dropped: x:a|b;y:c is read as a, b, c and
// saved as the flat list a|b|c.
TEST_F (PresetFileTest, RoundTripKeepsAttributesAndTakesNameFromFile)
{
    const auto f = write ("Deep.bv2dmk",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<Preset name="Other" application="Brumvelt 2" category="Kits" version="2.0.1" author="Ann" desc="Warm"
        rating="4" tags="x:a|b;y:c">
  <Parameters><param name="BD Tune" value="0.5"/><param name="Unknown" value="9"/><param name="BD Level" value="-3 dB"/></Parameters>
</Preset>)");

    Preset p (f, &pm, false);
    EXPECT_EQ (p.name, "Deep");
    EXPECT_EQ (p.metadata.tags, juce::StringArray ({ "a", "b", "c" }));
    ASSERT_EQ (p.values.size(), 2u);   // unknown names are skipped, file order kept
    EXPECT_EQ (p.values[0], (PresetValue { 1, "0.5" }));
    EXPECT_EQ (p.values[1], (PresetValue { 0, "-3 dB" }));

    const auto out = temp / "Copy.bv2dmk";
    ASSERT_TRUE (p.saveToFile (out, &pm));

    const auto xml = juce::parseXML (out);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("name"));
    EXPECT_EQ (xml->getStringAttribute ("application"), "Brumvelt 2");
    EXPECT_EQ (xml->getStringAttribute ("category"), "Kits");
    EXPECT_EQ (xml->getStringAttribute ("version"), "2.0.1");
    EXPECT_EQ (xml->getStringAttribute ("author"), "Ann");
    EXPECT_EQ (xml->getStringAttribute ("desc"), "Warm");
    EXPECT_EQ (xml->getStringAttribute ("rating"), "4");
    EXPECT_EQ (xml->getStringAttribute ("tags"), "a|b|c");
    EXPECT_TRUE (out.loadFileAsString().contains ("\r\n"));

    Preset q (out, &pm, false);
    EXPECT_EQ (q.name, "Copy");
    // BD Tune (1) still comes before BD Level (0), so neither saving nor reading sorts the values.
    EXPECT_EQ (q.values, p.values);
}

// A bad rating does not fail the read: rating keeps its default of 3, hasRating stays false and no
// attribute is written back.
TEST_F (PresetFileTest, RatingOutsideOneToFiveIsIgnored)
{
    for (auto r : { "0", "6", "x" })
    {
        Preset p;
        EXPECT_TRUE (p.readFromXmlText (juce::String ("<Preset rating=\"") + r + "\"/>", &pm, false));
        EXPECT_FALSE (p.hasRating) << r;
        EXPECT_EQ (p.rating, 3);
        EXPECT_FALSE (p.createXml (&pm, false)->hasAttribute ("rating"));
    }
}

// Duplicates stay. In 12:30|x the 12 is taken for a group name and lost, so a tag with a colon of
// its own can't be written as it stands.
TEST_F (PresetFileTest, TagListForms)
{
    struct Case { const char* text; juce::StringArray tags; };
    for (const auto& c : { Case { "a|b|a", { "a", "b", "a" } },
                           Case { "12:30|x", { "30", "x" } },
                           Case { "", {} } })
    {
        Preset p;
        p.readFromXmlText (juce::String ("<Preset tags=\"") + c.text + "\"/>", &pm, true);
        EXPECT_EQ (p.metadata.tags, c.tags) << c.text;
    }
}

// Written raw, 12:30 would come back as 30 and a|b as two tags, so the save has to encode them.
// The tag 50% checks that a percent sign comes through as well.
TEST_F (PresetFileTest, TagsWithColonSurviveSaveAndLoad)
{
    Preset p;
    p.metadata.tags = { "12:30", "a|b", "50%", "plain" };
    const auto f = temp / "T.bv2dmk";
    ASSERT_TRUE (p.saveToFile (f, &pm));

    Preset q (f, &pm, true);
    EXPECT_EQ (q.metadata.tags, p.metadata.tags);
}

TEST_F (PresetFileTest, ParameterLayouts)
{
    Preset other;   // another tag inside "Parameters" is read like "param"
    other.readFromXmlText (R"(<Preset><Parameters><value name="BD Level" value="1"/></Parameters></Preset>)", &pm, false);
    EXPECT_EQ (other.values, (std::vector<PresetValue> { { 0, "1" } }));

    Preset legacy;  // params directly under Preset
    legacy.readFromXmlText (R"(<Preset><PARAM name="SD Level" value="2"/></Preset>)", &pm, false);
    EXPECT_EQ (legacy.values, (std::vector<PresetValue> { { 2, "2" } }));

    Preset both;    // with a Parameters child, only it is read
    both.readFromXmlText (R"(<Preset><param name="SD Level" value="2"/><Parameters><param name="BD Tune" value="3"/></Parameters></Preset>)", &pm, false);
    EXPECT_EQ (both.values, (std::vector<PresetValue> { { 1, "3" } }));

    Preset twice;   // duplicates are kept; the later one wins when applied
    twice.readFromXmlText (R"(<Preset><Parameters><param name="BD Tune" value="1"/><param name="BD Tune" value="2"/></Parameters></Preset>)", &pm, false);
    EXPECT_EQ (twice.values.size(), 2u);
    EXPECT_EQ (twice.getValueText (1), "2");
    EXPECT_TRUE (twice.indices.contains (1));
}

// The file does hold a value, but a header read fills just the name, metadata and rating.
TEST_F (PresetFileTest, HeaderOnlyReadsNoValues)
{
    const auto f = write ("H.bv2dmk", R"(<Preset author="A" rating="5"><Parameters><param name="BD Tune" value="1"/></Parameters></Preset>)");
    Preset p (f, &pm, true);
    EXPECT_EQ (p.name, "H");
    EXPECT_EQ (p.metadata.author, "A");
    EXPECT_TRUE (p.hasRating);
    EXPECT_TRUE (p.values.empty());
}

// Fields at their defaults are not written, not even the rating of 3, while the Parameters element
// is there with nothing in it.
TEST_F (PresetFileTest, EmptyPresetWritesOnlyEmptyParameters)
{
    Preset p;
    const auto xml = p.createXml (&pm, false);
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "Parameters");
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 0);
}

// Index 999 has no name to write, so createXml leaves it out. The second argument asks for the
// name attribute, which saved files go without.
TEST_F (PresetFileTest, ValuesWithoutParameterAreNotWritten)
{
    Preset p;
    p.addParameterValue (0, "1");
    p.addParameterValue (999, "2");
    p.name = "N";
    const auto xml = p.createXml (&pm, true);
    EXPECT_EQ (xml->getStringAttribute ("name"), "N");
    EXPECT_EQ (xml->getChildByName ("Parameters")->getNumChildElements(), 1);
}

// A failed load takes the name from the path but leaves the metadata as it was. The third case is
// refused although it is well-formed and has the right root tag: it defines an entity.
TEST_F (PresetFileTest, BadFilesFailCleanly)
{
    struct Case { const char* name; juce::String text; bool ok; };
    const std::vector<Case> cases {
        { "Garbage.bv2dmk", "not xml at all <<<", false },
        { "Other.bv2dmk", "<Kit><Parameters/></Kit>", false },
        { "Entity.bv2dmk", "<?xml version=\"1.0\"?><!DOCTYPE Preset [<!ENTITY a \"aaaa\">]><Preset author=\"&a;\"/>", false },
        { "Empty.bv2dmk", "", false },
    };

    for (const auto& c : cases)
    {
        Preset p;
        p.addParameterValue (0, "keep");
        p.metadata.author = "Before";
        const auto f = write (c.name, c.text);
        EXPECT_EQ (p.loadFromFile (f, &pm, false), c.ok) << c.name;
        EXPECT_EQ (p.name, ContentFiles::nameFromPath (c.name));
        EXPECT_EQ (p.metadata.author, "Before") << c.name;
    }

    Preset missing;
    EXPECT_FALSE (missing.loadFromFile (temp / "Nope.bv2dmk", &pm, false));
    EXPECT_EQ (missing.name, "Nope");
}

TEST_F (PresetFileTest, Utf16FileIsRead)
{
    const auto text = juce::String::fromUTF8 ("<Preset author=\"\xc3\x84rger\"/>");
    juce::MemoryOutputStream out;
    // FF FE marks little-endian UTF-16, which fits the units from toUTF16 on a little-endian
    // machine.
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xfe);
    // sizeInBytes counts the closing null, two bytes that do not belong in the file.
    out.write (text.toUTF16().getAddress(), text.toUTF16().sizeInBytes() - 2);
    const auto f = temp / "U.bv2dmk";
    f.replaceWithData (out.getData(), out.getDataSize());

    Preset p (f, &pm, true);
    EXPECT_EQ (p.metadata.author, juce::String::fromUTF8 ("\xc3\x84rger"));
}

TEST_F (PresetFileTest, FailedWriteKeepsTarget)
{
    const auto f = write ("Keep.bv2dmk", "<Preset/>");
    Preset p;
    EXPECT_FALSE (p.saveToFile ((temp / "missing-folder").getChildFile ("X.bv2dmk"), &pm));
    EXPECT_FALSE (p.saveToFile (temp.get(), &pm));   // a folder is no target
    EXPECT_EQ (f.loadFileAsString(), "<Preset/>");
}

// The order of equal indexes matters because a later duplicate wins: swapping a and c, both at
// index 5, would change the value that applies.
TEST (PresetValues, ComparatorSortsByIndexStably)
{
    Preset p;
    p.addParameterValue (5, "a");
    p.addParameterValue (1, "b");
    p.addParameterValue (5, "c");
    p.sortValuesByIndex();
    EXPECT_EQ (p.values, (std::vector<PresetValue> { { 1, "b" }, { 5, "a" }, { 5, "c" } }));
    // Clearing has to empty indices along with values, since both describe the same entries.
    p.clearParameterValues();
    EXPECT_TRUE (p.values.empty());
    EXPECT_TRUE (p.indices.isEmpty());
}
