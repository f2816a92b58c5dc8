// Windows the settings (gear) menu opens, in a real window through the factory skin: the menu
// is opened with a click on the gear and worked with keys, as a user does.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"
#include "support/ScreenPixels.h"
#include "widgets/UncoveredAreaRepaint.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
bool isChoosable (const juce::PopupMenu::Item& item)
{
    // As the menu's own key navigation counts them.
    const bool triggers = item.isEnabled && item.itemID != 0 && ! item.isSectionHeader && item.customComponent == nullptr;
    const bool opens = item.isEnabled && item.subMenu != nullptr && item.subMenu->getNumItems() > 0;
    return triggers || opens;
}

// The keys that choose the item of this id in a menu opened with nothing highlighted: Down to
// its entry, or Right into the submenu that holds it. An item on this level goes before one of
// the same id in a submenu. Empty when the menu has no such item.
juce::Array<juce::KeyPress> keysToChoose (const juce::PopupMenu& menu, int id, bool firstHighlighted = false)
{
    const auto down = juce::KeyPress (juce::KeyPress::downKey);

    for (const bool inSubmenus : { false, true })
    {
        juce::Array<juce::KeyPress> keys;
        bool first = true;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (! isChoosable (item))
                continue;

            if (! (first && firstHighlighted))
                keys.add (down);

            first = false;

            if (! inSubmenus && item.itemID == id && item.subMenu == nullptr)
            {
                keys.add (juce::KeyPress (juce::KeyPress::returnKey));
                return keys;
            }

            if (inSubmenus && item.subMenu != nullptr)
            {
                // Right opens the submenu with its first entry highlighted.
                const auto inner = keysToChoose (*item.subMenu, id, true);

                if (! inner.isEmpty())
                {
                    keys.add (juce::KeyPress (juce::KeyPress::rightKey));
                    keys.addArray (inner);
                    return keys;
                }
            }
        }
    }

    return {};
}

class SettingsMenuWindows : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        // Every size of the factory skin, for the size menu.
        for (const auto* width : { "1029", "2058", "2744" })
        {
            const auto target = tmp / (juce::String ("common/K48 Group/Brumvelt 2/Skins/Default/") + width + ".k48skin");
            ASSERT_TRUE (factorySkin (width).copyFileTo (target)) << width;
        }

        start (true);
        useManualReadings();
        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this] { return editor().getGuiRoot() != nullptr && editor().getGuiRoot()->isShowing(); }));

        // The window takes the keys itself, as a host's or the application's window does, and
        // is the active one, as a window manager makes the window the user works in (a bare X
        // server gives no window the focus by itself).
        screen->peer().getComponent().setWantsKeyboardFocus (true);
        screen->peer().grabFocus();
        ASSERT_TRUE (waitUntil ([this] { return screen->peer().isFocused(); }));
        screen->peer().getComponent().grabKeyboardFocus();
        ASSERT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        screen.reset();
    }

    static bool menuIsOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    // A click on the gear, then the keys that choose the item, each delivered as the window
    // system delivers keys: to the component that has the keyboard focus.
    void chooseFromSettingsMenu (int id)
    {
        auto* gear = findSkinComponent (editor(), "Settings");
        ASSERT_NE (gear, nullptr);
        const auto keys = keysToChoose (editor().createSettingsMenu(), id);
        ASSERT_FALSE (keys.isEmpty()) << id;

        screen->click (window->getLocalPoint (gear, gear->getLocalBounds().getCentre().toFloat()));
        ASSERT_TRUE (waitUntil (menuIsOpen));

        // Where the menu lies on the screen.
        if (auto* menuWindow = juce::Component::getCurrentlyModalComponent())
            menuArea = menuWindow->getScreenBounds();

        for (const auto& k : keys)
        {
            ASSERT_TRUE (menuIsOpen()) << k.getTextDescription();

            // A click on the item would give the menu's window the focus first.
            if (k.isKeyCode (juce::KeyPress::returnKey))
            {
                if (beforeChoice)
                    beforeChoice();

                screen->peer().handleFocusLoss();
            }

            screen->peer().handleKeyPress (k);
            testing_support::drainMessages();
        }
    }

    void key (int code) { screen->peer().handleKeyPress (juce::KeyPress (code)); }

    std::unique_ptr<PeerWindow> screen;
    juce::Rectangle<int> menuArea;
    std::function<void()> beforeChoice;
};

} // namespace

// Whatever a menu or a dialog covered is painted again when it closes, the window's own edges
// outside the editor included (the frame of the application's window, here the window's
// margin right of the editor). The window system asks for that area to be painted again, but
// on an X server without a window manager the request may wait unread in the client
// library's queue (a round trip made meanwhile read it there): the window paints that area
// again without waiting for it. Checked twice: the window is asked to paint the whole area
// again, and the screen then shows there what the window paints on its own.
TEST_F (SettingsMenuWindows, WhatAMenuOrADialogCoveredIsPaintedAgain)
{
    auto& e = editor();
    auto& top = screen->peer().getComponent();
    juce::SharedResourcePointer<UncoveredAreaRepaint> uncovered;
    auto* recorder = new RepaintRecorder();
    top.setCachedComponentImage (recorder);

    // Every window of ours over the editor's window just before the choice: the menu and
    // its submenu.
    juce::Array<juce::Rectangle<int>> covered;
    const auto noteWindowsOver = [&]
    {
        covered.clear();
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = desktop.getComponent (i); w != nullptr && w != &top && w->isShowing())
                if (const auto area = top.getLocalArea (nullptr, w->getScreenBounds()).getIntersection (top.getLocalBounds());
                    ! area.isEmpty())
                    covered.add (area);
    };
    beforeChoice = [&] { noteWindowsOver(); recorder->invalidated.clear(); };

    // The screen shows in the area what the window paints there on its own.
    const auto showsOwnPicture = [&] (juce::Rectangle<int> area)
    {
        return ! testing_support::firstDifference (testing_support::readWindowPixels (screen->peer(), area),
                                                   testing_support::paintWindowArea (top, area)).has_value();
    };

    const auto checkPaintedAgain = [&]
    {
        for (const auto& area : covered)
        {
            SCOPED_TRACE (area.toString());
            EXPECT_TRUE (waitUntil ([&] { return recorder->invalidated.containsRectangle (area); }))
                << recorder->invalidated.getBounds().toString();
            EXPECT_TRUE (waitUntil ([&] { return showsOwnPicture (area); }));
        }
    };

    // A window the gear menu opens inside the editor.
    struct Case
    {
        const char* name;
        int id;
        std::function<juce::Component*()> window;
    };

    const Case cases[] = {
        { "MIDI / Automation Summary", 210, [&] { return e.getSummaryWindow(); } },
        { "Audio Outputs Setup", 1000, [&] { return static_cast<juce::Component*> (&e.getOutputsSetup()); } },
        { "About", 510, [&] { return e.getControlInteraction().getAboutWindow(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto isOpen = [&] { auto* w = c.window(); return w != nullptr && w->isShowing(); };

        chooseFromSettingsMenu (c.id);
        ASSERT_TRUE (waitUntil (isOpen));
        ASSERT_TRUE (waitUntil ([] { return ! menuIsOpen(); }));

        // The menu reached past the editor's right edge, over the window's margin.
        ASSERT_FALSE (covered.isEmpty());
        ASSERT_GT (covered.getFirst().getRight(), window->getRight()) << covered.getFirst().toString();
        checkPaintedAgain();

        key (juce::KeyPress::escapeKey);
        ASSERT_TRUE (waitUntil ([&] { return ! isOpen(); }));
        screen->peer().handleFocusGain();
        testing_support::drainMessages();
    }

    // The file dialogs of the MIDI CC map, left with Cancel.
    for (const auto& [name, id] : { std::pair<const char*, int> { "Save MIDI CC Map", 101 }, { "Load MIDI CC Map", 100 } })
    {
        SCOPED_TRACE (name);
        const auto findDialog = []
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); d != nullptr && d->isShowing())
                    return d;

            return static_cast<juce::FileChooserDialogBox*> (nullptr);
        };

        chooseFromSettingsMenu (id);
        ASSERT_TRUE (waitUntil ([&] { return findDialog() != nullptr; }));
        ASSERT_TRUE (waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
        auto* dialog = findDialog();
        EXPECT_EQ (dialog->getName(), juce::String (name));
        // Found on the desktop, as it is within a moment of opening (a user's click on Cancel
        // comes later than that).
        ASSERT_TRUE (waitUntil ([&] { return uncovered->isFollowing (*dialog); }));

        noteWindowsOver();
        ASSERT_EQ (covered.size(), 1);
        ASSERT_FALSE (covered.getFirst().isEmpty());
        recorder->invalidated.clear();

        dialog->exitModalState (0);   // as its Cancel button does
        ASSERT_TRUE (waitUntil ([&] { return findDialog() == nullptr; }));
        checkPaintedAgain();
        screen->peer().handleFocusGain();
        testing_support::drainMessages();
    }

    beforeChoice = nullptr;
    top.setCachedComponentImage (nullptr);
}

// The size menu offers only the sizes whose window fits the screen the editor is on; one that
// does not is greyed and says why. (A 200 % window was once 2746 x 1660 on a 2400 x 1600
// screen, its gear menu and kit bar out of reach.)
TEST_F (SettingsMenuWindows, SizesLargerThanTheScreenAreGreyedWithTheReason)
{
    auto& e = editor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (e.getScreenBounds());
    ASSERT_NE (display, nullptr);
    const auto usable = display->userArea;

    if (usable.getWidth() >= 2744)
        GTEST_SKIP() << "the screen takes every size: " << usable.toString();

    const auto menu = e.createSettingsMenu();
    int sizes = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.itemID < 310 || item.itemID >= 350)
            continue;

        ++sizes;
        const auto name = e.getSizeNames()[item.itemID - 310];
        SCOPED_TRACE (name);
        const bool current = name == e.getCurrentSkin().name;
        EXPECT_EQ (item.isTicked, current);

        if (current || name.getIntValue() <= usable.getWidth())
            continue;

        // Wider than the screen: not offered, and the item says so.
        EXPECT_FALSE (item.isEnabled) << item.text;
        EXPECT_TRUE (item.text.endsWith ("(larger than the screen)")) << item.text;
    }

    EXPECT_EQ (sizes, 4) << "75, 100, 150 and 200 %";

    // The size in use is offered, and a size that fits is too.
    bool smallOffered = false;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID >= 310 && it.getItem().itemID < 350 && e.getSizeNames()[it.getItem().itemID - 310] == "1029")
            smallOffered = it.getItem().isEnabled && it.getItem().text == "75%";

    EXPECT_TRUE (smallOffered);
}

// About, the summary and Audio Outputs Setup have a close key: each takes the keys when the
// menu opens it, so Escape closes it before anything in the editor was clicked, whatever the
// order in which the window system's focus events come around the Escape.
TEST_F (SettingsMenuWindows, EscapeClosesAWindowStraightAfterTheMenuOpenedIt)
{
    auto& e = editor();
    struct Case
    {
        const char* name;
        int id;
        std::function<juce::Component*()> window;
    };

    const Case cases[] = {
        { "About", 510, [&] { return e.getControlInteraction().getAboutWindow(); } },
        { "MIDI / Automation Summary", 210, [&] { return e.getSummaryWindow(); } },
        { "Audio Outputs Setup", 1000, [&] { return static_cast<juce::Component*> (&e.getOutputsSetup()); } },
    };

    // The menu's window took the focus with the click on its item; after the menu has gone the
    // window system gives the editor's window the focus back, and the window hands it to what
    // had it before the menu. That event may be delivered before the Escape, or be read in
    // one turn with it, when nothing queued runs between them; or it may not come at all.
    enum class Gain { beforeEscape, withEscape, none };
    const std::pair<Gain, const char*> orders[] = {
        { Gain::beforeEscape, "focus back before Escape" },
        { Gain::withEscape, "focus back read with Escape" },
        { Gain::none, "no focus event" },
    };

    for (const auto& [gain, order] : orders)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + order);
            const auto isOpen = [&] { auto* w = c.window(); return w != nullptr && w->isShowing(); };

            chooseFromSettingsMenu (c.id);
            ASSERT_TRUE (waitUntil (isOpen));
            ASSERT_TRUE (waitUntil ([] { return ! menuIsOpen(); }));

            // From the moment it shows, the window has the keys.
            auto* f = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_TRUE (f != nullptr && (f == c.window() || c.window()->isParentOf (f)));

            if (gain == Gain::beforeEscape)
            {
                screen->peer().handleFocusGain();
                testing_support::drainMessages();
            }
            else if (gain == Gain::withEscape)
            {
                screen->peer().handleFocusGain();
            }

            key (juce::KeyPress::escapeKey);
            EXPECT_TRUE (waitUntil ([&] { return ! isOpen(); }));
            EXPECT_EQ (e.getNumEntries(), 0);

            // The editor's window has the keys again for the next menu.
            if (gain == Gain::none)
            {
                screen->peer().handleFocusGain();
                testing_support::drainMessages();
            }
        }
    }
}
