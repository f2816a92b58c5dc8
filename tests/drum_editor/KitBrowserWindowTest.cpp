// The drum-kit browser as the editor opens it from its kit preset bar: a real window, the real
// engine and the instance's own content folders in a temporary data folder.
#include "DrumEditorTestSupport.h"

#include "support/ScreenPixels.h"
#include "widgets/ControlTestSupport.h"
#include "widgets/UncoveredAreaRepaint.h"
#include "widgets/PresetNameDisplay.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class KitBrowserWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        ASSERT_NE (editor().skinControls.drumKitPreset, nullptr) << "the factory skin is bound";

        // Three kits in the user folder, told apart by one sound setting.
        user = engine().getUserContent (1);
        ASSERT_NE (user, nullptr);

        for (const auto& kit : kits)
        {
            setText ("BD Tune", kit.tune);
            ASSERT_TRUE (user->saveCurrentAs (kit.name));
        }

        user->refresh (true);
        ASSERT_TRUE (user->loadItem (*user->findItemExactly ("Alpha Kit")));
        ASSERT_EQ (getText ("BD Tune"), "20");

        // The browser was built with the editor, before these files were there.
        browser().updateResults();
        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        testing_support::pumpMessages (50);
    }

    void TearDown() override { screen.reset(); }

    ContentBrowser& browser() { return *editor().getBrowser (1); }

    void setText (const char* name, const juce::String& text) { parameters().setText (parameters().getIndexOf (name), text); }
    juce::String getText (const char* name) { return parameters().getText (parameters().getIndexOf (name)); }

    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> local) { return window->getLocalPoint (&c, local); }

    void click (juce::Component& c, juce::Point<float> local)
    {
        screen->click (inWindow (c, local));
        testing_support::pumpMessages (30);
    }

    void clickCentre (juce::Component& c) { click (c, c.getLocalBounds().getCentre().toFloat()); }

    // The name area of the kit bar: left of the arrows.
    void clickKitName()
    {
        auto& bar = *editor().skinControls.drumKitPreset;
        click (bar, { (float) bar.getWidth() * 0.2f, (float) bar.getHeight() * 0.5f });
    }

    void clickItem (const juce::String& name)
    {
        auto item = user->findItemExactly (name);
        ASSERT_NE (item, nullptr) << name;
        auto* row = browser().resultsList.findRow (item.get());
        ASSERT_NE (row, nullptr) << name << " is listed";
        ASSERT_TRUE (row->isShowing()) << name << " is on screen";
        click (*row, { 30.0f, (float) row->getHeight() * 0.5f });
    }

    // Keys as the window system delivers them: to the focused component (or a modal one).
    void key (const juce::KeyPress& k)
    {
        screen->peer().handleKeyPress (k);
        testing_support::pumpMessages (30);
    }

    void type (const juce::String& text)
    {
        for (auto c : text)
            key (juce::KeyPress ((int) c, {}, c));
    }

    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

    // On a busy machine the window system's own focus events (the menu's window handing the
    // focus back) may come late and move the keys for a moment: true once c has kept them
    // for a while.
    static bool keepsFocus (juce::Component& c)
    {
        const auto start = juce::Time::getMillisecondCounter();
        auto since = start;

        while (juce::Time::getMillisecondCounter() - start < 5000)
        {
            testing_support::pumpMessages (10);
            const auto now = juce::Time::getMillisecondCounter();

            if (focused() != &c)
                since = now;
            else if (now - since >= 300)
                return true;
        }

        return false;
    }

    // Return in the rename prompt of "Beta Kit": the prompt closes and the kit's file takes the
    // new name.
    void renameWithReturn (const juce::String& newName)
    {
        auto& b = browser();
        key (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (testing_support::waitUntil ([&] { return b.resultsList.renameWindow == nullptr; }));
        EXPECT_TRUE (b.userFolder.getChildFile (newName + ".bv2dmk").existsAsFile());
        EXPECT_FALSE (b.userFolder.getChildFile ("Beta Kit.bv2dmk").exists());
    }

    juce::String tuneOf (const juce::String& name) const
    {
        for (const auto& kit : kits)
            if (name == kit.name)
                return kit.tune;
        return {};
    }

    struct Kit { const char* name; const char* tune; };
    const std::array<Kit, 3> kits { { { "Alpha Kit", "20" }, { "Beta Kit", "80" }, { "Gamma Kit", "50" } } };

    ContentSource* user = nullptr;
    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (KitBrowserWindow, AClickedKitPlaysAndCancelOrOkDecidesWhichStays)
{
    auto& e = editor();
    auto& b = browser();

    struct Case
    {
        const char* clicked;
        bool ok;
        const char* expectedName;
        const char* expectedTune;
    };

    // Each case opens from the kit the one before it left.
    const Case cases[] = {
        { "Beta Kit", false, "Alpha Kit", "20" },   // Cancel: the kit from before the browser opened
        { "Beta Kit", true, "Beta Kit", "80" },     // OK: the clicked kit stays
        { "Gamma Kit", false, "Beta Kit", "80" },   // Cancel after an OK: the kit the OK kept
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.clicked) + (c.ok ? " then OK" : " then Cancel"));

        clickKitName();
        ASSERT_TRUE (b.isShowing());
        EXPECT_EQ (e.shownBrowserType, 1);
        EXPECT_GE (e.requestedSize.y, b.getBottom()) << "the editor reaches down to the open browser";
        EXPECT_TRUE (b.resultsList.hasKeyboardFocus (true)) << "the results take the keys";
        EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "Escape is the editor's, not Cancel";

        clickItem (c.clicked);
        EXPECT_EQ (engine().getPresetName (1), juce::String (c.clicked));
        EXPECT_EQ (getText ("BD Tune"), tuneOf (c.clicked));

        clickCentre (c.ok ? b.okButton : b.cancelButton);
        EXPECT_FALSE (b.isVisible());
        EXPECT_EQ (e.shownBrowserType, -1);
        EXPECT_EQ (engine().getPresetName (1), juce::String (c.expectedName));
        EXPECT_EQ (getText ("BD Tune"), juce::String (c.expectedTune));
    }

    // A click on the name of the open browser's bar closes it, keeping what it shows.
    clickKitName();
    clickItem ("Gamma Kit");
    clickKitName();
    EXPECT_FALSE (b.isVisible());
    EXPECT_EQ (getText ("BD Tune"), "50");
}

TEST_F (KitBrowserWindow, TheBarsArrowsStepThroughTheResults)
{
    auto& b = browser();
    const auto& results = b.resultsList.results;
    ASSERT_GE (results.size(), 3);
    const int last = results.size() - 1;

    struct Case
    {
        int from;      // position selected first; -1: nothing selected
        int action;    // previous or next
        int expected;  // position selected after
    };

    const Case cases[] = {
        { 0, PresetNameDisplay::actionNext, 1 },
        { 1, PresetNameDisplay::actionPrevious, 0 },
        { 0, PresetNameDisplay::actionPrevious, 0 },        // the first stays first
        { last, PresetNameDisplay::actionNext, last },      // the last stays last
        // Nothing selected: from the kit loaded (the last), not from the list's selection.
        { -1, PresetNameDisplay::actionNext, last },
        { -1, PresetNameDisplay::actionPrevious, last - 1 },
    };

    for (const auto& c : cases)
    {
        if (c.from >= 0)
            ASSERT_TRUE (b.selectEntry (c.from));
        else
            b.clearSelection();

        editor().presetNameDisplayAction (editor().skinControls.drumKitPreset, c.action);
        EXPECT_EQ (b.getCurrentPosition(), c.expected) << c.from << " " << c.action;
        EXPECT_EQ (engine().getPresetName (1), results[c.expected]->name) << c.from << " " << c.action;
    }

    EXPECT_FALSE (b.isVisible()) << "stepping does not open the browser";
}

namespace
{
// Typing "../evil": the field drops the "/" and shows "..evil", which no content folder takes.
// The dialog says why, keeps OK off and stays open with the name; a good name then saves.
TEST_F (KitBrowserWindow, ARefusedNameIsExplainedInTheSaveDialogWhichKeepsIt)
{
    auto& b = browser();
    clickKitName();
    editor().presetNameDisplayAction (editor().skinControls.drumKitPreset, PresetNameDisplay::actionSave);
    ASSERT_TRUE (testing_support::waitUntil ([&] { return b.saveDialog != nullptr; }));
    auto* dialog = b.saveDialog.get();
    EXPECT_EQ (focused(), &dialog->getEditor()) << "the Save prompt takes the keys";
    ASSERT_TRUE (keepsFocus (dialog->getEditor())) << "and keeps them";

    dialog->getEditor().selectAll();
    type ("../evil");
    EXPECT_EQ (dialog->getEditor().getText(), "..evil");
    EXPECT_TRUE (dialog->getHint().isShowing());
    EXPECT_EQ (dialog->getHint().getText(), "The name cannot hold \"..\".");
    EXPECT_FALSE (dialog->getButtonFor (K48::AlertWindow::okId)->isEnabled());

    const int filesBefore = b.userFolder.getNumberOfChildFiles (juce::File::findFiles);
    key (juce::KeyPress (juce::KeyPress::returnKey));
    clickCentre (*dialog->getButtonFor (K48::AlertWindow::okId));
    ASSERT_EQ (b.saveDialog.get(), dialog) << "the dialog stays";
    EXPECT_EQ (dialog->getText(), "..evil");
    EXPECT_EQ (b.userFolder.getNumberOfChildFiles (juce::File::findFiles), filesBefore);

    // Back in the field, taking the dots away makes the name good again.
    clickCentre (dialog->getEditor());
    key (juce::KeyPress (juce::KeyPress::homeKey));
    key (juce::KeyPress (juce::KeyPress::deleteKey));
    key (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (dialog->getText(), "evil");
    EXPECT_FALSE (dialog->getHint().isVisible());
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (b.saveDialog, nullptr);
    EXPECT_TRUE (b.userFolder.getChildFile ("evil.bv2dmk").existsAsFile());
}

// Rename from the results' context menu, chosen with real keys in the menu: the prompt
// opens with the keys in its field, so typing replaces the name at once.
TEST_F (KitBrowserWindow, RenameOpensWithTheKeysInItsField)
{
    auto& b = browser();
    clickKitName();
    clickItem ("Beta Kit");
    auto item = user->findItemExactly ("Beta Kit");
    auto* row = b.resultsList.findRow (item.get());
    ASSERT_NE (row, nullptr);
    screen->touch (inWindow (*row, { 30.0f, (float) row->getHeight() * 0.5f }), {}, {}, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (b.resultsList.contextRow, row);
    ASSERT_TRUE (controls_test::waitForMenu()) << "the context menu opens";

    // "Select All", then "Rename".
    key (juce::KeyPress (juce::KeyPress::downKey));
    key (juce::KeyPress (juce::KeyPress::downKey));
    key (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu hands its choice over once it has closed.
    ASSERT_TRUE (testing_support::waitUntil ([&] { return b.resultsList.renameWindow != nullptr; }));
    auto* prompt = b.resultsList.renameWindow.get();
    EXPECT_TRUE (prompt->isShowing());
    ASSERT_TRUE (keepsFocus (prompt->getEditor()));

    prompt->getEditor().selectAll();
    type ("Delta Kit");
    EXPECT_EQ (prompt->getText(), "Delta Kit");
    key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (b.resultsList.renameWindow, nullptr);
    EXPECT_TRUE (b.userFolder.getChildFile ("Delta Kit.bv2dmk").existsAsFile());
    EXPECT_FALSE (b.userFolder.getChildFile ("Beta Kit.bv2dmk").exists());
}

// Rename as a user meets it: a right-click on a user item, a click on "Rename" (the menu's
// window takes the focus with it), and "Abc Def" typed at once. The window system gives the
// editor's window the focus back late, read in one turn with the first letter: the prompt
// owns the keys from the moment it shows, so that letter is not lost to the list.
TEST_F (KitBrowserWindow, RenameKeepsTheFirstLetterTypedAtOnce)
{
    auto& b = browser();
    clickKitName();
    clickItem ("Beta Kit");
    ASSERT_TRUE (b.resultsList.hasKeyboardFocus (true)) << "the list had the keys before the menu";

    auto item = user->findItemExactly ("Beta Kit");
    auto* row = b.resultsList.findRow (item.get());
    ASSERT_NE (row, nullptr);
    screen->touch (inWindow (*row, { 30.0f, (float) row->getHeight() * 0.5f }), {}, {}, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (controls_test::waitForMenu()) << "the context menu opens";

    // "Select All", then "Rename", chosen as a click on it chooses it: its window takes the focus first.
    key (juce::KeyPress (juce::KeyPress::downKey));
    key (juce::KeyPress (juce::KeyPress::downKey));
    screen->peer().handleFocusLoss();
    screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (testing_support::waitUntil ([&] { return b.resultsList.renameWindow != nullptr; }));
    auto* prompt = b.resultsList.renameWindow.get();
    ASSERT_TRUE (prompt->isShowing());
    EXPECT_EQ (focused(), &prompt->getEditor()) << "the prompt has the keys as it shows";
    EXPECT_EQ (prompt->getEditor().getHighlightedRegion(), juce::Range<int> (0, 8)) << "with the name selected";

    // The focus event and the first key in one turn, then the rest as typed.
    screen->peer().handleFocusGain();
    screen->peer().handleKeyPress (juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A'));
    testing_support::drainMessages();
    ASSERT_TRUE (keepsFocus (prompt->getEditor()));
    type ("bc Def");
    EXPECT_EQ (prompt->getText(), "Abc Def");
    renameWithReturn ("Abc Def");
}

// Keys typed straight after the click on "Rename" may be read in the same delivery as the
// click, before the menu hands its choice over on a later turn: the prompt opens as the item
// is chosen, so they land in its field, the first letter too.
TEST_F (KitBrowserWindow, RenameTakesTheKeysReadWithTheClickThatChoseIt)
{
    auto& b = browser();
    clickKitName();
    clickItem ("Beta Kit");
    auto item = user->findItemExactly ("Beta Kit");
    auto* row = b.resultsList.findRow (item.get());
    ASSERT_NE (row, nullptr);
    screen->touch (inWindow (*row, { 30.0f, (float) row->getHeight() * 0.5f }), {}, {}, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (controls_test::waitForMenu()) << "the context menu opens";

    // "Select All", then "Rename", chosen as a click chooses it, and "Abc" in the same delivery.
    key (juce::KeyPress (juce::KeyPress::downKey));
    key (juce::KeyPress (juce::KeyPress::downKey));
    screen->peer().handleFocusLoss();
    screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    screen->peer().handleKeyPress (juce::KeyPress ('A', juce::ModifierKeys::shiftModifier, 'A'));
    screen->peer().handleKeyPress (juce::KeyPress ('b', {}, 'b'));
    screen->peer().handleKeyPress (juce::KeyPress ('c', {}, 'c'));

    ASSERT_TRUE (testing_support::waitUntil ([&] { return b.resultsList.renameWindow != nullptr; }));
    auto* prompt = b.resultsList.renameWindow.get();
    ASSERT_TRUE (prompt->isShowing());
    EXPECT_EQ (prompt->getText(), "Abc");

    screen->peer().handleFocusGain();
    ASSERT_TRUE (keepsFocus (prompt->getEditor()));
    type (" Def");
    EXPECT_EQ (prompt->getText(), "Abc Def");
    renameWithReturn ("Abc Def");
}

// Escape closes or cancels every window that has a close or Cancel action, whatever part of
// it has the keys; the editor's own browsers keep Escape for the editor (modal keys off).
TEST_F (KitBrowserWindow, EscapeClosesEveryWindowWithACloseOrCancel)
{
    auto& e = editor();
    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };

    const Case cases[] = {
        { "About",
          [&] { e.showAboutWindow(); },
          [&] { return e.getControlInteraction().getAboutWindow() != nullptr; } },
        { "MIDI / Automation Summary",
          [&] { e.showSummaryWindow(); },
          [&] { return e.getSummaryWindow() != nullptr && e.getSummaryWindow()->isVisible(); } },
        { "Audio Outputs Setup",
          [&] { e.handleDrumSettingsMenuItem (1000); },
          [&] { return e.getOutputsSetup().isVisible(); } },
        { "parameter pop-up",
          [&] { e.getControlInteraction().openParameterInfo (parameters().getParameter (2), e.getGuiRoot()); },
          [&] { return e.getControlInteraction().getParameterInfo() != nullptr; } },
        { "export overlay",
          [&] { set (273, 1); e.showExportOverlay(); },
          [&] { return e.exportShown; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        testing_support::pumpMessages (50);
        ASSERT_TRUE (c.isOpen());
        key (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (c.isOpen());
        EXPECT_EQ (e.getNumEntries(), 0);
    }
}
} // namespace

// A right-click menu on the lowest row of the list reaches past the editor's lower edge. After
// it closes, with Escape or a choice (Pin), whatever it covered is painted again, the
// browser's bottom bar and the window's margin below the editor included: the window is
// asked to paint the whole area again, and the screen then shows there what the window
// paints on its own.
TEST_F (KitBrowserWindow, WhatTheResultsMenuCoveredIsPaintedAgain)
{
    auto& b = browser();
    auto& top = screen->peer().getComponent();
    juce::SharedResourcePointer<UncoveredAreaRepaint> uncovered;

    clickKitName();
    ASSERT_TRUE (b.isShowing());

    // The lowest row on screen.
    ResultsList::Item* lowest = nullptr;

    for (auto* row : b.resultsList.rows)
        if (row->isShowing() && (lowest == nullptr || row->getScreenY() > lowest->getScreenY()))
            lowest = row;

    ASSERT_NE (lowest, nullptr);
    const auto item = lowest->item;
    const juce::Point<float> inRow { 30.0f, (float) lowest->getHeight() * 0.5f };
    click (*lowest, inRow);

    // Down to "Pin" (past the entries offered before it), as the keys go.
    const auto menu = b.resultsList.createContextMenu (lowest);
    juce::Array<juce::KeyPress> toPin;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();

        if (entry.isSeparator || ! entry.isEnabled)
            continue;

        toPin.add (juce::KeyPress (juce::KeyPress::downKey));

        if (entry.itemID == 1)
            break;
    }

    toPin.add (juce::KeyPress (juce::KeyPress::returnKey));

    const std::pair<const char*, juce::Array<juce::KeyPress>> cases[] = {
        { "Escape", { juce::KeyPress (juce::KeyPress::escapeKey) } },
        { "Pin", toPin },
    };

    for (const auto& [name, keys] : cases)
    {
        SCOPED_TRACE (name);
        screen->touch (inWindow (*lowest, inRow), {}, {}, juce::ModifierKeys::rightButtonModifier);
        ASSERT_TRUE (controls_test::waitForMenu());
        auto* menuWindow = controls_test::openMenu();
        ASSERT_NE (menuWindow, nullptr);
        ASSERT_TRUE (uncovered->isFollowing (*menuWindow));

        const auto covered = top.getLocalArea (nullptr, menuWindow->getScreenBounds()).getIntersection (top.getLocalBounds());
        ASSERT_GT (covered.getBottom(), window->getBottom()) << "the menu reaches past the editor: " << covered.toString();
        ASSERT_LT (covered.getY(), window->getBottom()) << covered.toString();

        auto* recorder = new RepaintRecorder();
        top.setCachedComponentImage (recorder);

        for (const auto& k : keys)
            key (k);

        ASSERT_TRUE (controls_test::waitForMenu (false));
        EXPECT_EQ (item->pinned, juce::String (name) == "Pin");

        EXPECT_TRUE (waitUntil ([&] { return recorder->invalidated.containsRectangle (covered); }))
            << covered.toString() << " / " << recorder->invalidated.getBounds().toString();
        EXPECT_TRUE (waitUntil ([&]
        {
            return ! testing_support::firstDifference (testing_support::readWindowPixels (screen->peer(), covered),
                                                       testing_support::paintWindowArea (top, covered)).has_value();
        }));

        top.setCachedComponentImage (nullptr);
    }
}
