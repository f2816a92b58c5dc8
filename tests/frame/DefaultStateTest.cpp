#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "content/ContentFiles.h"
#include "support/TestHelpers.h"

namespace
{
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
    ASSERT_TRUE (juce::File::isAbsolutePath (target));

    Brumvelt engine;
    auto& manager = engine.getParameterManager();

    // The internal sequencer starts off, so that a new instance plays the notes it is sent.
    manager.setText (manager.getIndexOf ("Int Seq"), "off");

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
    bank.pattern (0).name = sceneName;

    for (int i = 1; i < PatternBank::numPatterns; ++i)
    {
        Pattern empty;
        bank.pattern (i).copyFrom (empty);
        bank.pattern (i).name = "- Empty -";
    }

    auto state = engine.createStateXml (0);
    ASSERT_NE (state, nullptr);

    auto* editor = new juce::XmlElement ("Editor");
    editor->setAttribute ("systemScale", "1.0");
    auto* skin = editor->createNewChildElement ("Skin");
    skin->setAttribute ("theme", "Default");
    skin->setAttribute ("name", "1372");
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
    while (state->getChildElement (drumMapIndex) != nullptr && ! state->getChildElement (drumMapIndex)->hasTagName ("DrumMap"))
        ++drumMapIndex;
    state->insertChildElement (editor, drumMapIndex);
    ASSERT_TRUE (juce::File (target).replaceWithText (state->toString()));
}
} // namespace
