// Windows the settings (gear) menu opens, in a real window through the factory skin: the menu
// is opened with a click on the gear and worked with keys, as a user does.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"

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

        for (const auto& k : keys)
        {
            ASSERT_TRUE (menuIsOpen()) << k.getTextDescription();

            // A click on the item would give the menu's window the focus first.
            if (k.isKeyCode (juce::KeyPress::returnKey))
                screen->peer().handleFocusLoss();

            screen->peer().handleKeyPress (k);
            testing_support::drainMessages();
        }
    }

    void key (int code) { screen->peer().handleKeyPress (juce::KeyPress (code)); }

    std::unique_ptr<PeerWindow> screen;
};
} // namespace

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
