// The pattern editor and the pattern drag zones inside the product's editor with the factory
// skin: where they sit, and that clicks, drops and menu items reach the engine's patterns.
// Pointer events and file drags come in through the window's peer, as the windowing system
// delivers them.
#include "DrumEditorTestSupport.h"

#include "drum_editor/PatternImportSetup.h"
#include "editor/AlertWindow.h"
#include "sequencer/StepFlags.h"

using namespace drum_editor_test;

namespace
{
// Runs the whole editor with the factory skin and checks that input arriving at the window's peer
// ends up in the engine's pattern bank. The helpers turn a component's local position into window
// coordinates and hand mouse events or file drags to the peer, so the usual hit testing decides
// who gets them. Parameters are set by number to select patterns, order tracks and press tools.
// Results that come through the message loop are read after pumping it, and tests that fill slots
// empty the bank first.
class PatternWiring : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (true);
        ASSERT_NE (editor().skinControls.patternEditPanel, nullptr) << "the factory skin is bound";
        ASSERT_TRUE (controls_test::showOnDesktop (*window));
        ASSERT_NE (window->getPeer(), nullptr);

        set (273, 1);
        set (280, 0);
        // Puts the editor in its stopped state. The drop test relies on it, since there the
        // selection jumps to the first pattern that came in.
        editor().sequencerStopped();
    }

    void TearDown() override
    {
        // The current modifiers are global to the process, so a button left down here would carry
        // over into the next test.
        juce::ModifierKeys::currentModifiers = {};
        // SetUp may have failed before there was a window.
        if (window != nullptr)
            window->removeFromDesktop();
    }

    PatternEditorComp& view() { return editor().patternEditor; }
    Pattern& slot (int index) { return engine().getPatternBank().pattern (index); }
    juce::ComponentPeer& peer() { return *window->getPeer(); }
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) { return window->getLocalPoint (&c, local); }

    void mouse (juce::Component& c, juce::Point<float> local, bool down)
    {
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        // Set as well as passed on, because JUCE code may ask for the global modifiers instead of
        // those in the event.
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (c, local), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 10);
    }

    void click (juce::Component& c, juce::Point<float> local)
    {
        // A move without a button comes first, so the component is already under the pointer when
        // the press arrives.
        mouse (c, local, false);
        mouse (c, local, true);
        mouse (c, local, false);
        testing_support::pumpMessages (20);
    }

    void emptySlots()
    {
        for (int i = 0; i < PatternBank::numPatterns; ++i)
            slot (i).copyFrom (Pattern());
    }

    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        auto file = (tmp / "drops").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // An own pattern file whose bass drum hits on the given step.
    juce::File patternFile (const juce::String& name, int bassDrumStep)
    {
        Pattern p;
        p.track (0).setStep (bassDrumStep, StepFlags::On);
        return writeFile (name, p.toXmlText (false));
    }

    // A momentary pattern tool: on, heard by the view, off again.
    void press (int index)
    {
        set (index, 1);
        // The view has to hear the value 1 before it goes back to 0; without the pump the two
        // changes could fall together.
        testing_support::pumpMessages (30);
        set (index, 0);
    }

    juce::ComponentPeer::DragInfo dragOver (juce::Component& c, const juce::StringArray& files)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        // Aims at the component's centre. The same info then serves for both the move and the
        // drop, as they must agree on the place.
        info.position = inWindow (c, c.getLocalBounds().getCentre().toFloat()).roundToInt();
        return info;
    }

    K48::AlertWindow* shownAlert()
    {
        // Looks just at the editor's direct children and returns the first visible alert, or null.
        for (auto* child : editor().getChildren())
            if (auto* alert = dynamic_cast<K48::AlertWindow*> (child); alert != nullptr && alert->isVisible())
                return alert;
        return nullptr;
    }

    // Moves on by 10 ms with each event, so the peer sees times that only increase.
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The first part compares the placed parts with the skin's placeholders. The last part detaches
// them, so checks that need the bound skin have to come before it.
TEST_F (PatternWiring, TheViewAndItsPartsLieInTheSkinWhereItsPlaceholdersSay)
{
    auto& s = editor().skinControls;
    auto& v = view();

    ASSERT_NE (s.patternEditorPlaceholder, nullptr);
    EXPECT_EQ (v.getParentComponent(), s.patternEditorPlaceholder->getParentComponent());
    EXPECT_EQ (v.getBounds(), s.patternEditorPlaceholder->getBounds());
    EXPECT_FLOAT_EQ (v.tracksAreaHeight, (float) s.patternEditorTracksPlaceholder->getHeight());
    EXPECT_TRUE (v.isShowing());

    for (int row = 0; row < PatternEditorComp::numRows; ++row)
    {
        EXPECT_EQ (v.randomizerKnobs[(size_t) row]->getParentComponent(), s.randomizeAmountsPlaceholder) << row;
        EXPECT_EQ (v.tapButtons[(size_t) row]->getParentComponent(), s.tapButtonsPlaceholder) << row;
    }

    // The drop zones are the parents of what they take drops for, in the places the skin gave.
    auto& editZone = editor().patternEditorDrag;
    auto& selectorZone = editor().patternSelectorDrag;
    EXPECT_EQ (s.patternEditPanel->getParentComponent(), &editZone);
    EXPECT_EQ (s.seqDragPanel->getParentComponent(), &editZone);
    EXPECT_EQ (editZone.getParentComponent(), s.internalBottomPanel);
    EXPECT_EQ (editZone.getDropArea(), editZone.getLocalBounds());
    EXPECT_EQ (selectorZone.getParentComponent(), s.internalBottomPanel);
    EXPECT_EQ (selectorZone.getBounds(), s.patternDragPlaceholder->getBounds());

    for (auto* buttons : { &s.livePatterns, &s.hostPatterns })
        for (auto* b : *buttons)
        {
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (b->getParentComponent(), &selectorZone);
            EXPECT_TRUE (selectorZone.getLocalBounds().contains (b->getBounds()));
        }

    // A new skin takes the parts over again; nothing of ours stays on the old one.
    editor().skinLoadStarting();
    // The view and both zones are members of the editor and outlive the skin, so they have to be
    // taken out of the old skin's components.
    EXPECT_EQ (v.getParentComponent(), nullptr);
    EXPECT_EQ (editZone.getParentComponent(), nullptr);
    EXPECT_EQ (selectorZone.getNumChildComponents(), 0);
    EXPECT_EQ (editZone.getNumChildComponents(), 1) << "only its own background";
}

TEST_F (PatternWiring, TheViewShowsTheSelectedPatternAndFollowsTheTracksOrder)
{
    struct Case
    {
        int selected;
        bool shown; // past the bank nothing is edited
    };
    // 47 is the last slot; 48 and 64 lie past it. The closing 12 shows that the view recovers
    // after having had no pattern.
    const Case cases[] = { { 0, true }, { 5, true }, { 47, true }, { 48, false }, { 64, false }, { 12, true } };

    for (const auto& c : cases)
    {
        set (286, c.selected);
        // Compares addresses: the view has to edit the engine's own pattern and not a copy.
        EXPECT_EQ (view().getPattern(), c.shown ? &slot (c.selected) : nullptr) << c.selected;
        EXPECT_EQ (view().isEnabled(), c.shown) << c.selected;
    }

    for (int order : { 1, 0 })
    {
        set (277, order);
        EXPECT_EQ (view().isBdOnBottom(), order == 1);
    }
}

TEST_F (PatternWiring, AClickOnAStepWritesTheEnginesPattern)
{
    struct Case
    {
        int order;       // 277: 0 bass drum on top, 1 at the bottom
        int displayRow;  // row on screen, 0 the top one
        int column;
        int track;       // the engine's track expected to change
    };
    // With the bass drum at the bottom the track is 6 minus the row on screen, so row 0 is track 6
    // and row 6 is track 0. With it on top the row and the track are the same.
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 0, 6, 15, 6 },
        { 1, 0, 3, 6 },
        { 1, 6, 9, 0 },
        { 0, 2, 7, 2 },
    };

    set (289, 0); // normal velocity
    set (290, 0); // no articulation

    for (const auto& c : cases)
    {
        emptySlots();
        set (286, 3);
        set (277, c.order);
        ASSERT_EQ (view().getPattern(), &slot (3));

        auto& tracks = view().tracks;
        // The added half aims at the middle of the cell: column 15 is clicked at 15.5 step widths,
        // clear of the borders.
        click (tracks, { ((float) c.column + 0.5f) * tracks.stepWidth, ((float) c.displayRow + 0.5f) * tracks.rowHeight });

        // The whole grid of 7 tracks and 16 steps is compared, so a second step set by the same
        // click is caught too.
        for (int t = 0; t < 7; ++t)
            for (int step = 0; step < 16; ++step)
                EXPECT_EQ (slot (3).track (t).getStep (step), t == c.track && step == c.column ? StepFlags::On : 0)
                    << "order " << c.order << " row " << c.displayRow << " track " << t << " step " << step;

        EXPECT_TRUE (slot (3).name.endsWithChar ('*')) << "the edit marks the pattern modified";
    }

    // The accent row above the instruments.
    emptySlots();
    auto& accent = view().accentTrack;
    // 4.5 step widths is the middle of step 4.
    click (accent, { 4.5f * accent.stepWidth, (float) accent.getHeight() * 0.5f });
    EXPECT_NE (slot (3).globalAccent().getStep (4), 0);
}

TEST_F (PatternWiring, FilesDroppedOnAPatternButtonFillSlotsFromItsSlot)
{
    struct Case
    {
        int bankButton;   // 311 + bank
        int button;       // one of the twelve
        int files;
        int firstSlot;
        int slotsFilled;  // clipped at the bank's end
    };
    // The first slot is bank * 12 + button: bank 1, button 3 gives 15, and bank 3, button 11 gives
    // 47, the last slot, where just one of four files fits.
    const Case cases[] = {
        { 0, 0, 1, 0, 1 },
        { 1, 3, 3, 15, 3 },
        { 3, 11, 4, 47, 1 },
        { 2, 6, 2, 30, 2 },
    };

    for (const auto& c : cases)
    {
        emptySlots();
        set (286, 0);
        // Bank buttons are momentary, on and off again. The assertion below makes sure the bank is
        // shown before a button of it is aimed at.
        set (311 + c.bankButton, 1);
        set (311 + c.bankButton, 0);
        ASSERT_EQ (editor().getShownBank(), c.bankButton);

        juce::StringArray files;
        // File i is named "Drop" plus i and hits on step i, so each slot tells by name and by step
        // which file it received.
        for (int i = 0; i < c.files; ++i)
            files.add (patternFile ("Drop" + juce::String (i) + ".bv2seq", i).getFullPathName());

        auto* button = editor().skinControls.livePatterns[(size_t) c.button];
        auto info = dragOver (*button, files);
        EXPECT_TRUE (peer().handleDragMove (info));
        // The highlight counts the files being dragged, not the slots that will fit: on slot 47 it
        // is 4 although one slot is filled.
        EXPECT_EQ (editor().patternSelectorDrag.getHighlightCount(), c.files);
        EXPECT_TRUE (peer().handleDragDrop (info));
        testing_support::pumpMessages (40);

        for (int i = 0; i < PatternBank::numPatterns; ++i)
        {
            const bool filled = i >= c.firstSlot && i < c.firstSlot + c.slotsFilled;
            // Slots outside the range must still have the default name, so spilling over either
            // end is seen.
            EXPECT_EQ (slot (i).name, filled ? "Drop" + juce::String (i - c.firstSlot) : Pattern().name) << i;
            if (filled)
                EXPECT_EQ (slot (i).track (0).getStep (i - c.firstSlot), StepFlags::On) << i;
        }

        // The stopped sequencer goes to the first pattern that came in, and the view shows it.
        EXPECT_EQ (get (286), c.firstSlot);
        EXPECT_EQ (view().getPattern(), &slot (c.firstSlot));
    }
}

TEST_F (PatternWiring, AFileDroppedOnTheEditPanelLoadsIntoTheSelectedPatternUnlessTheExportIsUp)
{
    emptySlots();
    set (286, 9);
    const auto file = patternFile ("Groove.bv2seq", 5);
    auto& panel = *editor().skinControls.patternEditPanel;

    // With the export overlay up the panel takes no drops.
    set (334, 1);
    EXPECT_TRUE (editor().patternEditorDrag.isExportShown());
    EXPECT_TRUE (editor().skinControls.seqDragPanel->isShowing());
    auto info = dragOver (view(), { file.getFullPathName() });
    EXPECT_FALSE (peer().handleDragMove (info));
    // Ends the refused drag, so the peer does not carry it into the next one.
    peer().handleDragExit (info);

    // Its close button takes it down.
    click (editor().closeDrag, editor().closeDrag.getLocalBounds().getCentre().toFloat());
    EXPECT_FALSE (editor().patternEditorDrag.isExportShown());
    EXPECT_FALSE (editor().skinControls.seqDragPanel->isVisible());

    // The view and the panel around it must both accept the drop. The casts give the list a single
    // element type.
    for (auto* target : { (juce::Component*) &view(), (juce::Component*) &panel })
    {
        // Emptied for each target, so the second cannot pass on what the first one loaded.
        slot (9).copyFrom (Pattern());
        info = dragOver (*target, { file.getFullPathName() });
        EXPECT_TRUE (peer().handleDragMove (info));
        EXPECT_TRUE (peer().handleDragDrop (info));
        testing_support::pumpMessages (40);
        EXPECT_EQ (slot (9).name, "Groove");
        EXPECT_EQ (slot (9).track (0).getStep (5), StepFlags::On);
    }

    // A file that is no pattern changes nothing and says so.
    const auto broken = writeFile ("Broken.bv2seq", "this is no pattern");
    info = dragOver (view(), { broken.getFullPathName() });
    // The drag is accepted, as the file has a pattern's extension; its content is found wanting
    // after the drop.
    EXPECT_TRUE (peer().handleDragMove (info));
    EXPECT_TRUE (peer().handleDragDrop (info));
    testing_support::pumpMessages (40);
    EXPECT_EQ (slot (9).name, "Groove");
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getMessageText().contains ("Broken.bv2seq")) << alert->getMessageText();
}

TEST_F (PatternWiring, TheMidiHandleOfTheExportOverlayStartsADragOfTheWrittenFile)
{
    emptySlots();
    set (286, 4);
    slot (4).track (0).setStep (0, StepFlags::On);
    // The star marks a modified pattern and must not get into the file name, hence "Beat.mid"
    // below.
    slot (4).name = "Beat*";

    juce::StringArray offered;
    // Takes the place of the system's drag: it records the files, reports the end at once and
    // returns true, so the test does not depend on a real drop target.
    editor().patternEditorDrag.startExternalDrag = [&offered] (const juce::StringArray& files, std::function<void()> finished)
    {
        offered = files;
        if (finished)
            finished();
        return true;
    };

    set (334, 1);
    auto* handle = editor().skinControls.seqDragMidi;
    ASSERT_NE (handle, nullptr);
    ASSERT_TRUE (handle->isShowing());
    // Move, press and release all happen in one spot, so the drag has to start without any
    // movement of the pointer.
    mouse (*handle, handle->getLocalBounds().getCentre().toFloat(), false);
    mouse (*handle, handle->getLocalBounds().getCentre().toFloat(), true);
    mouse (*handle, handle->getLocalBounds().getCentre().toFloat(), false);

    ASSERT_EQ (offered.size(), 1);
    const juce::File written (offered[0]);
    EXPECT_EQ (written.getFileName(), "Beat.mid");
    EXPECT_TRUE (written.existsAsFile());

    // "Int Seq" going off takes the overlay down.
    set (273, 0);
    EXPECT_FALSE (editor().patternEditorDrag.isExportShown());
}

TEST_F (PatternWiring, PatternCopyAndPasteGoThroughTheClipboardIntoTheSelectedSlot)
{
    emptySlots();
    // Two flags, a length of 32 and a slot apart from the target show that more than plain hits
    // travels over the clipboard.
    slot (2).track (3).setStep (6, StepFlags::On | StepFlags::Accent);
    slot (2).setLength (32);
    slot (2).name = "Source";
    set (286, 2);

    // 339 copies from the selected slot 2; 340 pastes once slot 20 has been selected.
    press (339);
    set (286, 20);
    press (340);

    // The paste and the settings' delivery come in their own turns of the message loop.
    EXPECT_TRUE (waitUntil ([&] { return slot (20).track (3).getStep (6) == (StepFlags::On | StepFlags::Accent)
                                         && slot (20).getLength() == 32 && get (319) == 32; }));
    // Checked again one by one, so that after a timeout the output shows which of them did not
    // arrive.
    EXPECT_EQ (slot (20).track (3).getStep (6), StepFlags::On | StepFlags::Accent);
    EXPECT_EQ (slot (20).getLength(), 32);
    EXPECT_EQ (get (319), 32) << "the pattern settings follow the pasted pattern";
}

TEST_F (PatternWiring, TheImportSetupOpensFromTheSettingsMenu)
{
    juce::PopupMenu menu;
    editor().addSettingsMenuItems (menu);

    struct Case
    {
        int id;
        bool offered;
        int kind;
    };
    // The kinds are the importer's: 0 Kessarin and 2 Quorvane have an entry. 1005 would fall to
    // our own kind 1, which needs no import map setup, and must not be offered.
    const Case cases[] = { { 1004, true, 0 }, { 1005, false, -1 }, { 1006, true, 2 } };

    for (const auto& c : cases)
    {
        bool found = false;
        // The second argument makes the iterator go into submenus, so the entry may sit at any
        // depth.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            found = found || it.getItem().itemID == c.id;
        EXPECT_EQ (found, c.offered) << c.id;

        if (! c.offered)
            continue;

        editor().handleSettingsMenuItem (c.id);
        testing_support::pumpMessages (20);
        // The window for kind 0 has not been closed when 1006 is chosen, so the importer must by
        // then report a window of kind 2.
        auto* setup = editor().patternImporter.getSetupWindow();
        ASSERT_NE (setup, nullptr) << c.id;
        EXPECT_EQ (setup->getKind(), c.kind);
        EXPECT_EQ (setup->getParentComponent(), &editor());
        EXPECT_TRUE (setup->isShowing());
        EXPECT_TRUE (editor().getLocalBounds().contains (setup->getBoundsInParent()));
    }
}
} // namespace
