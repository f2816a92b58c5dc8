// A session restored while no editor exists plays and saves as one restored with the window open:
// the "Editor" element's view values reach the parameters, the sequencer and the engine at once,
// and a save writes the values the parameters hold.
#include "RestoredViewState.h"
#include "parameters/MessagePump.h"

#include <thread>

using namespace restored_view;

namespace
{
TEST (RestoredViewState, EachRestoredSettingShowsInItsParameterAndInWhatPlays)
{
    for (const auto& c : cases())
    {
        PluginAudioProcessor p;
        ASSERT_EQ (p.getEngine().getEditor (false), nullptr);
        EXPECT_EQ (restoreAndProbe (p, c), juce::String (c.expected)) << c.what;
        EXPECT_EQ (p.getEngine().getEditor (false), nullptr) << c.what;
    }
}

TEST (RestoredViewState, TheFactorysEmptySecondPatternPlaysSilence)
{
    // The factory bank as it is: the first pattern a full beat, the second empty.
    for (const auto& [selected, expected] : { std::pair { "1", "pattern 1 silent" }, { "0", "pattern 0 sounds" } })
    {
        PluginAudioProcessor p;
        restore (p, chunkOf (*baseState ({ { "Selected Pattern", selected } }, false)));
        EXPECT_EQ (playedPattern (p), expected);
    }
}

TEST (RestoredViewState, ASaveAfterChangesWithNoWindowHoldsTheChanges)
{
    PluginAudioProcessor p;
    restore (p, chunkOf (*baseState ({})));
    auto& manager = p.getEngine().getParameterManager();

    // As automation, a learnt controller or a preset would set them.
    const std::pair<const char*, const char*> changes[] = {
        { "Host Link", "On" }, { "Sequencer Mode", "Host" }, { "Selected Pattern", "5" }, { "Drum Map First Note", "36" },
        { "View Mode", "Strip" }, { "Pattern Edit Mode", "Tap" },
    };

    for (const auto& [name, value] : changes)
        manager.setText (manager.getIndexOf (name), value);

    const auto saved = save (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    auto* preset = viewPreset (*xml);
    ASSERT_NE (preset, nullptr);

    for (const auto& [name, value] : changes)
    {
        const juce::XmlElement* found = nullptr;
        for (auto* param : preset->getChildByName ("Parameters")->getChildWithTagNameIterator ("param"))
            if (param->getStringAttribute ("name") == name)
                found = param;

        ASSERT_NE (found, nullptr) << name;
        EXPECT_EQ (found->getStringAttribute ("value"), value) << name;
    }

    // A fresh instance takes them, and its own save right after is the same document.
    PluginAudioProcessor second;
    restore (second, saved);
    for (const auto& [name, value] : changes)
        EXPECT_EQ (second.getEngine().getParameterManager().getText (manager.getIndexOf (name)), value) << name;
    EXPECT_EQ (save (second), saved);
}

TEST (RestoredViewState, ALearntControllerEditsThePatternFromTheAudioThread)
{
    // The controller sets "Pattern Clear" and "Pattern Length" inside the render; the edits
    // reach the selected pattern through the message thread, with no window.
    PluginAudioProcessor p;
    restore (p, chunkOf (*baseState ({ { "Selected Pattern", "5" } })));
    auto& engine = p.getEngine();
    auto& pattern = engine.getPatternBank().pattern (5);
    auto& controls = engine.getMidiControlMap();
    ASSERT_GT (stepsOn (pattern.track (0)), 0);

    auto controller = [&p] (int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        render (p, 0.01, false, midi);
    };

    controls.beginLearn (engine.getParameterManager().getParameter (319)); // "Pattern Length"
    controller (20, 0);
    controls.beginLearn (engine.getParameterManager().getParameter (338)); // "Pattern Clear"
    controller (21, 0);
    controls.endLearn();
    // The restore's own delivery is done: what follows has only the audio thread's notes.
    testing_support::pumpMessages (50);

    controller (20, 127);
    controller (21, 127);
    controller (21, 0);

    EXPECT_TRUE (pumpUntil ([&] { return stepsOn (pattern.track (0)) == 0 && pattern.length.load() == engine.getParameterManager().getIntValue (319); }));
    EXPECT_GT (pattern.length.load(), 16);
    EXPECT_TRUE (pattern.name.endsWithChar ('*'));
    EXPECT_EQ (playedPattern (p), "pattern 5 silent");
}

TEST (RestoredViewState, AHostThreadRestoreActsBeforeTheMessageThreadRuns)
{
    PluginAudioProcessor p;
    const auto chunk = chunkOf (*baseState ({ { "Selected Pattern", "5" }, { "Pattern Edit Mode", "Tap" } }));

    std::thread host ([&] { restore (p, chunk); });
    host.join();

    // Nothing was pumped: the values and the sequencer's request are there already.
    EXPECT_EQ (p.getEngine().getParameterManager().getText (286), "5");
    EXPECT_EQ (p.getEngine().getStepSequencer().getRequestedPattern(), 5);
    EXPECT_TRUE (p.getEngine().getStepSequencer().isTapRecording());
}

TEST (RestoredViewState, SceneLoadsSelectTheFirstPatternButARestoreKeepsItsOwn)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();
    restore (p, chunkOf (*baseState ({ { "Selected Pattern", "5" } })));
    EXPECT_EQ (engine.getParameterManager().getIntValue (286), 5);

    // A scene loaded on its own (a browser, a reload) starts from its first pattern.
    engine.reloadCurrentPreset (0);
    EXPECT_EQ (engine.getParameterManager().getIntValue (286), 0);
    EXPECT_EQ (engine.getStepSequencer().getRequestedPattern(), 0);

    // A state without view values (saved with no view state at all) does the same.
    auto state = baseState ({ { "Selected Pattern", "5" } });
    restore (p, chunkOf (*state));
    ASSERT_EQ (engine.getParameterManager().getIntValue (286), 5);
    state->removeChildElement (state->getChildByName ("Editor"), true);
    restore (p, chunkOf (*state));
    EXPECT_EQ (engine.getParameterManager().getIntValue (286), 0);
}

TEST (RestoredViewState, CommandParametersActWithNoWindow)
{
    PluginAudioProcessor p;
    restore (p, chunkOf (*baseState ({})));
    auto& engine = p.getEngine();
    auto& manager = engine.getParameterManager();
    auto press = [&manager] (int index)
    {
        manager.getParameter (index)->setBoolValue (true, true);
        manager.getParameter (index)->setBoolValue (false, true);
    };

    struct Command
    {
        int pressed;        // the command parameter
        int target;         // the parameter it sets
        int expected;
    };

    const Command commands[] = {
        { 294 + 3, 278, 3 }, // "Select Master Bus View" -> "View Mode"
        { 351 + 4, 284, 4 }, // "Select ClosedHiHat Strip" -> "Selected Instrument Strip"
        { 358 + 2, 285, 2 }, // a drum-map button -> "Selected Instrument Drum Map"
        { 311 + 2, -1, 2 },  // "Select Bank C": the shown bank
        { 299 + 7, 286, 31 }, // "Select Pattern 8" in bank C
    };

    for (const auto& c : commands)
    {
        press (c.pressed);
        if (c.target >= 0)
            EXPECT_EQ (manager.getIntValue (c.target), c.expected) << c.pressed;
        else
            EXPECT_EQ (engine.getReactions().getShownBank(), c.expected) << c.pressed;
    }

    // The selected pattern is what the stopped sequencer takes and plays.
    EXPECT_EQ (engine.getStepSequencer().getRequestedPattern(), 31);
    render (p, 0.05, false);
    EXPECT_EQ (engine.getStepSequencer().getCurrentPattern(), 31);
}
} // namespace

namespace
{
// The bank the pattern buttons stand for is the selected pattern's, derived from the final state
// whatever order the values came in: a restore applies "Int Seq" before the view's "Selected
// Pattern", a scene load starts from the first pattern, and a bank on view goes with the next
// selection.
TEST (RestoredViewState, TheShownBankIsTheSelectedPatternsWhateverOrderTheValuesCameIn)
{
    struct Case
    {
        const char* what;
        std::function<void (PluginAudioProcessor&)> act;
        int expectedSelected;
        int expectedBank;
    };

    auto pressBank = [] (int bank) { return [bank] (PluginAudioProcessor& p) { press (p, 311 + bank); }; };

    const Case cases[] = {
        { "a restore with B09 selected", [] (PluginAudioProcessor& p) { restore (p, chunkOf (*baseState ({ { "Selected Pattern", "20" } }))); }, 20, 1 },
        { "a restore with D12 selected", [] (PluginAudioProcessor& p) { restore (p, chunkOf (*baseState ({ { "Selected Pattern", "47" } }))); }, 47, 3 },
        { "\"Selected Pattern\" set before \"Int Seq\" comes on",
          [] (PluginAudioProcessor& p)
          {
              auto& m = p.getEngine().getParameterManager();
              m.setText (m.getIndexOf ("Int Seq"), "Off");
              m.setText (286, "30");
              m.setText (m.getIndexOf ("Int Seq"), "On");
          },
          30, 2 },
        { "set by automation", [] (PluginAudioProcessor& p) { p.getEngine().getParameterManager().setText (286, "13"); }, 13, 1 },
        { "bank D on view, then a scene load", [&] (PluginAudioProcessor& p) { pressBank (3) (p); p.getEngine().reloadCurrentPreset (0); }, 0, 0 },
        { "bank C on view, then a restore of the same selection",
          [&] (PluginAudioProcessor& p)
          {
              pressBank (2) (p);
              restore (p, chunkOf (*baseState ({ { "Selected Pattern", "5" } })));
          },
          5, 0 },
    };

    for (const auto& c : cases)
    {
        PluginAudioProcessor p;
        restore (p, chunkOf (*baseState ({ { "Selected Pattern", "5" } })));
        c.act (p);
        EXPECT_EQ (p.getEngine().getParameterManager().getIntValue (286), c.expectedSelected) << c.what;
        EXPECT_EQ (p.getEngine().getReactions().getShownBank(), c.expectedBank) << c.what;
    }

    // A bank button still shows another bank until the next selection.
    PluginAudioProcessor p;
    restore (p, chunkOf (*baseState ({ { "Selected Pattern", "20" } })));
    press (p, 311 + 3);
    EXPECT_EQ (p.getEngine().getReactions().getShownBank(), 3);
    press (p, 299 + 1); // "Select Pattern 2" of bank D
    EXPECT_EQ (p.getEngine().getParameterManager().getIntValue (286), 37);
    EXPECT_EQ (p.getEngine().getReactions().getShownBank(), 3);
}

// PLAY in Host mode does nothing (Host mode plays on pattern notes); switching back to Live
// afterwards does not start playback by itself. A press in Live then starts it.
TEST (RestoredViewState, PlayInHostModeIsDroppedNotKeptForLive)
{
    PluginAudioProcessor p;
    restore (p, chunkOf (*baseState ({ { "Sequencer Mode", "Host" }, { "Selected Pattern", "0" } })));
    auto& engine = p.getEngine();
    auto& manager = engine.getParameterManager();
    const int startStop = manager.getIndexOf ("Sequencer Start/Stop");
    const int mode = manager.getIndexOf ("Sequencer Mode");

    press (p, startStop);
    EXPECT_EQ (sounds (render (p, 0.5, false)), "silent");
    EXPECT_FALSE (engine.getStepSequencer().isRunning());

    manager.setText (mode, "Live");
    EXPECT_EQ (sounds (render (p, 1.0, false)), "silent");
    EXPECT_FALSE (engine.getStepSequencer().isRunning());

    press (p, startStop);
    EXPECT_EQ (sounds (render (p, 1.0, false)), "sounds");
    EXPECT_TRUE (engine.getStepSequencer().isRunning());
}
} // namespace
