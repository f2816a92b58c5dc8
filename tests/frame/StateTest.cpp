/*
 * Turns the state of a whole instance into a document and a binary chunk, reads it back and
 * compares. The engine builds the XML in createStateXml, getStateInformation wraps it behind a
 * four byte mark and a length, and setStateInformation or setStateFromXml take the way back. Many
 * tests compare whole chunks byte by byte, which relies on an unchanged state being written the
 * same way each time. The others feed in foreign, partial or broken input and check which parts
 * are applied, which stay as they were, and that the save and restore counters still move.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"

namespace
{
// Goes in by the host's entry point, so each call also adds one to numStateSaves.
juce::MemoryBlock saveState (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Builds a chunk by hand: the mark, the length as a little-endian integer, the text and a closing
// zero byte. The length counts UTF-8 bytes without that zero, so "this is not xml at all" gets 22.
// Since mark and length are right, a chunk made here can only be turned down for its text.
juce::MemoryBlock chunkFor (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

// Gives note 60 to SD and 61 to BD and leaves out 36, which the factory map gives to BD, so a
// restored map is easy to tell from the factory one.
juce::ValueTree customDrumMap()
{
    juce::ValueTree map ("DrumMap");

    // The first entry names its type, and the rest of the list takes that type from it.
    for (auto [note, code] : { std::pair { 60, "SD" }, { 61, "BD" }, { 62, "CY" }, { 70, "OH" } })
    {
        juce::ValueTree assign ("assign");
        assign.setProperty ("midiNote", note, nullptr);
        assign.setProperty ("instrument", code, nullptr);
        map.appendChild (assign, nullptr);
    }

    return map;
}

TEST (State, DocumentHasRootAndPartsInOrder)
{
    PluginAudioProcessor p;
    auto xml = p.getEngine().createStateXml (0);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PluginState");
    EXPECT_EQ (xml->getAttributeName (0), "application");
    EXPECT_EQ (xml->getStringAttribute ("application"), "Brumvelt 2");

    juce::StringArray tags;
    for (auto* child : xml->getChildIterator())
        tags.add (child->getTagName());

    EXPECT_EQ (tags.indexOf ("ProcessingQuality"), 0);
    EXPECT_EQ (tags.indexOf ("ParametersState"), 1);
    EXPECT_EQ (tags.indexOf ("NotPresetableParams"), 2);
    // From here on only the order is fixed, as other parts such as Editor may stand in between. A
    // missing tag gives -1 and fails the chain, because the part before it is known to be at 2 or
    // later.
    EXPECT_LT (tags.indexOf ("NotPresetableParams"), tags.indexOf ("HostAutomationMap"));
    EXPECT_LT (tags.indexOf ("HostAutomationMap"), tags.indexOf ("DrumMap"));
    EXPECT_LT (tags.indexOf ("DrumMap"), tags.indexOf ("PatternImport"));
    EXPECT_EQ (tags[tags.size() - 1], "PatternImport");

    auto* map = xml->getChildByName ("HostAutomationMap");
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->getStringAttribute ("name"), "Brumvelt 2");
    EXPECT_EQ (map->getStringAttribute ("ver"), "2.0.2");
}

TEST (State, ChunkIsJuceBinaryXml)
{
    PluginAudioProcessor p;
    auto block = saveState (p);
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    // The length stands after the four byte mark and counts the text alone. The 9 bytes left over
    // are mark, length and closing zero, 4 + 4 + 1, so a block of 1009 bytes holds 1000 bytes of
    // text.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (static_cast<char*> (block.getData()) + 4), block.getSize() - 9);
    EXPECT_EQ (p.getEngine().numStateSaves.load(), 1);
}

TEST (State, SecondInstanceGivesBackTheSameDocument)
{
    PluginAudioProcessor first, second;
    first.getEngine().getDrumMap().restoreFromTree (customDrumMap());

    auto saved = saveState (first);
    // The two chunks differ at first, so it is the restore that makes them equal below.
    EXPECT_NE (saved, saveState (second));

    second.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (second), saved);
    EXPECT_EQ (second.getEngine().getDrumMap().getInstrumentForNote (60), 1);
    EXPECT_EQ (second.getEngine().getDrumMap().getInstrumentForNote (36), -1);
}

TEST (State, WholeDocumentRoundTripsBetweenInstances)
{
    PluginAudioProcessor first, second;
    auto& engine = first.getEngine();
    auto& manager = engine.getParameterManager();

    manager.setText (manager.getIndexOf ("BD Tune"), "77");
    manager.setText (manager.getIndexOf ("SD Mute"), "on");
    manager.setText (manager.getIndexOf ("Master Out"), "Output 4");
    manager.setText (manager.getIndexOf ("View Mode"), "Strip");
    manager.setText (manager.getIndexOf ("Offline Processing Quality"), "Ultra");
    engine.getPatternBank().pattern (7).setLength (32);
    engine.getPatternBank().pattern (7).name = "Break";
    engine.getPatternBank().pattern (7).track (BRUMVELT::SD).setStep (4, 3);
    // Named after the pattern edit, which marks the scene modified: a restore is a load and
    // starts unmarked, so a marked name would not come back as it was saved.
    manager.setText (manager.getIndexOf ("Scene Preset"), "Saved Scene");
    engine.assignHostAutomationSlot (11, manager.getParameterByName ("SD Tone"), false);
    engine.getDrumMap().restoreFromTree (customDrumMap());

    auto& secondCore = second.getEngine().useStandInCore();
    const auto saved = saveState (first);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    // Equal chunks would also come out if both instances left the same part out, so single values
    // are read below as well.
    EXPECT_EQ (saveState (second), saved);

    auto& restored = second.getEngine();
    auto& m2 = restored.getParameterManager();
    EXPECT_EQ (m2.getText (m2.getIndexOf ("BD Tune")), "77");
    EXPECT_EQ (m2.getText (m2.getIndexOf ("Master Out")), "Output 4");
    EXPECT_EQ (restored.getOutputRouting (EngineCore::MasterSource), 4);
    EXPECT_EQ (m2.getText (m2.getIndexOf ("Offline Processing Quality")), "Ultra");
    EXPECT_EQ (restored.getPatternBank().pattern (7).name, "Break");
    EXPECT_EQ (restored.getPatternBank().pattern (7).track (BRUMVELT::SD).getStep (4), 3);
    EXPECT_EQ (second.getParameters()[11]->getName (100), "SD Tone");
    // SD Mute was saved as on, and the restore has to reach the core as a disabled instrument, not
    // just set the parameter.
    EXPECT_FALSE (secondCore.isInstrumentEnabled (BRUMVELT::SD));
    EXPECT_EQ (restored.restoring.load(), 0);
}

TEST (State, FreshInstanceGivesBackItsOwnStateAfterPlaying)
{
    PluginAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (32, 256);

    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer midi;
        // Only the second of the four blocks brings a note. It is 36, which the factory map gives
        // to BD, so an instrument is really addressed.
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 10);
        p.processBlock (buffer, midi);
    }

    // Messages still waiting are handled before the state is taken; a change that arrived only
    // later would make the two chunks differ for no fault of the restore.
    parameters_test::pumpMessages();
    const auto state = saveState (p);
    EXPECT_FALSE (p.getEngine().getPresetName (0).startsWithChar ('*'));

    p.setStateInformation (state.getData(), (int) state.getSize());
    parameters_test::pumpMessages();
    EXPECT_EQ (saveState (p), state);
}

TEST (State, ControllerAndPatternImportMapsTravelWithTheDocument)
{
    PluginAudioProcessor first, second;
    auto& engine = first.getEngine();
    auto& manager = engine.getParameterManager();
    engine.getMidiControlMap().assign (manager.getParameterByName ("BD Tune"), 20);
    engine.getPatternImportMaps().get (0).set ("BD", "SD");

    auto xml = engine.createStateXml (0);
    auto* imports = xml->getChildByName ("PatternImport");
    ASSERT_NE (imports, nullptr);
    ASSERT_EQ (imports->getNumChildElements(), 2);
    EXPECT_EQ (imports->getChildElement (0)->getStringAttribute ("from"), "KS");
    EXPECT_EQ (imports->getChildElement (1)->getStringAttribute ("from"), "QV");
    ASSERT_NE (xml->getChildByName ("MidiControlMap"), nullptr);

    second.getEngine().setStateFromXml (*xml);
    auto& m2 = second.getEngine().getParameterManager();
    EXPECT_EQ (second.getEngine().getMidiControlMap().getControllerFor (m2.getParameterByName ("BD Tune")), 20);
    EXPECT_EQ (second.getEngine().getPatternImportMaps().get (0).getSourceFor ("BD"), "SD");
    EXPECT_EQ (second.getEngine().createStateXml (0)->toString(), xml->toString());

    // Another product's document gives its import maps, but not its controllers.
    PluginAudioProcessor third;
    auto foreign = engine.createStateXml (0);
    foreign->setAttribute ("application", "Quorvane 2");
    third.getEngine().setStateFromXml (*foreign);
    auto& m3 = third.getEngine().getParameterManager();
    EXPECT_EQ (third.getEngine().getMidiControlMap().getControllerFor (m3.getParameterByName ("BD Tune")), -1);
    EXPECT_EQ (third.getEngine().getPatternImportMaps().get (0).getSourceFor ("BD"), "SD");
}

TEST (State, ParametersTravelByName)
{
    PluginAudioProcessor p;
    auto xml = p.getEngine().createStateXml (0);

    auto* quality = xml->getChildByName ("ProcessingQuality");
    ASSERT_NE (quality, nullptr);
    ASSERT_NE (quality->getChildByName ("Preset"), nullptr);
    auto* qualityParams = quality->getChildByName ("Preset")->getChildByName ("Parameters");
    ASSERT_NE (qualityParams, nullptr);
    // The counts are exact, here 2 and further down 42, so adding a parameter to one of these
    // groups or moving it between them means changing the numbers too.
    EXPECT_EQ (qualityParams->getNumChildElements(), 2);

    auto* scene = xml->getChildByName ("ParametersState")->getChildByName ("Preset");
    ASSERT_NE (scene, nullptr);
    EXPECT_NE (scene->getChildByName ("ExtraData"), nullptr);

    auto* notPresetable = xml->getChildByName ("NotPresetableParams")->getChildByName ("Preset");
    ASSERT_NE (notPresetable, nullptr);
    EXPECT_EQ (notPresetable->getStringAttribute ("version"), "1.0");
    EXPECT_EQ (notPresetable->getChildByName ("Parameters")->getNumChildElements(), 42);
}

TEST (State, CorruptChunksRestoreNothingAndStillCount)
{
    PluginAudioProcessor source, target;
    source.getEngine().getDrumMap().restoreFromTree (customDrumMap());
    const auto good = saveState (source);
    const auto before = saveState (target);

    // Copies the good chunk and overwrites only the four length bytes at offset 4, so mark and
    // text stay intact and the length is the one thing wrong. The swap gives little-endian bytes
    // on either kind of machine.
    auto withLength = [&] (juce::int32 length)
    {
        auto block = good;
        juce::ByteOrder::littleEndianInt (block.getData()); // keep magic
        auto* p = static_cast<char*> (block.getData()) + 4;
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        std::memcpy (p, &le, 4);
        return block;
    };

    auto noMagic = good;
    static_cast<char*> (noMagic.getData())[0] = 'X';

    // Half the chunk with its length field untouched, so the length promises more than is there.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    const auto garbage = chunkFor ("<PluginState application=\"Brumvelt 2\"><DrumMap");
    const auto notXml = chunkFor ("this is not xml at all");
    const char oneByte = 0;

    // A document cut inside but with a length that matches what is left.
    const auto fullText = source.getEngine().createStateXml (0)->toString (juce::XmlElement::TextFormat().singleLine());
    // The cut comes 30 characters after the start of the drum map, and chunkFor writes a length
    // that fits the shortened text. Only the XML parser can notice, and the parts before the cut
    // must not be applied either.
    const auto cutText = chunkFor (fullText.substring (0, fullText.indexOf ("<DrumMap") + 30));

    juce::String deep;
    // A parser that calls itself for each level could run out of stack on 200000 nested elements,
    // so this input has to be turned down and not followed to its end.
    for (int i = 0; i < 200000; ++i)
        deep << "<a>";
    const auto tooDeep = chunkFor ("<PluginState application=\"Brumvelt 2\">" + deep);
    const auto withDtd = chunkFor ("<!DOCTYPE x [<!ENTITY e \"e\">]><PluginState application=\"Brumvelt 2\"/>");

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "one byte", juce::MemoryBlock (&oneByte, 1) },
        { "no magic", noMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "overlong length", withLength ((juce::int32) good.getSize()) },
        { "huge length", withLength (0x7fffffff) },
        { "truncated", truncated },
        { "unterminated xml", garbage },
        { "not xml", notXml },
        { "text cut inside", cutText },
        { "nested too deep", tooDeep },
        { "dtd", withDtd },
    };

    int restores = 0;

    for (auto& [name, block] : cases)
    {
        // One target takes all the cases in turn, and each time its whole state is compared with
        // the one from before the first, so even a partly applied document would show.
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (saveState (target), before) << name;
        // The counter goes up for each attempt, whether or not anything was restored.
        EXPECT_EQ (target.getEngine().numStateRestores.load(), ++restores) << name;
    }

    target.setStateInformation (nullptr, 0);
    EXPECT_EQ (target.getEngine().numStateRestores.load(), ++restores);
    EXPECT_EQ (saveState (target), before);
}

// What ends the one byte answer is the call to setStateInformation and not its success: the zero
// byte handed back restores nothing, yet the next save is a full chunk. A VST3 instance gives the
// full chunk from the start.
TEST (State, AaxAnswersOneZeroByteUntilTheFirstRestore)
{
    PluginAudioProcessor aax (juce::AudioProcessor::wrapperType_AAX);
    auto first = saveState (aax);
    ASSERT_EQ (first.getSize(), 1u);
    EXPECT_EQ (static_cast<char*> (first.getData())[0], 0);
    EXPECT_EQ (aax.getEngine().numStateSaves.load(), 1);

    // Handing that byte back restores nothing but ends the rule.
    aax.setStateInformation (first.getData(), (int) first.getSize());
    auto second = saveState (aax);
    EXPECT_GT (second.getSize(), 9u);
    EXPECT_EQ (std::memcmp (second.getData(), "VC2!", 4), 0);

    PluginAudioProcessor vst3 (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_GT (saveState (vst3).getSize(), 9u);
}

// The drum map and the pattern import maps are read from any root: a sibling product's
// document, one without "application" or with another tag still gives them. Nothing else of
// such a document is applied.
TEST (State, AnotherProductsDocumentGivesOnlyItsDrumMapAndImportMaps)
{
    PluginAudioProcessor source;
    auto& sourceEngine = source.getEngine();
    sourceEngine.getPatternImportMaps().get (0).set ("BD", "SD");
    sourceEngine.getMidiControlMap().assign (sourceEngine.getParameterManager().getParameterByName ("BD Tune"), 20);
    // Set to 90, away from the 50 a new instance starts with, so a value taken over by mistake
    // would be seen.
    sourceEngine.getParameterManager().getParameterByName ("BD Tune")->setValue (90.0f, true);
    const auto sourceDocument = sourceEngine.createStateXml (0);

    struct Row
    {
        const char* what;
        const char* tag;
        const char* application;   // null: no attribute
    };

    const Row rows[] = {
        { "another product", "PluginState", "Kessarin 2" },
        { "no application", "PluginState", nullptr },
        { "another tag", "Preset", "Brumvelt 2" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        PluginAudioProcessor p;
        auto& engine = p.getEngine();
        auto* tune = engine.getParameterManager().getParameterByName ("BD Tune");
        const float tuneBefore = tune->getValue();

        juce::XmlElement doc (row.tag);
        if (row.application != nullptr)
            doc.setAttribute ("application", row.application);

        // Copies are added because doc takes ownership of its children. The source's own drum map
        // is left out, so the custom one added after the loop is the only one in the document.
        for (auto* child : sourceDocument->getChildIterator())
            if (! child->hasTagName ("DrumMap"))
                doc.addChildElement (new juce::XmlElement (*child));

        doc.addChildElement (customDrumMap().createXml().release());
        engine.setStateFromXml (doc);

        EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (61), 0);
        EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (60), 1);
        EXPECT_EQ (engine.getPatternImportMaps().get (0).getSourceFor ("BD"), "SD");
        EXPECT_EQ (engine.getMidiControlMap().getControllerFor (tune), -1);
        EXPECT_EQ (tune->getValue(), tuneBefore);
    }
}

// The root's tag is in small letters and the application in capitals, and the document has to
// count as this product's own all the same.
TEST (State, TagAndApplicationAreComparedIgnoringCase)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();

    juce::XmlElement doc ("pluginstate");
    doc.setAttribute ("application", "BRUMVELT 2");
    doc.addChildElement (customDrumMap().createXml().release());
    engine.setStateFromXml (doc);

    EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (61), 0);
    EXPECT_EQ (engine.restoring.load(), 0);
}

TEST (State, MissingPartsLeaveTheirStateUnchanged)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();
    // The custom map is set first so that a document without a DrumMap would be caught out if it
    // put the factory map back.
    engine.getDrumMap().restoreFromTree (customDrumMap());
    const auto before = engine.createStateXml (0)->toString();

    juce::XmlElement bare ("PluginState");
    bare.setAttribute ("application", "Brumvelt 2");
    engine.setStateFromXml (bare);
    EXPECT_EQ (engine.createStateXml (0)->toString(), before);
}
} // namespace
