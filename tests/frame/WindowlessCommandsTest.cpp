// The preset bar's and the pattern bar's command parameters in an instance that never made an
// editor (a controller learnt to them, automation), the host's state notices with no window,
// and the scene's change check after a restore.
#include "RestoredViewState.h"
#include "frame/MomentaryCommands.h"
#include "parameters/ParameterKinds.h"
#include "support/HostNotices.h"
#include "support/NamedItems.h"

#include <thread>

using namespace restored_view;

namespace
{
using testing_support::HostNotices;

constexpr int presetPrevious = 100003, presetNext = 100004, presetInit = 100006, presetReload = 100007;
constexpr int prevPattern = 336, nextPattern = 337, patternCopy = 339, patternPaste = 340;

class WindowlessCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (engine.getFactoryContent (0), nullptr);
        ASSERT_NE (engine.getFactoryContent (3), nullptr);
        render (p, 0.01, false);
        // Start-up's own deliveries are done.
        testing_support::pumpMessages (50);
    }

    void TearDown() override { EXPECT_EQ (engine.getEditor (false), nullptr) << "no editor was made"; }

    juce::String text (const char* name) { return manager.getText (manager.getIndexOf (name)); }
    void setText (const char* name, const juce::String& value) { manager.setText (manager.getIndexOf (name), value); }

    // The controller learnt to the parameter (its learning value 0 presses nothing).
    void learn (int index, int controller)
    {
        auto& controls = engine.getMidiControlMap();
        controls.beginLearn (manager.getParameter (index));
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 0);
        render (p, 0.01, false, midi);
        controls.endLearn();
        ASSERT_EQ (controls.getControllerFor (manager.getParameter (index)), controller);
    }

    // A press and its release inside one block, as a controller's button sends them.
    void tap (int controller)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 10);
        render (p, 0.01, false, midi);
    }

    bool loadScene (const juce::String& name) { return testing_support::loadNamedItem (engine, name, 0); }

    PluginAudioProcessor p;
    Brumvelt& engine = p.getEngine();
    ParameterManager& manager = engine.getParameterManager();
};
} // namespace

TEST_F (WindowlessCommands, ALearntControllerReloadsTheSceneAndLoadsInitAndTheHostHearsOfIt)
{
    learn (presetInit, 20);
    learn (presetReload, 21);
    ASSERT_TRUE (loadScene ("Hip Hop Swing"));
    const auto savedTune = text ("BD Tune");
    ASSERT_NE (savedTune, "90");
    HostNotices notices (p);

    setText ("BD Tune", "90");
    ASSERT_TRUE (pumpUntil ([&] { return engine.getPresetName (0) == "*Hip Hop Swing"; }));
    tap (21);
    EXPECT_TRUE (pumpUntil ([&] { return text ("BD Tune") == savedTune && engine.getPresetName (0) == "Hip Hop Swing"; }))
        << text ("BD Tune") << " " << engine.getPresetName (0);

    setText ("BD Tune", "90");
    testing_support::pumpMessages (20);
    notices.count = 0;
    tap (20);
    EXPECT_TRUE (pumpUntil ([&] { return engine.getPresetName (0) == "- Init -"; })) << engine.getPresetName (0);
    EXPECT_NE (text ("BD Tune"), "90");
    EXPECT_TRUE (pumpUntil ([&] { return notices.count.load() > 0; })) << "a state notice for the loaded scene";

    // Each press acted once: the parameters are off again and a later pump changes nothing.
    EXPECT_FALSE (manager.getBoolValue (presetInit));
    setText ("BD Tune", "90");
    testing_support::pumpMessages (50);
    EXPECT_EQ (text ("BD Tune"), "90");
}

TEST_F (WindowlessCommands, StateNoticesWithNoWindow)
{
    struct Case { const char* what; const char* parameter; const char* value; int hostType; bool notice; };
    const Case cases[] = {
        { "a view value (type 30)", "View Mode", "Strip", 0, true },
        { "a scene value", "BD Tune", "70", 0, true },
        { "a value kept apart from presets (type 29)", "Seq Tracks Order", "BD-OnBottom", 0, true },
        { "the processing quality", "Real-time Processing Quality", "Ultra", 0, true },
        { "Live gets none", "View Mode", "Synth", 6, false },
        { "a value of no preset type", "Drum Map Midi Learn", "true", 0, false },
    };

    HostNotices notices (p);

    for (const auto& c : cases)
    {
        engine.setHostTypeForNotices (c.hostType);
        testing_support::pumpMessages (20);
        notices.count = 0;
        setText (c.parameter, c.value);
        ASSERT_EQ (text (c.parameter), c.value) << c.what;

        if (c.notice)
            EXPECT_TRUE (pumpUntil ([&] { return notices.count.load() > 0; })) << c.what;
        else
        {
            testing_support::pumpMessages (50);
            EXPECT_EQ (notices.count.load(), 0) << c.what;
        }
    }

    // A learnt controller's change on the audio thread, through the 25 ms relay.
    engine.setHostTypeForNotices (0);
    learn (manager.getIndexOf ("View Mode"), 22);
    testing_support::pumpMessages (50);
    notices.count = 0;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, 127), 0);
    render (p, 0.01, false, midi);
    EXPECT_EQ (text ("View Mode"), "Master Bus");
    EXPECT_TRUE (pumpUntil ([&] { return notices.count.load() > 0; }));

    // A host restoring its project gets no notice for it, nor for what a state without view
    // values sets (the scene starts from its first pattern).
    const auto saved = save (p);
    auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (text ("Selected Pattern"), "0");
    setParam (state->getChildByName ("ParametersState")->getChildByName ("Preset"), "Int Seq", "On");
    for (const bool withView : { true, false })
    {
        if (! withView)
            state->removeChildElement (state->getChildByName ("Editor"), true);

        setText ("Selected Pattern", "5");
        testing_support::pumpMessages (50);
        notices.count = 0;
        restore (p, chunkOf (*state));
        testing_support::pumpMessages (100);
        EXPECT_EQ (notices.count.load(), 0) << (withView ? "with" : "without") << " view values";
        EXPECT_EQ (text ("Selected Pattern"), "0");
    }
}

TEST_F (WindowlessCommands, SceneArrowsStepThroughTheScenes)
{
    // From the start-up's "- Init -", the first factory scene, through the list in its order.
    struct Step { int index; const char* scene; };
    const Step steps[] = { { presetNext, "Deep House Night" }, { presetNext, "Hip Hop Swing" },
                           { presetPrevious, "Deep House Night" }, { presetPrevious, "- Init -" },
                           { presetPrevious, "- Init -" } };

    for (const auto& s : steps)
    {
        press (p, s.index);
        EXPECT_TRUE (pumpUntil ([&] { return engine.getPresetName (0) == s.scene; })) << s.scene << ": " << engine.getPresetName (0);
    }
}

// Every press acts exactly once, however short and whoever sent it: a learnt controller on the
// audio thread, the GUI's button or another thread of the host, pressed and released before the
// message thread ran, once or twice in one offline render whose blocks follow each other faster
// than the message thread runs.
TEST_F (WindowlessCommands, EachPressActsOnceHoweverShortAndWhoeverSentIt)
{
    learn (presetNext, 20);
    auto* next = manager.getParameter (presetNext);

    enum class From { controller, otherThread, gui };
    struct Case { const char* what; From from; std::vector<int> pressedInBlocks; const char* scene; };
    const Case cases[] = {
        { "a controller's press and release in one block", From::controller, { 0 }, "Deep House Night" },
        { "another thread's press and release during one block", From::otherThread, { 0 }, "Deep House Night" },
        { "the button's press and release before the message thread runs", From::gui, { 0 }, "Deep House Night" },
        { "two controller presses 200 ms apart in an offline render", From::controller, { 0, 19 }, "Hip Hop Swing" },
        { "two presses of another thread 200 ms apart in an offline render", From::otherThread, { 0, 19 }, "Hip Hop Swing" },
        { "two button presses before the message thread runs", From::gui, { 0, 0 }, "Hip Hop Swing" },
    };

    p.setNonRealtime (true);
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (loadScene ("- Init -"));
        ASSERT_TRUE (pumpUntil ([&] { return ! engine.getCommands().hasPending(); }));

        // The whole render runs before the message thread does.
        for (int block = 0; block < 24; ++block)
        {
            juce::MidiBuffer midi;

            for (int pressed : c.pressedInBlocks)
            {
                if (pressed != block)
                    continue;

                if (c.from == From::controller)
                {
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 3);
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 4);
                }
                else if (c.from == From::otherThread)
                {
                    std::thread host ([&] { press (p, presetNext); });
                    host.join();
                }
                else
                {
                    press (p, presetNext);
                }
            }

            buffer.clear();
            p.processBlock (buffer, midi);
        }

        EXPECT_TRUE (pumpUntil ([&] { return ! engine.getCommands().hasPending() && engine.getPresetName (0) == c.scene; }))
            << c.what << ": " << engine.getPresetName (0);
        EXPECT_EQ (engine.getPresetName (0), c.scene) << c.what;
        EXPECT_FALSE (next->getBoolValue()) << c.what;
    }

    p.setNonRealtime (false);
}

// While a browser rewrites every item of a source, the commands do nothing: a press noted before
// the rewrite began but not yet delivered, and one made during it, are dropped, not held for its
// end (each would have loaded another scene into the items being rewritten). Afterwards a press
// acts again. The rewrite starts on a thread of its own.
TEST_F (WindowlessCommands, CommandsDoNothingWhileABrowserRewritesItems)
{
    learn (presetNext, 20);
    ASSERT_TRUE (loadScene ("- Init -"));
    auto onOtherThread = [] (std::function<void()> f) { std::thread t (std::move (f)); t.join(); };
    auto delivered = [&] { return pumpUntil ([&] { return ! engine.getCommands().hasPending(); }); };

    tap (20);                       // noted, not delivered yet
    onOtherThread ([&] { engine.beginBulkLoad(); });
    EXPECT_EQ (engine.bulkLoading.load(), 1);
    EXPECT_TRUE (delivered());
    EXPECT_EQ (engine.getPresetName (0), "- Init -");

    tap (20);                       // during the rewrite: the controller, then the button
    press (p, presetNext);
    press (p, presetInit);
    EXPECT_TRUE (delivered());
    EXPECT_EQ (engine.getPresetName (0), "- Init -");

    onOtherThread ([&] { engine.endBulkLoad(); });
    EXPECT_EQ (engine.bulkLoading.load(), 0);
    EXPECT_TRUE (delivered());
    EXPECT_EQ (engine.getPresetName (0), "- Init -") << "dropped, not held";

    tap (20);
    EXPECT_TRUE (pumpUntil ([&] { return engine.getPresetName (0) == "Deep House Night"; })) << engine.getPresetName (0);
}

TEST_F (WindowlessCommands, PatternArrowsStepFromTheSelectedSlotsPattern)
{
    setText ("Int Seq", "On");
    setText ("Selected Pattern", "4");
    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Accent Groove", 3));
    setText ("Selected Pattern", "3");
    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Four On The Floor", 3));
    auto& bank = engine.getPatternBank();

    // The entry after the slot's own pattern (edited, so its name has the mark), not after the
    // one loaded last (slot 4's).
    setText ("Selected Pattern", "4");
    setText ("Selected Pattern", "3");
    bank.pattern (3).markModified();
    ASSERT_EQ (bank.pattern (3).name, "Four On The Floor*");
    press (p, nextPattern);
    EXPECT_TRUE (pumpUntil ([&] { return bank.pattern (3).name == "Funky Swing"; })) << bank.pattern (3).name;
    press (p, prevPattern);
    EXPECT_TRUE (pumpUntil ([&] { return bank.pattern (3).name == "Four On The Floor"; })) << bank.pattern (3).name;
    EXPECT_EQ (bank.pattern (4).name, "Accent Groove");

    // Slot 4's pattern steps from its own.
    setText ("Selected Pattern", "4");
    press (p, prevPattern);
    EXPECT_TRUE (pumpUntil ([&] { return bank.pattern (4).name == "- Empty -"; })) << bank.pattern (4).name;
    EXPECT_EQ (bank.pattern (3).name, "Four On The Floor");
}

TEST_F (WindowlessCommands, PatternCopyAndPasteGoThroughTheClipboard)
{
    setText ("Int Seq", "On");
    auto& bank = engine.getPatternBank();
    setText ("Selected Pattern", "3");
    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Marching Flams", 3));
    juce::SystemClipboard::copyTextToClipboard ({});

    press (p, patternCopy);
    ASSERT_TRUE (pumpUntil ([] { return juce::SystemClipboard::getTextFromClipboard().startsWith ("<?xml"); }));

    setText ("Selected Pattern", "9");
    ASSERT_NE (bank.pattern (9).toXmlText (false), bank.pattern (3).toXmlText (false));
    press (p, patternPaste);
    EXPECT_TRUE (pumpUntil ([&] { return bank.pattern (9).toXmlText (false) == bank.pattern (3).toXmlText (false); }));
    EXPECT_EQ (bank.pattern (9).name, "Marching Flams");

    // Text that is no pattern changes nothing.
    juce::SystemClipboard::copyTextToClipboard ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Nothing/>");
    setText ("Selected Pattern", "10");
    const auto before = bank.pattern (10).toXmlText (true);
    press (p, patternPaste);
    testing_support::pumpMessages (50);
    EXPECT_EQ (bank.pattern (10).toXmlText (true), before);
}

// The commands' own queue: rises of several commands act in the order they came, each once;
// a message thread far behind drops what does not fit rather than growing; after many rounds
// (the tickets wrapping the queue) a rise still acts once.
TEST (MomentaryCommandQueue, RisesActOnceInTheirOrderAndWhatDoesNotFitIsDropped)
{
    std::vector<int> acted;
    MomentaryCommands commands ([&] (int index) { acted.push_back (index); });
    commands.add (11);
    commands.add (12);
    BoolParameter first (11, "First"), second (12, "Second"), other (13, "Other");

    auto rise = [&] (BoolParameter& p)
    {
        p.setBoolValue (true, false);
        const bool known = commands.noteChange (p);
        p.setBoolValue (false, false);
        commands.noteChange (p);
        return known;
    };

    EXPECT_TRUE (rise (first));
    EXPECT_TRUE (rise (second));
    EXPECT_TRUE (rise (first));
    EXPECT_FALSE (rise (other));
    commands.deliver();
    EXPECT_EQ (acted, (std::vector<int> { 11, 12, 11 }));
    EXPECT_FALSE (commands.hasPending());

    acted.clear();
    for (int i = 0; i < MomentaryCommands::maxPending + 10; ++i)
        rise (second);
    commands.deliver();
    EXPECT_EQ ((int) acted.size(), MomentaryCommands::maxPending);

    for (int round = 0; round < 5; ++round)
    {
        acted.clear();
        for (int i = 0; i < 50; ++i)
            rise (i % 2 == 0 ? first : second);
        commands.deliver();
        ASSERT_EQ ((int) acted.size(), 50) << round;
        EXPECT_EQ (acted.front(), 11) << round;
        EXPECT_EQ (acted.back(), 12) << round;
    }

    commands.deliver();
    EXPECT_EQ ((int) acted.size(), 50) << "nothing acts twice";
}

// Suspending the commands (a browser's rewrite starting on its own thread) waits for a command
// that is acting on the message thread at that moment, so the two never overlap.
TEST (MomentaryCommandQueue, SuspendWaitsForACommandThatIsActing)
{
    juce::WaitableEvent inAct { true }, finish { true };
    std::atomic<bool> acting { false }, suspendedWhileActing { false };
    MomentaryCommands commands ([&] (int)
    {
        acting = true;
        inAct.signal();
        finish.wait (10000);
        acting = false;
    });
    commands.add (11);
    BoolParameter command (11, "Command");
    command.setBoolValue (true, false);
    commands.noteChange (command);

    std::thread rewrite ([&]
    {
        inAct.wait (10000);
        commands.suspend();
        suspendedWhileActing = acting.load();
    });
    std::thread finisher ([&]
    {
        inAct.wait (10000);
        juce::Thread::sleep (200);   // time for a suspend that does not wait to return
        finish.signal();
    });

    commands.deliver();
    rewrite.join();
    finisher.join();
    EXPECT_FALSE (suspendedWhileActing.load());
    EXPECT_TRUE (commands.isSuspended());

    // Suspended: a rise is dropped, also after resuming.
    command.setBoolValue (false, false);
    command.setBoolValue (true, false);
    commands.noteChange (command);
    commands.resume();
    EXPECT_FALSE (commands.hasPending());
}

TEST (RestoredScene, AnEditedSavedSceneShowsModifiedAndReloadGoesBackToTheSavedScene)
{
    struct Case { const char* what; bool edit; const char* name; };
    const Case cases[] = { { "edited", true, "*Hip Hop Swing" }, { "as saved", false, "Hip Hop Swing" } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock chunk;
        juce::String savedTune;
        {
            PluginAudioProcessor first;
            auto& engine = first.getEngine();
            ASSERT_TRUE (testing_support::loadNamedItem (engine, "Hip Hop Swing", 0));
            auto& manager = engine.getParameterManager();
            savedTune = manager.getText (manager.getIndexOf ("BD Tune"));
            if (c.edit)
                manager.setText (manager.getIndexOf ("BD Tune"), "90");
            chunk = save (first);
        }

        PluginAudioProcessor second;
        auto& engine = second.getEngine();
        auto& manager = engine.getParameterManager();
        restore (second, chunk);
        EXPECT_EQ (engine.getPresetName (0), c.name) << c.what;
        EXPECT_EQ (manager.getText (manager.getIndexOf ("BD Tune")), c.edit ? "90" : savedTune) << c.what;
        EXPECT_EQ (engine.getCurrentMetadata (0).location, "Factory/Hip Hop Swing") << c.what;

        engine.reloadCurrentPreset (0);
        EXPECT_EQ (engine.getPresetName (0), "Hip Hop Swing") << c.what;
        EXPECT_EQ (manager.getText (manager.getIndexOf ("BD Tune")), savedTune) << c.what;
    }

    // A new instance's own scene (the factory default state's, whose internal sequencer is off
    // unlike the "- Init -" package's) is saved as it is, and Reload keeps it.
    PluginAudioProcessor fresh, restored;
    restore (restored, save (fresh));
    auto& engine = restored.getEngine();
    EXPECT_EQ (engine.getPresetName (0), "- Init -");
    engine.reloadCurrentPreset (0);
    EXPECT_EQ (engine.getParameterManager().getText (273), fresh.getEngine().getParameterManager().getText (273));

    // Loaded from its package, edited and restored, it shows the mark.
    ASSERT_TRUE (testing_support::loadNamedItem (fresh.getEngine(), "- Init -", 0));
    fresh.getEngine().getParameterManager().setText (fresh.getEngine().getParameterManager().getIndexOf ("BD Tune"), "90");
    EXPECT_EQ (fresh.getEngine().getParameterManager().getText (fresh.getEngine().getParameterManager().getIndexOf ("BD Tune")), "90");
    restore (restored, save (fresh));
    EXPECT_EQ (engine.getPresetName (0), "*- Init -");
}
