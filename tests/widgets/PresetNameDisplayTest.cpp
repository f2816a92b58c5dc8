/*
 * Tests a bar that shows a preset name, offers optional previous and next arrows and a popup menu,
 * and reports what the user does to its listeners as action numbers. Each action is one bit, and
 * the same bits serve as the mask of enabled actions and as the menu's item ids. The displays are
 * built from an XML element and a skin, then checked directly or, in the mouse tests, through a
 * window fed with pointer events. Listeners write into one shared log, so both the actions and
 * their order can be compared.
 */
#include <gtest/gtest.h>

#include "widgets/PresetNameDisplay.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
// Writes entries such as "a:4". The log is held by reference and shared, which makes the calling
// order of several listeners visible. Tests declare log and listeners before the display, so the
// display is destroyed first and never outlives them.
struct ActionLog : PresetNameDisplay::Listener
{
    ActionLog (juce::Array<juce::String>& sharedLog, juce::String listenerName) : log (sharedLog), name (std::move (listenerName)) {}

    void presetNameDisplayAction (PresetNameDisplay*, int action) override { log.add (name + ":" + juce::String (action)); }

    juce::Array<juce::String>& log;
    juce::String name;
};

class PresetNameDisplayTest : public ::testing::Test
{
protected:
    std::unique_ptr<PresetNameDisplay> make (const juce::String& attributes)
    {
        return std::make_unique<PresetNameDisplay> (element ("<PresetNameDisplay name=\"p\" " + attributes + "/>"), skin);
    }

    // Must come before skin, whose initialiser takes the address of the manager inside it; members
    // are built in the order they are declared.
    ControlParameters params;
    FontSkin skin { &params.manager };
};

// The items of a menu as "id:text", separators as "-".
juce::StringArray menuItems (const juce::PopupMenu& menu)
{
    // Besides listing the items, the loop checks that each real item can be chosen and that none
    // is ticked, so the tests using it cover that as well.
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + ":" + item.text);
        EXPECT_TRUE (item.isSeparator || item.isEnabled);
        EXPECT_FALSE (item.isTicked);
    }
    return items;
}

TEST_F (PresetNameDisplayTest, ArrowsSitAtTheRightAndShortenTheTextWhileShown)
{
    auto display = make (R"(x="3" y="4" w="300" h="30" showPrevNext="1")");
    auto* previous = display->getPreviousButton();
    auto* next = display->getNextButton();
    ASSERT_NE (previous, nullptr);
    ASSERT_NE (next, nullptr);
    // 7 is 4, the press on the text, plus 1 and 2 for the two arrows.
    EXPECT_EQ (display->getActions(), 7);

    // Arrow positions are relative to the bar, so its x and y play no part. The next arrow ends at
    // the right edge, 275 + 25 = 300; the previous one ends at 273, leaving a gap of 2.
    EXPECT_EQ (next->getBounds(), juce::Rectangle<int> (275, 2, 25, 25));
    EXPECT_EQ (previous->getBounds(), juce::Rectangle<int> (248, 2, 25, 25));

    EXPECT_FALSE (previous->isVisible());
    // While the arrows are hidden the text has the full width. Once they show it ends at 241.75,
    // which is 6.25 before the previous arrow's left edge at 248.
    EXPECT_EQ (display->getTextArea(), juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 30.0f));

    previous->setVisible (true);
    next->setVisible (true);
    EXPECT_FLOAT_EQ (display->getTextArea().getRight(), 241.75f);

    // Image bounds keep a margin of a tenth of the width on every side.
    EXPECT_EQ (next->getImageBounds(), juce::Rectangle<float> (2.5f, 2.5f, 20.0f, 20.0f));

    // Without "showPrevNext" there are no arrows, whatever is enabled later.
    auto plain = make (R"(w="300" h="30")");
    // The bits for the arrows are still recorded, 4 | 3 = 7, although no buttons are created for
    // them.
    plain->enableActions (3);
    EXPECT_EQ (plain->getPreviousButton(), nullptr);
    EXPECT_EQ (plain->getNextButton(), nullptr);
    EXPECT_EQ (plain->getActions(), 7);
}

TEST_F (PresetNameDisplayTest, ArrowColoursFollowTheDisplayColours)
{
    struct Case
    {
        juce::uint32 background, shadow, expected;
    };
    // The expected colours are all opaque, even where both inputs are clear. They are exact to the
    // bit: half-transparent red over black gives 7f, where plain rounding would give 80.
    const Case cases[] = {
        { 0x00000000u, 0x80ff0000u, 0xff7f0000u },   // the shadow over black
        { 0xffffffffu, 0x80ff0000u, 0xffff7e7eu },   // the shadow over the opaque background
        { 0x00000000u, 0x00000000u, 0xff000000u },
        { 0x00000000u, 0xff123456u, 0xff123456u },
        { 0x40102030u, 0x00000000u, 0xff0f1f2fu },   // as JUCE composites a transparent colour
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.background) + " " + juce::String::toHexString ((int) c.shadow));
        EXPECT_EQ (PresetNameDisplay::arrowBackground (juce::Colour (c.background), juce::Colour (c.shadow)).getARGB(), c.expected);

        auto display = make ("w=\"300\" h=\"30\" showPrevNext=\"true\" txtCol=\"ff00ff00\" bkgCol=\""
                             + juce::String::toHexString ((int) c.background) + "\" shdCol=\"" + juce::String::toHexString ((int) c.shadow) + "\"");
        auto* arrow = display->getNextButton();
        ASSERT_NE (arrow, nullptr);
        EXPECT_EQ (arrow->findColour (TextDisplay::backgroundColourId).getARGB(), c.expected);
        EXPECT_EQ (arrow->findColour (TextDisplay::textColourId).getARGB(), 0xff00ff00u);

        // The second flag counts only when the first is set: (true, false) mixes in 0.3 of the
        // text colour and (true, true) 0.5, while (false, true) leaves the background as it is.
        const auto b = juce::Colour (c.expected), t = juce::Colour (0xff00ff00u);
        EXPECT_EQ (arrow->getFillColour (false, false), b);
        EXPECT_EQ (arrow->getFillColour (true, false), b.interpolatedWith (t, 0.3f));
        EXPECT_EQ (arrow->getFillColour (true, true), b.interpolatedWith (t, 0.5f));
        EXPECT_EQ (arrow->getFillColour (false, true), b);
    }
}

TEST_F (PresetNameDisplayTest, MenuHoldsTheEnabledActionsInOrder)
{
    struct Case
    {
        int mask;
        juce::StringArray items;
        int actionsAfter;
    };
    // Action 4 is there from the start, so a mask of 0 still leaves 4. Bits 1, 2 and 4 never
    // become menu items, which is why 0x3f lists just three. The separator stands between those
    // three and "Set Name"; with 64 alone there is none. In the last case 0x188 keeps only its 8,
    // giving 4 | 8 = 12.
    const Case cases[] = {
        { 0, {}, 4 },
        { 16 | 32, { "16:Init", "32:Reload" }, 4 | 16 | 32 },
        { 64, { "64:Set Name" }, 4 | 64 },
        { 0x3f, { "8:Save", "16:Init", "32:Reload" }, 0x3f },
        { 0x7f, { "8:Save", "16:Init", "32:Reload", "-", "64:Set Name" }, 0x7f },
        { 0x180 | 8, { "8:Save" }, 4 | 8 },   // bits beyond the seven are dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mask);
        auto display = make (R"(w="100" h="20")");
        display->enableActions (c.mask);
        EXPECT_EQ (display->getActions(), c.actionsAfter);
        EXPECT_EQ (menuItems (display->createMenu()), c.items);
    }

    // Actions are never taken away again.
    auto display = make (R"(w="100" h="20")");
    // Enabling adds bits to those already set, so a later mask of 0 changes nothing.
    display->enableActions (16);
    display->enableActions (0);
    EXPECT_EQ (display->getActions(), 4 | 16);
}

TEST_F (PresetNameDisplayTest, ListenersHearEachActionOnceLastRegisteredFirst)
{
    juce::Array<juce::String> log;
    ActionLog first (log, "a"), second (log, "b");

    auto display = make (R"(w="100" h="20")");
    display->addListener (&first);
    display->addListener (&second);
    // Adding a listener again neither doubles its calls nor moves it to the end: "b" is still
    // called before "a".
    display->addListener (&first);   // registered once
    display->addListener (static_cast<PresetNameDisplay::Listener*> (nullptr));

    // Also shows that the null listener added above was ignored, as calling it here would crash.
    display->notify (4);
    EXPECT_EQ (log, (juce::Array<juce::String> { "b:4", "a:4" }));

    // A chosen menu item is notified; a dismissed menu is not.
    log.clear();
    // The menu passes on the id of the chosen item, which is the action itself. JUCE reports 0 for
    // a menu closed without a choice, so 0 must not reach the listeners.
    display->menuItemChosen (32);
    display->menuItemChosen (0);
    EXPECT_EQ (log, (juce::Array<juce::String> { "b:32", "a:32" }));
}

TEST_F (PresetNameDisplayTest, TakesOnlyTextParametersOnceBuilt)
{
    // The element's own parameter is bound while the text display is built: any kind.
    auto display = make (R"(w="100" h="20" param="Level")");
    EXPECT_TRUE (display->isBound());

    // After construction the return value tells whether a parameter was taken: "Other" is refused
    // and "Label", which holds text, is accepted.
    EXPECT_FALSE (display->addParameter (&params.get ("Other")));
    EXPECT_TRUE (display->addParameter (&params.get ("Label")));
}

TEST_F (PresetNameDisplayTest, LongNamesGetTheirTooltip)
{
    // The text is set before the display is built, so the first check covers the tooltip made at
    // construction and the second one that follows a change. A name that fits has an empty
    // tooltip; one too long for 120 pixels is shown there in full.
    auto& label = params.get ("Label");
    label.setText ("short", false);
    auto display = make (R"(w="120" h="20" param="Label")");
    EXPECT_EQ (display->getTooltip(), juce::String());

    label.setText ("A preset name much longer than the bar can hold at all", true);
    deliver (label);
    EXPECT_EQ (display->getTooltip(), label.getText());
}

//==============================================================================
class PresetNameDisplayMouseTest : public PresetNameDisplayTest
{
protected:
    // Skipping in SetUp also keeps the test body from running, so the tests below can rely on a
    // display being there.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }
};

TEST_F (PresetNameDisplayMouseTest, PressesBecomeActionsOrTheMenu)
{
    struct Case
    {
        int extraActions;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
        juce::Array<juce::String> expected;
        bool menuShown;
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    // A right press and a shift-left press are treated alike: both open the menu if it has items
    // and otherwise do nothing. A plain left press reports action 4 even when menu actions are
    // enabled.
    const Case cases[] = {
        { 0, {}, left, { "b:4", "a:4" }, false },
        { 0, {}, right, {}, false },              // no menu action: nothing at all
        { 0, shift, left, {}, false },
        { 16 | 32, {}, right, {}, true },
        { 16 | 32, shift, left, {}, true },
        { 16 | 32, {}, left, { "b:4", "a:4" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extraActions) + " " + juce::String (c.keys.getRawFlags()) + " " + juce::String (c.button.getRawFlags()));
        juce::Array<juce::String> log;
        ActionLog first (log, "a"), second (log, "b");

        auto display = make (R"(w="200" h="24")");
        display->enableActions (c.extraActions);
        display->addListener (&first);
        display->addListener (&second);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        // The menu window exists from the press on (it may lose focus on a bare display, so it
        // is looked for at once).
        window.move ({ 40.0f, 12.0f }, c.keys);
        window.press ({ 40.0f, 12.0f }, c.keys, c.button);
        // This both closes the menu and tells whether one was open, so it has to come straight
        // after the press and before the release.
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), c.menuShown);
        window.release ({ 40.0f, 12.0f }, c.keys);
        window.pause();
        PeerWindow::settle();

        // Compared only after release, pause and settle, so that an action reported late would
        // still be caught.
        EXPECT_EQ (log, c.expected);   // a dismissed menu notifies nothing
    }
}

TEST_F (PresetNameDisplayMouseTest, ArrowsShowOnHoverAndClickOnlyTheirOwnAction)
{
    struct Case
    {
        bool previous;
        juce::String expected;
    };
    const Case cases[] = { { true, "a:1" }, { false, "a:2" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        juce::Array<juce::String> log;
        ActionLog listener (log, "a");

        auto display = make (R"(w="300" h="30" showPrevNext="1")");
        display->addListener (&listener);

        PeerWindow window (*display, PeerWindow::Pointer::follow);
        ASSERT_TRUE (window.isReady());

        window.move ({ 40.0f, 15.0f });
        PeerWindow::settle();
        // The arrows are hidden until the pointer is over the bar, so the click below needs this
        // move first.
        ASSERT_TRUE (display->getPreviousButton()->isVisible());

        auto* arrow = c.previous ? static_cast<juce::Component*> (display->getPreviousButton()) : display->getNextButton();
        // The arrow's bounds are in the bar's coordinates, as the window expects here: the
        // previous arrow is clicked at (260, 14).
        window.click (arrow->getBounds().getCentre().toFloat());
        PeerWindow::settle();

        // Exactly one entry: a click on an arrow must not count as a press on the text as well,
        // which would add "a:4".
        EXPECT_EQ (log, juce::Array<juce::String> { c.expected });
        // Being over an arrow still counts as being over the bar, so the arrows must not vanish
        // under the pointer.
        EXPECT_TRUE (display->getNextButton()->isVisible());

        // Leaving the bar hides the arrows again.
        window.move ({ 390.0f, 390.0f } );
        PeerWindow::settle();
        EXPECT_FALSE (display->getNextButton()->isVisible());
    }
}
} // namespace
