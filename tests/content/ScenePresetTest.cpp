/*
 * Checks that a scene, a preset with a whole pattern bank in it, keeps both parts through a file.
 * The parameter values go where a plain preset has them, and the bank goes under ExtraData,
 * Sequencer, Patterns. The later tests read scenes from text to see what happens without that
 * element and how the Int Seq value sets intSeqOn.
 */
#include "content/ScenePreset.h"
#include "ContentTestSupport.h"
#include <gtest/gtest.h>

using content_test::FakeParameterNames;
using testing_support::TempFolder;

TEST (ScenePreset, FileHoldsAll48PatternsAndReadsThemBack)
{
    TempFolder temp;
    FakeParameterNames pm;

    ScenePreset scene;
    scene.addParameterValue (0, "0.25");
    scene.sequencer.pattern (0).name = "Groove";
    scene.sequencer.pattern (0).track (0).setStep (3, 1 | 2);
    // The length is set first, so that step 31 lies inside the pattern. Slot 47 and step 31 are
    // the last ones, which catches a loop that stops one short.
    scene.sequencer.pattern (47).setLength (32);
    scene.sequencer.pattern (47).track (5).setStep (31, 1 | 8);

    const auto f = temp / "Set.bv2scn";
    ASSERT_TRUE (scene.saveToFile (f, &pm));

    const auto xml = juce::parseXML (f);
    ASSERT_NE (xml, nullptr);
    const auto* extra = xml->getChildByName ("ExtraData");
    ASSERT_NE (extra, nullptr);
    ASSERT_EQ (extra->getNumChildElements(), 1);
    const auto* seq = extra->getChildByName ("Sequencer");
    ASSERT_NE (seq, nullptr);
    const auto* patterns = seq->getChildByName ("Patterns");
    ASSERT_NE (patterns, nullptr);
    // Untouched slots are written too: just two of the 48 were changed.
    EXPECT_EQ (patterns->getNumChildElements(), 48);

    ScenePreset back (f, &pm, false);
    EXPECT_EQ (back.name, "Set");
    EXPECT_EQ (back.getValueText (0), "0.25");
    EXPECT_EQ (back.sequencer.pattern (0).name, "Groove");
    EXPECT_EQ (back.sequencer.pattern (0).track (0).getStep (3), 3);
    EXPECT_EQ (back.sequencer.pattern (47).getLength(), 32);
    EXPECT_EQ (back.sequencer.pattern (47).track (5).getStep (31), 9);

    ScenePreset copy (back);
    EXPECT_EQ (copy.sequencer.pattern (47).track (5).getStep (31), 9);
}

// Missing ExtraData is no failure: the read succeeds, and slot 0 keeps its default name and has no
// steps.
TEST (ScenePreset, WithoutExtraDataTheBankStaysAsConstructed)
{
    FakeParameterNames pm;
    ScenePreset scene;
    ASSERT_TRUE (scene.readFromXmlText (R"(<Preset><Parameters><param name="BD Level" value="1"/></Parameters></Preset>)", &pm, false));
    EXPECT_EQ (scene.values.size(), 1u);
    EXPECT_EQ (scene.sequencer.pattern (0).name, Pattern::defaultName);
    EXPECT_TRUE (scene.sequencer.pattern (0).isEmpty());
}

// The flag follows the text of the Int Seq value, so it stays off when a header read skips the
// values, and for a type that is not a drum machine.
TEST (ScenePreset, IntSeqFlag)
{
    const juce::String text = R"(<Preset><Parameters><param name="Int Seq" value="On"/></Parameters></Preset>)";
    FakeParameterNames pm;

    ScenePreset full;
    full.readFromXmlText (text, &pm, false);
    EXPECT_TRUE (full.intSeqOn);

    ScenePreset header;
    header.readFromXmlText (text, &pm, true);
    EXPECT_FALSE (header.intSeqOn);

    FakeParameterNames other;
    other.drumMachine = false;
    ScenePreset notDrumMachine;
    notDrumMachine.readFromXmlText (text, &other, false);
    EXPECT_FALSE (notDrumMachine.intSeqOn);

    for (auto [value, expected] : { std::pair<const char*, bool> { "yes", true }, { "1", true }, { "TRUE", true }, { "off", false }, { "0", false } })
    {
        ScenePreset s;
        s.readFromXmlText (juce::String (R"(<Preset><Parameters><param name="Int Seq" value=")") + value + "\"/></Parameters></Preset>", &pm, false);
        EXPECT_EQ (s.intSeqOn, expected) << value;
    }
}
