/*
 * Builds the state a new instance starts from and checks the copy that is compiled into the
 * plugin. A tool test, disabled in normal runs, sets up a fresh engine, turns it into XML, adds an
 * editor element by hand and writes the result to the file named in an environment variable. The
 * other tests read the embedded copy from BrumveltData: one goes through its sections, names and
 * counts, the other renders notes through a processor. Names and counts made by the tool are
 * repeated as literals in the checks, so a change on one side usually needs one on the other.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "content/ContentFiles.h"
#include "support/TestHelpers.h"

namespace
{
// Each steps string has 16 characters, one per step of the 1/16 pattern: BD is set on steps 1, 9
// and 11, SD on 5 and 13.
const char* const basicBeat =
    "<Pattern shuffle=\"0\" rate=\"1/16\" modifier=\"Full\"><Tracks>"
    "<GA steps=\"o.......o.......\"/><BD steps=\"o.......o.o.....\"/><SD steps=\"....o.......o...\"/>"
    "<CH steps=\"o.o.o.o.o.o.o.o.\"/><OH steps=\"..............o.\"/></Tracks></Pattern>";

// Builds the factory default state from a fresh engine: the table's defaults, a first pattern
// with a simple beat, the internal sequencer off and an editor element of the skin's defaults. Run by hand with
// BRUMVELT_WRITE_DEFAULT_STATE=<file> --gtest_also_run_disabled_tests to regenerate
// resources/FactoryDefaultState.xml.
TEST (DefaultStateTool, DISABLED_WriteFactoryDefaultState)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("BRUMVELT_WRITE_DEFAULT_STATE", {});
    // A relative path ends the test here, before the engine is built; juce::File needs an absolute
    // one.
    ASSERT_TRUE (juce::File::isAbsolutePath (target));

    Brumvelt engine;
    auto& manager = engine.getParameterManager();

    // The internal sequencer starts off, so that a new instance plays the notes it is sent.
    manager.setText (manager.getIndexOf ("Int Seq"), "off");

    // The scene and the first pattern share this name, and EmbeddedDocumentHasTheStatesParts
    // compares the two.
    const juce::String sceneName ("- Init -");
    engine.setPresetName (sceneName, 0);

    ItemMetadata metadata;
    metadata.author = "K48 Group Audio Software";
    metadata.tags = juce::StringArray { "Init", "Straight" };
    metadata.desc = "The sound every new instance starts with.";
    engine.getContentHost()->setCurrentPresetMetadata (0, metadata);

    auto& bank = engine.getPatternBank();
    auto first = Pattern::createFromXmlText (basicBeat, sceneName);
    ASSERT_NE (first, nullptr);
    bank.pattern (0).copyFrom (*first);
    // Set after copyFrom, so the name holds whatever the copy brings along.
    bank.pattern (0).name = sceneName;

    // Starts at 1 because pattern 0 holds the beat. The others take the values of a
    // default-constructed Pattern, which the embedded document is expected to show as rate 1/16,
    // modifier Full and shuffle 0.
    for (int i = 1; i < PatternBank::numPatterns; ++i)
    {
        Pattern empty;
        bank.pattern (i).copyFrom (empty);
        bank.pattern (i).name = "- Empty -";
    }

    auto state = engine.createStateXml (0);
    ASSERT_NE (state, nullptr);

    // A raw pointer until insertChildElement hands it to the state further down; an early return
    // in between would leak it.
    auto* editor = new juce::XmlElement ("Editor");
    editor->setAttribute ("systemScale", "1.0");
    auto* skin = editor->createNewChildElement ("Skin");
    skin->setAttribute ("theme", "Default");
    skin->setAttribute ("name", "1372");
    // addChildElement takes ownership, hence the release().
    editor->addChildElement (engine.createPresetXml (30).release());
    auto* browsers = editor->createNewChildElement ("Browsers");

    for (int type = 0; type < engine.getNumPresetTypes(); ++type)
    {
        auto* browser = browsers->createNewChildElement ("ContentBrowser");
        browser->setAttribute ("type", engine.getPresetTypeName (type));
        browser->setAttribute ("activeSources", "Factory;User");
    }

    // The editor's element stands before the drum map.
    int drumMapIndex = 0;
    // Stops at the first DrumMap child. Without one, the index ends up equal to the number of
    // children and the editor goes last.
    while (state->getChildElement (drumMapIndex) != nullptr && ! state->getChildElement (drumMapIndex)->hasTagName ("DrumMap"))
        ++drumMapIndex;
    state->insertChildElement (editor, drumMapIndex);
    ASSERT_TRUE (juce::File (target).replaceWithText (state->toString()));
}
} // namespace

#include "BrumveltBinaryData.h"

namespace
{
std::unique_ptr<juce::XmlElement> embeddedDefaultState()
{
    return juce::parseXML (juce::String::fromUTF8 (BrumveltData::FactoryDefaultState_xml,
                                                   BrumveltData::FactoryDefaultState_xmlSize));
}

// A null element counts as 0, so a missing section fails the comparison of its count instead of
// crashing here.
int countChildren (const juce::XmlElement* element, const char* tag)
{
    int n = 0;
    if (element != nullptr)
        for (auto* child : element->getChildWithTagNameIterator (tag))
            n += child != nullptr ? 1 : 0;
    return n;
}

TEST (DefaultState, EmbeddedDocumentHasTheStatesParts)
{
    auto xml = embeddedDefaultState();
    ASSERT_NE (xml, nullptr);
    // Looks at the raw text, since a document without the XML declaration would parse just as
    // well.
    EXPECT_TRUE (juce::String::fromUTF8 (BrumveltData::FactoryDefaultState_xml, 5) == "<?xml");
    EXPECT_EQ (xml->getTagName(), "PluginState");
    EXPECT_EQ (xml->getStringAttribute ("application"), "Brumvelt 2");

    juce::StringArray tags;
    for (auto* child : xml->getChildIterator())
        tags.add (child->getTagName());

    // Comparing one joined string checks the order of the sections too, and catches an extra or
    // repeated one.
    EXPECT_EQ (tags.joinIntoString (","), "ProcessingQuality,ParametersState,NotPresetableParams,MidiControlMap,"
                                          "HostAutomationMap,Editor,DrumMap,PatternImport");

    auto* scene = xml->getChildByName ("ParametersState")->getChildByName ("Preset");
    ASSERT_NE (scene, nullptr);
    auto* patterns = scene->getChildByName ("ExtraData")->getChildByName ("Sequencer")->getChildByName ("Patterns");
    ASSERT_NE (patterns, nullptr);
    // Has to stop the test on a mismatch: the loop below dereferences children 1 to 47 without a
    // null check.
    ASSERT_EQ (countChildren (patterns, "Pattern"), 48);
    EXPECT_EQ (patterns->getChildElement (0)->getStringAttribute ("name"), scene->getStringAttribute ("name"));

    for (int i = 1; i < 48; ++i)
    {
        auto* pattern = patterns->getChildElement (i);
        EXPECT_EQ (pattern->getStringAttribute ("name"), "- Empty -") << i;
        EXPECT_EQ (pattern->getStringAttribute ("rate"), "1/16") << i;
        EXPECT_EQ (pattern->getStringAttribute ("modifier"), "Full") << i;
        EXPECT_EQ (pattern->getStringAttribute ("shuffle"), "0") << i;
    }

    auto* notPresetable = xml->getChildByName ("NotPresetableParams")->getChildByName ("Preset");
    EXPECT_EQ (notPresetable->getStringAttribute ("version"), "1.0");
    EXPECT_EQ (countChildren (notPresetable->getChildByName ("Parameters"), "param"), 42);

    // A missing section would also give 0; the tag list above tells the two apart.
    EXPECT_EQ (countChildren (xml->getChildByName ("HostAutomationMap"), "Slot"), 0);
    EXPECT_EQ (countChildren (xml->getChildByName ("Editor")->getChildByName ("Browsers"), "ContentBrowser"), 11);
    // The same number of notes as in the factory table that DrumMapTest checks.
    EXPECT_EQ (countChildren (xml->getChildByName ("DrumMap"), "assign"), 15);

    auto* imports = xml->getChildByName ("PatternImport");
    ASSERT_EQ (countChildren (imports, "PatternImportMap"), 2);
    EXPECT_EQ (imports->getChildElement (0)->getStringAttribute ("from"), "KS");
    EXPECT_EQ (imports->getChildElement (0)->getChildByName ("CY")->getStringAttribute ("from"), "RD");
    EXPECT_EQ (imports->getChildElement (1)->getStringAttribute ("from"), "QV");
    EXPECT_EQ (imports->getChildElement (1)->getChildByName ("CY")->getStringAttribute ("from"), "CY");
}

// With the factory default state alone (no settings file), a new instance plays a MIDI note
// on "Output 1" and nowhere else.
TEST (DefaultState, AFreshInstancePlaysANoteOnOutputOne)
{
    testing_support::TempFolder tmp;
    // Declared after the temporary folder, so the processor is destroyed first and its folders
    // outlive it.
    PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_Undefined, false,
                                    PluginFolders::Roots { tmp / "common", tmp / "user", tmp / "temp" });
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);

    // In the factory drum map these notes belong to instruments 0, 1 and 4.
    for (int note : { 36, 38, 42 })
    {
        // processBlock works in place, so the last note's audio would otherwise go back in as
        // input.
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 10);
        processor.processBlock (buffer, midi);

        EXPECT_GT (buffer.getMagnitude (0, 0, 512) + buffer.getMagnitude (1, 0, 512), 0.01f) << note;

        // Channels 0 and 1 are the stereo pair of Output 1; from 2 on even the smallest leak
        // fails, as the comparison is with exactly zero.
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 512), 0.0f) << note << " channel " << ch;
    }
}
} // namespace
