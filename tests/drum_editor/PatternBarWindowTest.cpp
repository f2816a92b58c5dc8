// The pattern bar as the user works it in a real window through the factory skin: quick clicks
// on its arrows, SAVE and EXPORT (their press and release delivered together) each act once, the
// arrows step from the selected slot's pattern, and the pattern browser marks that pattern.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"
#include "widgets/PresetNameDisplay.h"
#include "sequencer/StepSequencer.h"
#include "support/NamedItems.h"
#include "support/ReaderPark.h"
#include "content/DirectoryContent.h"

#include <atomic>
#include <thread>

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class PatternBarWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        useManualReadings();
        parameters().setText (273, "On");
        parameters().setIntValue (286, 0);
        patternBrowser().updateResults();

        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this]
        {
            auto* next = findSkinComponent (editor(), "Next Pattern");
            return next != nullptr && next->isShowing();
        }));
        screen->peer().grabFocus();
        PeerWindow::settle();
    }

    void TearDown() override
    {
        if (host.joinable())
            host.join();

        screen.reset();
    }

    // A host thread that chooses a slot while the first reader of a file is held inside the
    // bounded reader (ReaderPark, installed by the test), then lets the reader go.
    void chooseSlotWhileRead (const juce::String& fileName, int index)
    {
        auto& park = ReaderPark::get();
        park.arm (fileName);
        chosenWhileRead = false;
        host = std::thread ([this, &park, index]
        {
            if (park.reached.wait (20000))
            {
                parameters().setIntValue (286, index);
                chosenWhileRead = park.parked.load();
            }

            park.resume.signal();
        });
    }

    // Whether the host's choice came while the reader was held, once the host is done.
    bool slotWasChosenWhileRead()
    {
        host.join();
        return chosenWhileRead;
    }

    ContentBrowser& patternBrowser() { return *editor().getBrowser (3); }
    Pattern& slot (int index) { return engine().getPatternBank().pattern (index); }

    juce::String marked()
    {
        auto& current = patternBrowser().resultsList.current;
        return current != nullptr ? current->name : juce::String();
    }

    int positionOf (const juce::String& name)
    {
        const auto& results = patternBrowser().resultsList.results;
        for (int i = 0; i < results.size(); ++i)
            if (results[i]->name == name)
                return i;
        return -1;
    }

    // One click whose press and release the window system delivers together.
    void quickClick (const juce::String& button)
    {
        auto* c = findSkinComponent (editor(), button);
        ASSERT_NE (c, nullptr) << button;
        screen->click (window->getLocalPoint (c, c->getLocalBounds().getCentre().toFloat()));
    }

    // One block on an audio thread, with what it takes (a tap, a start) before it.
    void block (const std::function<void()>& before = {})
    {
        std::thread audio ([&]
        {
            if (before)
                before();

            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        });
        audio.join();
    }

    // The pattern browser opened from the pattern bar's name.
    void openBrowser()
    {
        auto& b = patternBrowser();
        auto& name = *editor().skinControls.patternName;
        screen->click (window->getLocalPoint (&name, juce::Point<float> ((float) name.getWidth() * 0.2f, (float) name.getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return b.isShowing() && window->getHeight() >= b.getBottom(); }));
    }

    void clickRow (const juce::String& itemName)
    {
        auto& b = patternBrowser();
        const int position = positionOf (itemName);
        ASSERT_GE (position, 0) << itemName;
        auto* row = b.resultsList.findRow (b.resultsList.results[position].get());
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isShowing());
        screen->click (window->getLocalPoint (row, juce::Point<float> (30.0f, (float) row->getHeight() * 0.5f)));
        screen->pause();
    }

    std::unique_ptr<PeerWindow> screen;
    std::thread host;
    std::atomic<bool> chosenWhileRead { false };
};
} // namespace

TEST_F (PatternBarWindow, QuickClicksOnTheArrowsStepOnceFromTheSelectedSlotsPattern)
{
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Four On The Floor", 3));

    // Another pattern browsed into slot 2: the browser's selection moves there.
    parameters().setIntValue (286, 2);
    const int accentGroove = positionOf ("Accent Groove");
    ASSERT_GE (accentGroove, 0);
    ASSERT_TRUE (patternBrowser().selectEntry (accentGroove));
    ASSERT_EQ (slot (2).name, "Accent Groove");

    // Back on slot 1 ... 0: the browser marks the slot's pattern.
    parameters().setIntValue (286, 0);
    EXPECT_TRUE (waitUntil ([&] { return marked() == "Four On The Floor"; })) << marked().toStdString();

    struct Step { const char* button; const char* pattern; };
    const Step steps[] = { { "Next Pattern", "Funky Swing" }, { "Prev Pattern", "Four On The Floor" }, { "Prev Pattern", "Flam Funk" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.button);
        quickClick (s.button);
        EXPECT_TRUE (waitUntil ([&] { return slot (0).name == s.pattern; })) << slot (0).name;
        PeerWindow::settle();
        EXPECT_EQ (slot (0).name, s.pattern) << "one step";
        EXPECT_EQ (marked(), s.pattern);
    }

    EXPECT_EQ (slot (2).name, "Accent Groove");
}

TEST_F (PatternBarWindow, QuickClicksOnSaveAndExport)
{
    auto& b = patternBrowser();
    quickClick ("Save Pattern");
    ASSERT_TRUE (waitUntil ([&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }));
    EXPECT_EQ (b.saveDialog->getText(), slot (0).name);
    screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (waitUntil ([&] { return b.saveDialog == nullptr || ! b.saveDialog->isShowing(); }));

    quickClick ("Export Pattern");
    EXPECT_TRUE (waitUntil ([&] { return editor().exportShown; }));
}

// The pattern browser opened from the pattern bar's name, another pattern clicked (it goes into
// the slot and marks the scene), Cancel: the slot's pattern comes back, and the scene's mark is
// as it was: a clean scene shows clean, a scene edited before stays marked.
TEST_F (PatternBarWindow, CancelPutsTheScenesMarkBackAsItWas)
{
    auto* scenes = engine().getUserContent (0);
    ASSERT_NE (scenes, nullptr);
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Four On The Floor", 3));
    ASSERT_TRUE (scenes->saveCurrentAs ("Base Scene"));
    scenes->refresh (true);
    ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly ("Base Scene")));
    ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "Base Scene" && slot (0).name == "Four On The Floor"; }));
    auto& b = patternBrowser();

    struct Case { const char* what; bool editedBefore; const char* scene; };
    const Case cases[] = { { "clean", false, "Base Scene" }, { "edited before", true, "*Base Scene" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.editedBefore)
        {
            parameters().setText (parameters().getIndexOf ("BD Tune"), "71");
            ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Base Scene"; }));
        }

        ASSERT_EQ (engine().getPresetName (0), c.scene);
        const auto before = slot (0).toXmlText (false);

        auto& name = *editor().skinControls.patternName;
        screen->click (window->getLocalPoint (&name, juce::Point<float> ((float) name.getWidth() * 0.2f, (float) name.getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return b.isShowing() && window->getHeight() >= b.getBottom(); }));

        const int funky = positionOf ("Funky Swing");
        ASSERT_GE (funky, 0);
        auto* row = b.resultsList.findRow (b.resultsList.results[funky].get());
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isShowing());
        screen->click (window->getLocalPoint (row, juce::Point<float> (30.0f, (float) row->getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return slot (0).name == "Funky Swing" && engine().getPresetName (0) == "*Base Scene"; }));

        screen->click (window->getLocalPoint (&b.cancelButton, b.cancelButton.getLocalBounds().getCentre().toFloat()));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return ! b.isVisible() && slot (0).name == "Four On The Floor"; }));
        // Whatever the Cancel made the scene's change check deliver has come.
        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.scene; })) << engine().getPresetName (0);
        PeerWindow::settle();

        EXPECT_EQ (slot (0).toXmlText (false), before);
        EXPECT_EQ (engine().getPresetName (0), c.scene);
    }
}

// Next (the pattern bar's, or the pattern list's down key) reads the neighbour of the selected
// slot's pattern with no lock held; a host that chooses another slot on its own thread meanwhile
// gets the neighbour of that slot's pattern, and the slot left keeps its own: the old slot's
// neighbour never goes into the new slot.
TEST_F (PatternBarWindow, AStepWhileAnotherSlotIsChosenStepsFromThatSlotsPattern)
{
    // Four patterns of the user's, told apart by their first track's steps.
    auto* user = engine().getUserContent (3);
    ASSERT_NE (user, nullptr);
    const char* names[] = { "Pat A", "Pat B", "Pat C", "Pat D" };

    for (int k = 0; k < 4; ++k)
    {
        slot (0).clearTracks ([] { juce::SparseSet<int> all; all.addRange ({ 0, PatternRows::numRows }); return all; }());
        slot (0).track (0).setStep (k, 1);
        ASSERT_TRUE (user->saveCurrentAs (names[k]));
    }

    user->refresh (true);
    patternBrowser().updateResults();
    ASSERT_EQ (positionOf ("Pat B"), positionOf ("Pat A") + 1);
    ASSERT_EQ (positionOf ("Pat D"), positionOf ("Pat C") + 1);

    auto loadInto = [&] (int index, const char* name)
    {
        parameters().setIntValue (286, index);
        ASSERT_TRUE (user->loadItem (*user->findItemExactly (name)));
        ASSERT_EQ (slot (index).name, name);
    };

    struct Case { const char* what; bool key; };
    const Case cases[] = { { "Next Pattern pressed", false }, { "the list's down key", true } };

    const ReaderPark::Installed observing;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadInto (5, "Pat C");
        loadInto (0, "Pat A");
        const auto slotA = slot (0).toXmlText (true);

        if (c.key)
        {
            openBrowser();
            clickRow ("Pat A");
            ASSERT_TRUE (waitUntil ([&] { return marked() == "Pat A" && patternBrowser().resultsList.hasKeyboardFocus (true); }));
        }

        ASSERT_TRUE (waitUntil ([&] { return marked() == "Pat A"; }));
        PeerWindow::settle();

        // The host chooses slot 5 while the step reads "Pat B".
        chooseSlotWhileRead ("Pat B.bv2seq", 5);

        if (c.key)
            screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
        else
            engine().commandPressed (DrumMachine::nextPatternIndex);

        EXPECT_TRUE (slotWasChosenWhileRead()) << "the slot changed while the step read its neighbour";

        EXPECT_TRUE (waitUntil ([&] { return slot (5).name == "Pat D" && marked() == "Pat D"; })) << slot (5).name;
        PeerWindow::settle();
        EXPECT_EQ (get (286), 5);
        EXPECT_EQ (slot (5).name, "Pat D");
        EXPECT_EQ (slot (0).toXmlText (true), slotA) << "the slot left keeps its pattern";
    }
}

// SAVE on the pattern bar while taps are recorded into the slot on the audio thread: the save
// becomes the slot's loaded pattern. A tap that lands after the save's copy (while the saved file
// is read back for the list) stays in the slot, and the pattern shows its mark; the file holds
// the copy. With no tap the saved pattern shows unmarked.
TEST_F (PatternBarWindow, ASaveWhileTappingBecomesTheSlotsPattern)
{
    processor->prepareToPlay (48000.0, 128);
    parameters().setIntValue (287, 1);
    ASSERT_TRUE (engine().getStepSequencer().isTapRecording());
    parameters().setIntValue (298, 1);
    block();
    parameters().setIntValue (298, 0);
    block();
    ASSERT_TRUE (engine().getStepSequencer().isRunning());

    auto* user = engine().getUserContent (3);
    ASSERT_NE (user, nullptr);
    auto& b = patternBrowser();

    struct Case { const char* name; bool tapInside; };
    const Case cases[] = { { "Tapped", true }, { "Quiet", false } };

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;
    int row = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name (c.name);

        // Taps before the save, in rows of their own.
        const auto untapped = slot (0).toXmlText (false);
        block ([&] { engine().requestAudition (row++, true); });
        block ([&] { engine().requestAudition (row++, false); });
        ASSERT_NE (slot (0).toXmlText (false), untapped) << "the taps are recorded";

        quickClick ("Save Pattern");
        ASSERT_TRUE (waitUntil ([&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }));
        auto& field = b.saveDialog->getEditor();
        ASSERT_TRUE (waitUntil ([&] { return field.hasKeyboardFocus (false); }));
        field.selectAll();
        for (auto ch : name)
            screen->peer().handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
        ASSERT_TRUE (waitUntil ([&] { return field.getText() == name; }));

        std::atomic<bool> tappedWhileHeld { false };
        std::thread reader;
        juce::String copied;

        if (c.tapInside)
        {
            park.arm (name + ".bv2seq");
            reader = std::thread ([&]
            {
                if (park.reached.wait (20000))
                {
                    copied = slot (0).toXmlText (false);
                    block ([&] { engine().requestAudition (row, true); });
                    tappedWhileHeld = park.parked.load() && slot (0).toXmlText (false) != copied;
                }

                park.resume.signal();
            });
        }

        screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        const bool closed = waitUntil ([&] { return b.saveDialog == nullptr; });

        if (reader.joinable())
            reader.join();

        ASSERT_TRUE (closed);
        const auto shown = c.tapInside ? name + "*" : name;

        if (c.tapInside)
            EXPECT_TRUE (tappedWhileHeld.load()) << "a tap landed while the save was read back";

        EXPECT_TRUE (waitUntil ([&] { return slot (0).name == shown && parameters().getText (315) == shown && marked() == name; }))
            << slot (0).name << " / " << parameters().getText (315) << " / " << marked();
        PeerWindow::settle();
        EXPECT_EQ (slot (0).name, shown);
        EXPECT_EQ (editor().skinControls.patternName->getText(), shown);

        // The file holds the copy; the slot keeps the tap that came after it.
        Pattern saved;
        auto* folder = dynamic_cast<DirectoryContent*> (user);
        ASSERT_NE (folder, nullptr);
        ASSERT_TRUE (saved.loadFromFile (folder->getFolder().getChildFile (name + ".bv2seq")).wasOk());
        EXPECT_EQ (saved.toXmlText (false) != slot (0).toXmlText (false), c.tapInside);
    }

    processor->releaseResources();
}

// The pattern name's Reload after a learnt controller moved "Pattern Shuffle" of the selected
// slot's pattern on an audio thread: the slot takes again what its file holds (the pattern's own
// file, or the scene it came with), unmarked, and the setting shows the file's value.
TEST_F (PatternBarWindow, ThePatternNamesReloadGivesWhatItsFileHolds)
{
    processor->prepareToPlay (48000.0, 128);
    constexpr int controller = 31;
    engine().getMidiControlMap().assign (parameters().getParameter (318), controller);
    auto* user = engine().getUserContent (3);
    auto* scenes = engine().getUserContent (0);
    ASSERT_NE (user, nullptr);
    ASSERT_NE (scenes, nullptr);

    // A pattern with a shuffle of 41, saved by itself and within a scene.
    Pattern shuffled;
    shuffled.name = "Shuffled";
    shuffled.shuffle = 41;
    shuffled.track (0).parseSteps ("o...o...o...o...");
    ASSERT_TRUE (engine().loadPatternIntoCurrentSlot (shuffled));
    ASSERT_TRUE (user->saveCurrentAs ("Shuffled"));
    ASSERT_TRUE (scenes->saveCurrentAs ("Shuffled Scene"));
    user->refresh (true);
    scenes->refresh (true);
    auto& shown = *editor().skinControls.patternName;

    struct Case { const char* what; bool fromScene; };
    const Case cases[] = { { "a pattern from its file", false }, { "a pattern that came with its scene", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* source = c.fromScene ? scenes : user;
        ASSERT_TRUE (source->loadItem (*source->findItemExactly (c.fromScene ? "Shuffled Scene" : "Shuffled")));
        ASSERT_TRUE (waitUntil ([&] { return slot (0).name == "Shuffled" && parameters().getText (318) == "41" && shown.getText() == "Shuffled"; }))
            << slot (0).name << " / " << parameters().getText (318);
        PeerWindow::settle();
        const auto file = slot (0).toXmlText (false);

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 90), 0);
            processor->processBlock (buffer, midi);
        });
        audio.join();
        ASSERT_TRUE (waitUntil ([&] { return slot (0).shuffle.load() != 41 && slot (0).name == "Shuffled*" && shown.getText() == "Shuffled*"; }))
            << slot (0).shuffle.load() << " / " << slot (0).name;
        const auto moved = parameters().getText (318);
        EXPECT_NE (moved, "41");

        editor().presetNameDisplayAction (&shown, PresetNameDisplay::actionReload);
        EXPECT_TRUE (waitUntil ([&] { return slot (0).name == "Shuffled" && parameters().getText (318) == "41" && shown.getText() == "Shuffled"; }))
            << slot (0).name << " / " << parameters().getText (318) << " / " << shown.getText();
        PeerWindow::settle();
        EXPECT_EQ (slot (0).toXmlText (false), file);
        EXPECT_EQ (slot (0).shuffle.load(), 41);
        EXPECT_EQ (parameters().getText (318), "41");
        EXPECT_EQ (shown.getText(), "Shuffled");
    }

    processor->releaseResources();
}

// SAVE on the pattern bar, and the host choosing another slot on its own thread while the saved
// file is read back for the list (after the save's copy): a slot chosen is no load, so the save
// becomes the pattern of the slot it was saved from, unmarked; the slot chosen keeps its own.
TEST_F (PatternBarWindow, ASaveBecomesThePatternOfItsSlotWhenAnotherIsChosenMeanwhile)
{
    auto& b = patternBrowser();
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Four On The Floor", 3));
    ASSERT_TRUE (waitUntil ([&] { return marked() == "Four On The Floor"; }));
    const auto other = slot (5).toXmlText (true);
    const juce::String name ("Saved From Its Slot");

    quickClick ("Save Pattern");
    ASSERT_TRUE (waitUntil ([&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }));
    auto& field = b.saveDialog->getEditor();
    ASSERT_TRUE (waitUntil ([&] { return field.hasKeyboardFocus (false); }));
    field.selectAll();
    for (auto ch : name)
        screen->peer().handleKeyPress (juce::KeyPress ((int) ch, {}, ch));
    ASSERT_TRUE (waitUntil ([&] { return field.getText() == name; }));

    const ReaderPark::Installed observing;
    chooseSlotWhileRead (name + ".bv2seq", 5);

    screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    const bool closed = waitUntil ([&] { return b.saveDialog == nullptr; });
    const bool chosenWhileRead = slotWasChosenWhileRead();
    ASSERT_TRUE (closed);
    EXPECT_TRUE (chosenWhileRead) << "the slot was chosen while the save was read back";

    EXPECT_TRUE (waitUntil ([&] { return slot (0).name == name; })) << slot (0).name;
    PeerWindow::settle();
    EXPECT_EQ (slot (0).name, name);
    EXPECT_EQ (get (286), 5);
    EXPECT_EQ (slot (5).toXmlText (true), other) << "the slot chosen keeps its pattern";
}
