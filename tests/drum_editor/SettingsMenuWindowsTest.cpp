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

// Stands in for the editor's painting and notes every area the editor or a component inside
// it asks to have painted again. The window system's own requests (an uncovered area) go to
// the window, not through here.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { invalidated.add (everything); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { invalidated.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> invalidated;
    juce::Rectangle<int> everything { -100000, -100000, 200000, 200000 };
};
} // namespace

// Choosing a window from the gear menu leaves nothing of the menu on screen. The window system
// asks for the area the menu covered to be painted again, but that request may wait unread in
// the client library's queue (a round trip made meanwhile read it there), so the editor
// paints that area again itself once the menu has gone.
TEST_F (SettingsMenuWindows, TheEditorPaintsAgainWhatTheMenuCovered)
{
    auto& e = editor();
    auto* recorder = new RepaintRecorder();
    e.setCachedComponentImage (recorder);
    beforeChoice = [recorder] { recorder->invalidated.clear(); };

    struct Case
    {
        const char* name;
        int id;
        std::function<juce::Component*()> window;
    };

    const Case cases[] = {
        { "MIDI / Automation Summary", 210, [&] { return e.getSummaryWindow(); } },
        { "About", 510, [&] { return e.getControlInteraction().getAboutWindow(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto isOpen = [&] { auto* w = c.window(); return w != nullptr && w->isShowing(); };

        chooseFromSettingsMenu (c.id);
        ASSERT_TRUE (waitUntil (isOpen));
        ASSERT_TRUE (waitUntil ([] { return ! menuIsOpen(); }));

        const auto covered = e.getLocalArea (nullptr, menuArea).getIntersection (e.getLocalBounds());
        ASSERT_FALSE (covered.isEmpty()) << "the menu lay over the editor: " << menuArea.toString();
        EXPECT_TRUE (waitUntil ([&] { return recorder->invalidated.containsRectangle (covered); }))
            << covered.toString() << " / " << recorder->invalidated.getBounds().toString();

        key (juce::KeyPress::escapeKey);
        ASSERT_TRUE (waitUntil ([&] { return ! isOpen(); }));
        screen->peer().handleFocusGain();
        testing_support::drainMessages();
    }

    beforeChoice = nullptr;
    e.setCachedComponentImage (nullptr);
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
