/*
 * Two plugin instances exchange presets: a test sets parameters on one engine by their text,
 * captures them into a preset, loads that into the other engine and compares what both read back.
 * Around this run checks of the table of preset types, of names marked with a star once edited, of
 * metadata, and of loads that must leave something alone. Values are checked straight after a
 * load. Change marks and content callbacks arrive through the message queue, so those tests pump
 * messages before they look.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"

namespace
{
using parameters_test::pumpMessages;

// Counts notifications and ignores which parameter sent them, so it should be attached to one
// parameter at a time.
struct CountingListener : Parameter::Listener
{
    int calls = 0;
    void parameterChanged (Parameter*) override { ++calls; }
};

// Fixture with two full instances, so that a value found in the target after a load must have come
// through the preset and not from shared setup.
class PresetLoad : public ::testing::Test
{
protected:
    // These cases start from the internal sequencer on; the factory default state leaves it off.
    PresetLoad()
    {
        set (source, "Int Seq", "on");
        set (target, "Int Seq", "on");
    }

    static ParameterManager& manager (Brumvelt& e) { return e.getParameterManager(); }
    // Both helpers look the index up by name on each call and work with display text, so the
    // values pass through the parameter's own parsing and formatting.
    static void set (Brumvelt& e, const char* name, const juce::String& text) { manager (e).setText (manager (e).getIndexOf (name), text); }
    static juce::String get (Brumvelt& e, const char* name) { return manager (e).getText (manager (e).getIndexOf (name)); }

    static void load (Brumvelt& e, Preset& preset, int type) { e.loadPreset (preset, type); }

    // The processors must stay declared above the two references: members are initialised in
    // declaration order, and the references are taken from the processors' engines.
    PluginAudioProcessor sourceProcessor, targetProcessor;
    Brumvelt& source = sourceProcessor.getEngine();
    Brumvelt& target = targetProcessor.getEngine();
};

TEST_F (PresetLoad, TypeTable)
{
    // Columns are type, name, file extension and the id of the parameter holding the preset's
    // name. In the instrument rows that id is 596 plus the type: 4 gives 600, 8 gives 604, 10
    // gives 606.
    const std::tuple<int, const char*, const char*, int> rows[] = {
        { 0, "Scene Presets", ".bv2scn", 270 },      { 1, "Drum Kit Presets", ".bv2dmk", 271 },
        { 2, "Master Bus Presets", ".bv2msb", 272 }, { 3, "Sequencer Patterns", ".bv2seq", 315 },
        { 4, "Bass Drum Presets", ".bv2bd", 600 },   { 8, "Closed Hi Hat Presets", ".bv2ch", 604 },
        { 10, "Cymbal Presets", ".bv2cy", 606 },
    };

    for (auto& [type, name, extension, nameId] : rows)
    {
        EXPECT_EQ (target.getPresetTypeName (type), name);
        EXPECT_EQ (target.getPresetTypeIndex (name), type);
        EXPECT_EQ (target.getPresetFileExtension (type), extension);
        EXPECT_EQ (target.getPresetNameParameterId (type), nameId);
    }

    // Valid types run from 0 to 10, so 11 is the first one outside and has an empty name.
    EXPECT_EQ (target.getNumPresetTypes(), 11);
    EXPECT_EQ (target.getPresetTypeName (11), "");
    // The name lookup is case-sensitive and answers -1 when nothing matches.
    EXPECT_EQ (target.getPresetTypeIndex ("scene presets"), -1);
    EXPECT_EQ (target.getInitPresetName (3), "- Empty -");
    EXPECT_EQ (target.getInitPresetName (1), "- Init -");
    // Sequencer patterns are the exception among the types: they have no current preset, no change
    // detector and, as checked below, no parameter ids.
    EXPECT_EQ (target.getCurrentPreset (3), nullptr);
    EXPECT_EQ (target.getPresetChangeDetector (3), nullptr);
    EXPECT_NE (target.getPresetChangeDetector (10), nullptr);
    // An index outside the table still returns an info that can be read, here with version "1.0".
    EXPECT_EQ (target.getPresetTypeInfo (29).version, "1.0");
    EXPECT_EQ (target.getPresetTypeInfo (0).version, "2.0.2");
    EXPECT_TRUE (target.getPresetTypeInfo (3).parameterIds.isEmpty());
}

TEST_F (PresetLoad, FindPresetTypeOfParameter)
{
    // Each pair is a parameter index and the expected type. BD Tune (2) is also part of a kit and
    // a scene, yet the answer is its instrument, 4. A name parameter belongs to the type that
    // contains the named preset: 600 names a bass drum and gives the kit, 1, while 271 names a kit
    // and gives the scene, 0. An index in no type gives -1.
    const std::pair<int, int> cases[] = { { 1090, 4 }, { 2090, 5 }, { 60, 2 }, { 40, 1 }, { 30, 1 }, { 273, 0 },
                                          { 271, 0 }, { 274, -1 }, { 278, -1 }, { 2, 4 }, { 1110, 1 }, { 600, 1 } };

    for (auto [index, type] : cases)
        EXPECT_EQ (target.findPresetTypeOfParameter (index), type) << index;
}

TEST_F (PresetLoad, DrumKitCarriesMasterBusChokesAndContainedNames)
{
    auto& core = target.useStandInCore();
    set (source, "BD Tune", "75");
    set (source, "Master MB Comp B1 Attack", "10");
    set (source, "Hi Hats Choke", "on");
    set (source, "Drum Kit Preset", "My Kit");
    set (source, "Master Bus Preset", "My Master");
    set (source, "Bass Drum Preset", "My BD");

    Preset kit;
    // The capture takes the preset's name from the type's name parameter, set to "My Kit" above.
    source.capturePreset (&kit, 1);
    EXPECT_EQ (kit.name, "My Kit");
    EXPECT_EQ (kit.version, "2.0.2");
    EXPECT_TRUE (std::is_sorted (kit.values.begin(), kit.values.end(), [] (auto& a, auto& b) { return a.index < b.index; }));

    load (target, kit, 1);
    EXPECT_EQ (get (target, "BD Tune"), "75");
    // Compared with what the source reads back and not with the "10" typed in, so rounding or
    // formatting by the parameter does not matter.
    EXPECT_EQ (get (target, "Master MB Comp B1 Attack"), get (source, "Master MB Comp B1 Attack"));
    EXPECT_EQ (get (target, "Hi Hats Choke"), get (source, "Hi Hats Choke"));
    EXPECT_EQ (target.getPresetName (1), "My Kit");
    EXPECT_EQ (target.getPresetName (2), "My Master");
    EXPECT_EQ (target.getPresetName (4), "My BD");

    // The contained types' current presets follow.
    EXPECT_EQ (target.getCurrentPreset (2)->getValueText (60), get (source, "Master MB Comp B1 Attack"));
    EXPECT_EQ (target.getCurrentPreset (4)->getValueText (2), "75");
    EXPECT_EQ (target.getCurrentPreset (4)->name, "My BD");

    // A star would be added only when the queued changes are delivered, so the names are checked
    // after pumping. The list below is the kit and the types it contains; scene (0) and patterns
    // (3) are not among them.
    pumpMessages();
    for (int type : { 1, 2, 4, 5, 6, 7, 8, 9, 10 })
        EXPECT_FALSE (target.getPresetName (type).startsWithChar ('*')) << type;

    // Loading a kit with everything in it reaches the core as one begin/end pair carrying the
    // kit's type, not as a pair for each contained type.
    EXPECT_TRUE (core.getPresetLoadLog().endsWith ("begin 1;end 1;"));
}

// Saving a kit, a master bus or an instrument writes the metadata of what is loaded now: after
// a scene or kit that changed it, none (what the bigger load put there is no item of its
// own); while it still holds the values its own last load gave it, that item's.
TEST_F (PresetLoad, ContainedTypesKeepMetadataOnlyWhileTheyHoldWhatTheirOwnLoadGave)
{
    auto metadata = [] (const char* tag, const char* author, const char* desc, const char* location)
    {
        ItemMetadata m;
        m.tags.add (tag);
        m.author = author;
        m.desc = desc;
        m.location = location;
        return m;
    };

    set (source, "BD Tune", "75");
    set (source, "Drum Kit Preset", "Factory Kit");
    set (source, "Bass Drum Preset", "Factory BD");
    Preset kit;
    source.capturePreset (&kit, 1);
    kit.metadata = metadata ("Punchy", "K48 Group", "An earlier kit", "Factory/Factory Kit");
    Preset bd;
    source.capturePreset (&bd, 4);
    bd.metadata = metadata ("Deep", "K48 Group", "An earlier kick", "Factory/Factory BD");

    // The kick goes in first. Both presets were captured from the same source values, so the kit
    // load that follows finds BD Tune already at 75 and changes nothing in the kick.
    load (target, bd, 4);
    load (target, kit, 1);
    EXPECT_EQ (target.getCurrentMetadata (1), kit.metadata);
    // The kit held the kick as it was: the kick keeps its item's metadata.
    EXPECT_EQ (target.getCurrentMetadata (4), bd.metadata);

    // A scene whose kit is the same keeps the kit's metadata.
    ScenePreset sameKit;
    // Captured from the target itself, so loading it back alters no kit value.
    target.capturePreset (&sameKit, 0);
    sameKit.metadata = metadata ("Scene", "Someone", "A scene", "User/Same");
    load (target, sameKit, 0);
    EXPECT_EQ (target.getCurrentMetadata (1), kit.metadata);

    // A scene with another kit: the kit and the kick it changed have no metadata now; the
    // master bus it did not change keeps whatever it had (none here).
    set (source, "BD Tune", "20");
    set (source, "Drum Kit Preset", "Scene Kit");
    ScenePreset scene;
    source.capturePreset (&scene, 0);
    scene.metadata = metadata ("Scene", "Someone", "A scene", "User/Other");
    load (target, scene, 0);
    EXPECT_EQ (target.getCurrentMetadata (0), scene.metadata);

    // BD Tune went from 75 to 20, and both the kit and the bass drum hold it, so both lose their
    // metadata.
    for (int type : { 1, 4 })
    {
        SCOPED_TRACE (type);
        Preset saved;
        target.capturePreset (&saved, type);
        EXPECT_TRUE (saved.metadata.tags.isEmpty());
        EXPECT_EQ (saved.metadata.author, "");
        EXPECT_EQ (saved.metadata.desc, "");
        EXPECT_EQ (saved.metadata.location, "");
        EXPECT_EQ (target.getCurrentPreset (type)->metadata, ItemMetadata());
    }

    // Back to the values of the kit's own load (a browser's Cancel restores them): its
    // metadata is back too.
    load (target, sameKit, 0);
    // The metadata of a type's own last load is therefore remembered while the values differ, and
    // shows again once BD Tune is back at 75.
    EXPECT_EQ (target.getCurrentMetadata (1), kit.metadata);
    EXPECT_EQ (target.getCurrentMetadata (4), bd.metadata);
}

TEST_F (PresetLoad, MissingValuesReturnToTheirDefaults)
{
    // Moved off its default of 50 first; otherwise a load that left missing parameters untouched
    // would pass as well.
    set (target, "BD Decay", "90");
    Preset partial;
    partial.addParameterValue (2, "80");
    partial.addParameterValue (700, "ignored"); // outside the type
    load (target, partial, 4);

    EXPECT_EQ (get (target, "BD Tune"), "80");
    EXPECT_EQ (get (target, "BD Decay"), "50");
}

TEST_F (PresetLoad, ChangesMarkTheNamesAndALoadClearsTheMark)
{
    set (target, "Drum Kit Preset", "Kit");
    set (target, "Scene Preset", "Scene");
    // Makes the present values and name the reference that later edits are compared with, so the
    // names have to be set before it.
    target.updateCurrentPreset (1);
    target.updateCurrentPreset (0);
    // Delivers the changes made by the setup now, so that the marks checked below come from the BD
    // Tune edit alone.
    pumpMessages();

    set (target, "BD Tune", "60");
    pumpMessages();
    EXPECT_EQ (target.getPresetName (1), "*Kit");
    EXPECT_EQ (target.getPresetName (0), "*Scene");
    EXPECT_FALSE (target.getPresetName (2).startsWithChar ('*')); // master bus does not hold BD Tune

    target.reloadCurrentPreset (1);
    // The reload changes parameters too; their notifications must not put the mark back.
    pumpMessages();
    EXPECT_EQ (target.getPresetName (1), "Kit");
}

TEST_F (PresetLoad, SceneReplacesPatternsAndEndsNotes)
{
    source.getPatternBank().pattern (3).name = "Funk";
    source.getPatternBank().pattern (3).setLength (24);
    set (source, "SD Tune", "20");

    ScenePreset scene;
    source.capturePreset (&scene, 0);
    // A pattern carries its mark at the end of the name, unlike the other presets, which carry it
    // in front.
    EXPECT_EQ (scene.sequencer.pattern (3).name, "Funk*");

    targetProcessor.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (32, 64);
    juce::MidiBuffer first;
    // One block runs before the load, so whatever the processor sends at its start lands in this
    // buffer and not in the one examined later.
    targetProcessor.processBlock (buffer, first);

    load (target, scene, 0);
    EXPECT_EQ (target.getPatternBank().pattern (3).getLength(), 24);
    EXPECT_EQ (target.getPatternBank().pattern (3).name, "Funk"); // the scene load strips the mark
    EXPECT_EQ (get (target, "SD Tune"), "20");

    juce::MidiBuffer midi;
    targetProcessor.processBlock (buffer, midi);
    // Controller 123 is MIDI's All Notes Off; one such message anywhere in the first block after
    // the load is enough.
    bool allNotesOff = false;
    for (const auto meta : midi)
        allNotesOff = allNotesOff || meta.getMessage().isControllerOfType (123);
    EXPECT_TRUE (allNotesOff);
}

TEST_F (PresetLoad, PadlockedIntSeqSurvivesSceneLoadAndRevert)
{
    ScenePreset scene;
    set (source, "Int Seq", "off");
    source.capturePreset (&scene, 0);

    const auto before = get (target, "Int Seq");
    // The fixture turned the target's sequencer on and the scene holds "off". Were they equal, the
    // padlock checks would prove nothing.
    ASSERT_NE (before, get (source, "Int Seq"));
    set (target, "Int Seq Padlock", "true");
    load (target, scene, 0);
    EXPECT_EQ (get (target, "Int Seq"), before);

    // Index 273 is "Int Seq": the padlock holds against a revert of the single parameter as well
    // as against a whole load.
    target.revertParameterToPreset (273);
    EXPECT_EQ (get (target, "Int Seq"), before);

    set (target, "Int Seq Padlock", "false");
    // The same scene now takes effect, which shows that the padlock alone had kept the value.
    load (target, scene, 0);
    EXPECT_EQ (get (target, "Int Seq"), get (source, "Int Seq"));
}

TEST_F (PresetLoad, RevertPutsOneParameterBackToItsPresetValue)
{
    set (target, "BD Tune", "30");
    // Stores 30 as the preset value of BD Tune; the later 90 is an edit on top of it, which the
    // revert undoes.
    target.updateCurrentPreset (4);
    set (target, "BD Tune", "90");
    set (target, "Scene Preset", "x");

    target.revertParameterToPreset (2);
    EXPECT_EQ (get (target, "BD Tune"), "30");

    // Neither index belongs to a type, and both calls only have to return without doing harm.
    target.revertParameterToPreset (274); // no preset type
    target.revertParameterToPreset (-5);
}

TEST_F (PresetLoad, InstrumentPresetRenotifiesTheStripOnlyWhenItIsShown)
{
    auto* strip = manager (target).getParameter (284);
    ASSERT_NE (strip, nullptr);
    CountingListener listener;
    strip->addListener (&listener);

    strip->setIntValue (BRUMVELT::BD, true);
    // Selecting the strip may itself notify, so the count restarts here and covers the load alone.
    listener.calls = 0;
    Preset snare;
    load (target, snare, 4 + BRUMVELT::SD);
    EXPECT_EQ (listener.calls, 0);

    strip->setIntValue (BRUMVELT::SD, true);
    listener.calls = 0;
    load (target, snare, 4 + BRUMVELT::SD);
    // The strip's own value has not changed, but the instrument it shows has, so its listeners are
    // told exactly once.
    EXPECT_EQ (listener.calls, 1);

    // The listener is a local object and the parameter outlives it, so it must be detached before
    // the test ends.
    strip->removeListener (&listener);
}

TEST_F (PresetLoad, BusSelectionStaysOnItsChainPosition)
{
    auto& m = manager (target);
    m.setIntValue (120, 1234);   // Bus 1: 0 1 2 3 4
    m.setIntValue (282, 2);      // EQ 2 at position 2

    Preset kit;
    // Captured from the target after the setup, so the bus order rewritten below is the only
    // difference the load brings.
    target.capturePreset (&kit, 1);
    for (auto& v : kit.values)
        if (v.index == 120)
            v.text = "43210";

    load (target, kit, 1);
    EXPECT_EQ (m.getIntValue (120), 43210);
    EXPECT_EQ (m.getIntValue (282), 2); // position 2 of 4 3 2 1 0
}

TEST_F (PresetLoad, ContentChangesArriveOncePerTypeInOrder)
{
    std::vector<int> delivered;
    target.contentChangeCallback = [&] (int type) { delivered.push_back (type); };
    // Flushes notifications left from building the fixture, so that only the ones sent below are
    // recorded.
    pumpMessages();
    delivered.clear();

    for (int type : { 5, 2, 5, 40, -1, 31 })
        target.notifyContentChanged (type);

    pumpMessages();
    // The second 5 is merged with the first, 40 and -1 are dropped as out of range, and the rest
    // arrive in ascending order and not in the order sent. 31 is accepted although there are only
    // 11 preset types.
    EXPECT_EQ (delivered, (std::vector<int> { 2, 5, 31 }));
}
} // namespace
