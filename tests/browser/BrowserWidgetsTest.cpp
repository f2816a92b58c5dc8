/*
 * Checks the small parts of the browser panel: icons, headers, labels, the search field, the list
 * of sources and the pattern rows. Most tests need no window: they size a component or call its
 * handlers directly, then compare bounds, states or the callbacks collected in a list, often from
 * a table that holds inputs beside expected results. One test opens a real window and judges
 * painted pixels under a moving pointer. Where JUCE delivers something through the message loop,
 * the test pumps messages before it looks at the outcome. Sources are declared before the manager
 * that points to them, so they outlive it.
 */
#include <gtest/gtest.h>

#include "BrowserPanesTestSupport.h"
#include "browser/BrowserIcons.h"
#include "browser/BrowserWidgets.h"
#include "browser/PatternAllocationComp.h"
#include "browser/SourcesManager.h"
#include "support/TestHelpers.h"
#include "widgets/ControlTestSupport.h"
#include "widgets/DefaultLookAndFeel.h"

#include <cmath>

using browser_panes_test::WritableSource;

TEST (BrowserIconsDrawn, EveryIconParsesWithItsViewBox)
{
    using Id = BrowserIcons::Id;
    const std::pair<Id, juce::Rectangle<float>> rows[] = {
        { Id::factorySource, { 512, 512 } }, { Id::userSource, { 448, 512 } },  { Id::pinnedToggle, { 384, 512 } },
        { Id::favouriteToggle, { 512, 512 } }, { Id::resizerGrip, { 128, 512 } }, { Id::trashCan, { 448, 512 } },
        { Id::checkMark, { 512, 512 } },     { Id::cross, { 320, 512 } },       { Id::pen, { 512, 512 } },
        { Id::caretDown, { 320, 512 } },     { Id::caretRight, { 256, 512 } },  { Id::switchOn, { 576, 512 } },
        { Id::switchOff, { 576, 512 } },
    };

    for (const auto& [id, box] : rows)
    {
        const juce::String text (BrowserIcons::getSvgText (id));
        // Ties the SVG text to the size in the table: a box of 448 by 512 must appear as
        // viewBox="0 0 448 512".
        EXPECT_TRUE (text.contains ("viewBox=\"0 0 " + juce::String ((int) box.getWidth()) + " " + juce::String ((int) box.getHeight()) + "\""))
            << text;
        auto drawable = BrowserIcons::create (id);
        ASSERT_NE (drawable, nullptr);
        // Drawn in black, so owners can recolour it.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << text;
        // replaceColour returns true only if it found the given colour somewhere in the drawing,
        // so an icon with no black part fails here.
        EXPECT_TRUE (drawable->replaceColour (juce::Colours::black, juce::Colours::red)) << text;
    }
}

TEST (BrowserWidgetsGeometry, HeaderSearchFieldAndIconButton)
{
    struct HeaderRow { int height, indent, arrowX, gridLeft; };
    // The arrow's box is a square of the header's height, moved left by its indent so that the
    // drawn arrow starts at the edge. The title begins where that box ends: for a height of 40, -9
    // + 40 = 31.
    for (const auto& r : { HeaderRow { 40, 9, -9, 31 }, HeaderRow { 20, 4, -4, 16 }, HeaderRow { 22, 5, -5, 17 } })
    {
        PaneBlockHeader header ("Sources");
        header.setBounds (0, 0, 200, r.height);
        EXPECT_EQ (header.arrow.getEdgeIndent(), r.indent);
        EXPECT_EQ (header.arrow.getBounds(), juce::Rectangle<int> (r.arrowX, 0, r.height, r.height));
        EXPECT_EQ (header.title.getX(), r.gridLeft);
        // Rounded up, because a label cut to the whole pixel below could lose part of its last
        // letter.
        const auto textWidth = (int) std::ceil (header.getLookAndFeel().getLabelFont (header.title).getStringWidthFloat ("Sources"));
        EXPECT_EQ (header.title.getWidth(), textWidth);
        EXPECT_EQ (header.title.getHeight(), r.height);
    }

    struct SearchRow { int width, height; juce::Rectangle<int> button; int left, right; };
    // The clear button is a square with 4 pixels above, below and to its right: in a field of 200
    // by 24 its side is 24 - 8 = 16 and its x is 200 - 16 - 4 = 180. The right border of 16 + 4 =
    // 20 keeps typed text from running under it.
    for (const auto& r : { SearchRow { 200, 24, { 180, 4, 16, 16 }, 4, 20 }, SearchRow { 300, 25, { 279, 4, 17, 17 }, 4, 21 } })
    {
        SearchInput field ("Find preset...");
        field.setSize (r.width, r.height);
        EXPECT_EQ (field.clearButton.getBounds(), r.button);
        EXPECT_EQ (field.getBorder().getLeft(), r.left);
        EXPECT_EQ (field.getBorder().getRight(), r.right);
    }

    // The expected indents are a fifth of the height, rounded down: 22 / 5 = 4.4 gives 4.
    for (const auto& [height, indent] : { std::pair { 30, 6 }, std::pair { 25, 5 }, std::pair { 22, 4 } })
    {
        IconButton button (BrowserIcons::create (BrowserIcons::Id::pen));
        button.setSize (height, height);
        EXPECT_EQ (button.getEdgeIndent(), indent) << height;
    }

    ActivityHeader filter ("Filter");
    filter.setBounds (0, 0, 200, 22);
    // The switch is a square at the right end of the header, so its x is 200 - 22 = 178.
    EXPECT_EQ (filter.activitySwitch.getBounds(), juce::Rectangle<int> (178, 0, 22, 22));
    EXPECT_EQ (filter.activitySwitch.getEdgeIndent(), 3);
}

TEST (BrowserWidgetsBehaviour, LinksHeadersAndSearchField)
{
    // A label is a link only while clickable and enabled.
    struct LabelRow { bool clickable, enabled; bool fires; };
    for (const auto& r : { LabelRow { true, true, true }, LabelRow { false, true, false }, LabelRow { true, false, false } })
    {
        ClickableLabel label ("Filter");
        int clicks = 0;
        label.onClick = [&clicks] (ClickableLabel&) { ++clicks; };
        label.clickable = r.clickable;
        label.setEnabled (r.enabled);
        // Read before the pointer enters, as the reference for whether hovering changes the
        // colour.
        const auto normal = label.findColour (juce::Label::textColourId);
        // A hand-made event lets the handlers be called directly, without a window or a real
        // pointer.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &label, &label, juce::Time(), {}, juce::Time(), 1, false);
        label.mouseEnter (e);
        EXPECT_EQ (label.findColour (juce::Label::textColourId) != normal, r.fires);
        label.mouseDown (e);
        EXPECT_EQ (clicks, r.fires ? 1 : 0);
    }

    // The activity switch makes the title a link while on and reports each change.
    ActivityHeader header ("Filter");
    int changes = 0;
    header.onActivityChanged = [&changes] (ActivityHeader&) { ++changes; };
    EXPECT_TRUE (header.title.clickable);
    // The synchronous notification runs the callback inside this call, so the next lines can check
    // its effects without pumping messages.
    header.activitySwitch.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (header.title.clickable);
    EXPECT_EQ (changes, 1);

    // Typing shows the clear button; clearing hides it and reports text change, then confirmation.
    SearchInput field ("Find preset...");
    field.setSize (200, 24);
    juce::StringArray events;
    field.onSearchTextChanged = [&] { events.add ("changed"); };
    field.onSearchConfirmed = [&] { events.add ("confirmed"); };
    field.setText ("kick", true);
    // The text change reaches the field's callbacks through the message loop, so the button's
    // visibility is settled only after pumping.
    testing_support::pumpMessages (30);
    EXPECT_TRUE (field.clearButton.isVisible());
    // Drops what typing reported, so the list compared below holds only what the clear button
    // causes.
    events.clear();
    // triggerClick posts the click instead of running it at once, hence the pump that follows.
    field.clearButton.triggerClick();
    testing_support::pumpMessages (50);
    EXPECT_EQ (events, juce::StringArray ({ "changed", "confirmed" }));
    EXPECT_TRUE (field.getText().isEmpty());
    EXPECT_FALSE (field.clearButton.isVisible());

    events.clear();
    field.setText ("snare", true);
    testing_support::pumpMessages (30);
    events.clear();
    // Return confirms the search without reporting another text change.
    field.onReturnKey();
    EXPECT_EQ (events, juce::StringArray ({ "confirmed" }));
}

TEST (SourceRows, RowsAreSizedToTheirTextAndStacked)
{
    WritableSource factory ("Factory", true, {}), user ("User", false, {});
    SourcesManager manager (nullptr);
    DefaultLookAndFeel laf;
    manager.setLookAndFeel (&laf);
    manager.width = 180;
    ASSERT_TRUE (manager.addSource (&factory));
    ASSERT_TRUE (manager.addSource (&user));
    // Adding the same source twice is refused, and the row count below confirms that no second row
    // appears.
    EXPECT_FALSE (manager.addSource (&user));
    manager.rebuildRows();

    EXPECT_EQ (manager.target, &user);
    ASSERT_EQ (manager.rows.size(), 2);
    // Two rows of 20 pixels each; the width is the one set on the manager, not that of the longest
    // row.
    EXPECT_EQ (manager.getHeight(), 40);
    EXPECT_EQ (manager.getWidth(), 180);

    for (int i = 0; i < 2; ++i)
    {
        auto* row = manager.rows[i];
        const auto font = laf.getTextButtonFont (*row, 20);
        const int textWidth = (int) std::ceil (font.getStringWidthFloat (row->getButtonText()));
        // Each row starts 5 pixels in and is 40 pixels wider than its text, so it ends with its
        // text and does not fill the manager's width of 180.
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (5, i * 20, textWidth + 40, 20)) << row->getButtonText();
    }

    // laf is declared after manager and is therefore destroyed first, so the manager must let go
    // of it before the scope ends.
    manager.setLookAndFeel (nullptr);
}

namespace
{
// The mean colour of the (nearly) opaque pixels (the ink: a row draws no background) of a part of a
// row as it paints itself, and how many there are.
struct Ink
{
    juce::Colour colour;
    int pixels = 0;
};

// The area is in the row's own coordinates and must lie inside the row: the snapshot is taken at
// scale 1, so one pixel of the image is one unit of the component.
Ink inkOf (juce::Component& row, juce::Rectangle<int> area)
{
    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
    double r = 0, g = 0, b = 0;
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Skips the background and the faint edges of smoothed shapes, whose colours would
            // blur the mean.
            if (c.getAlpha() < 150)
                continue;
            r += c.getRed(), g += c.getGreen(), b += c.getBlue(), ++n;
        }

    // Avoids dividing by zero. The caller can tell an empty area by its pixel count of 0, since
    // the default colour alone would say nothing.
    if (n == 0)
        return {};
    return { juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n)), n };
}

int distance (juce::Colour a, juce::Colour b)
{
    // Sums the differences of the three channels, so the result runs from 0 for equal colours to
    // 765 between black and white. Alpha plays no part.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (SourceRows, OnAndOffShowHoveredOrNotAndFollowTheClick)
{
    // The test needs a native window that receives pointer events, which cannot exist without a
    // display.
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "needs a display";

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark theme" : "light theme");
        // The shared pointer gives the same theme object the widgets use, so the colours chosen
        // here apply to the rows built below.
        juce::SharedResourcePointer<GlobalGuiTheme> theme;
        if (dark)
            theme->setDarkColours();
        else
            theme->setLightColours();

        WritableSource factory ("Factory", true, { { "f" } }), user ("User", false, { { "u" } });
        // Switched off before the rows are built, so that one row starts on and the other off.
        user.enabled.store (false);
        SourcesManager manager (nullptr);
        DefaultLookAndFeel laf;
        manager.setLookAndFeel (&laf);
        manager.width = 180;
        manager.addSource (&factory);
        manager.addSource (&user);
        manager.rebuildRows();
        controls_test::PeerWindow window (manager, controls_test::PeerWindow::Pointer::follow, { 40, 40, 180, 40 });
        ASSERT_TRUE (window.isReady());

        auto* on = manager.rows[0];
        auto* off = manager.rows[1];
        const auto icon = juce::Rectangle<int> (0, 0, 20, 20);
        // The text part starts at x 24, clear of the 20 pixel icon square, and runs to the row's
        // right end.
        auto text = [] (juce::Component& row) { return juce::Rectangle<int> (24, 0, row.getWidth() - 24, 20); };
        const auto accent = theme->colours[4];

        // Apart, the row that is on is lit in the accent colour, the other is not.
        for (auto part : { 0, 1 })
        {
            const auto a = inkOf (*on, part == 0 ? icon : text (*on));
            const auto b = inkOf (*off, part == 0 ? icon : text (*off));
            // A handful of stray pixels would make the mean colour meaningless, so both parts must
            // hold enough ink before their colours are compared.
            ASSERT_GT (a.pixels, 10);
            ASSERT_GT (b.pixels, 10);
            EXPECT_LT (distance (a.colour, accent), 60) << (part == 0 ? "icon" : "text") << " of the source that is on";
            EXPECT_GT (distance (a.colour, b.colour), 120) << (part == 0 ? "icon" : "text") << ": on and off differ";
        }

        // Hovered, each keeps its state in sight.
        for (auto* row : { on, off })
        {
            // The point lies halfway down the 20 pixel row and right of the icon. getLocalPoint
            // turns it into the manager's coordinates, which the window helper is given.
            window.move (manager.getLocalPoint (row, juce::Point<float> (30.0f, 10.0f)));
            testing_support::pumpMessages (20);
            const auto hovered = inkOf (*row, text (*row));
            const auto other = inkOf (*(row == on ? off : on), text (*(row == on ? off : on)));
            EXPECT_GT (distance (hovered.colour, other.colour), 90) << row->getButtonText() << " hovered";
            // The limits are wider than for rows at rest (150 instead of 60, and 90 instead of
            // 120), leaving room for a hover tint. Comparing with row == on checks both
            // directions: the row that is on stays near the accent, the other stays away from it.
            EXPECT_EQ (distance (hovered.colour, accent) < 150, row == on) << row->getButtonText() << " hovered";
        }

        // A click on the row that is off switches it on, and it looks it.
        window.click (manager.getLocalPoint (off, juce::Point<float> (30.0f, 10.0f)));
        testing_support::pumpMessages (20);
        EXPECT_TRUE (user.enabled.load());
        // Takes the pointer off the short row, to the right of its text, so the icon is measured
        // in its resting look and not hovered.
        window.move ({ 170.0f, 35.0f });
        testing_support::pumpMessages (20);
        EXPECT_LT (distance (inkOf (*off, icon).colour, accent), 60) << "lit after the click";

        manager.setLookAndFeel (nullptr);
    }

    // The theme is shared, so the dark colours of the last round would otherwise stay in force for
    // later tests while something still holds it.
    juce::SharedResourcePointer<GlobalGuiTheme>()->setLightColours();
}

TEST (SourceRows, ClicksSwitchSourcesAndTheMenuOffersWhatTheSourceAllows)
{
    WritableSource factory ("Factory", true, { { "f" } }), user ("User", false, { { "u" } }), bank ("Old v1.6", true, {}, true);
    SourcesManager manager (nullptr);
    bool developer = false;
    // The lambda reads the flag by reference, so the table loop below can switch the mode without
    // setting the callback again.
    manager.isDeveloperMode = [&developer] { return developer; };
    juce::StringArray events;
    manager.onSourceActivated = [&] { events.add ("on"); };
    manager.onSourceDeactivated = [&] { events.add ("off"); };

    for (auto* s : { static_cast<ContentSource*> (&factory), static_cast<ContentSource*> (&user), static_cast<ContentSource*> (&bank) })
        manager.addSource (s);

    manager.rebuildRows();

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // Calling the release handler directly stands for a click. The first one switches the source
    // off and the second on again, which gives the event order "off", "on".
    manager.rows[1]->handleRelease (left);
    EXPECT_FALSE (user.enabled.load());
    EXPECT_FALSE (manager.rows[1]->getToggleState());
    manager.rows[1]->handleRelease (left);
    EXPECT_TRUE (user.enabled.load());
    EXPECT_EQ (events, juce::StringArray ({ "off", "on" }));

    // A disabled block ignores clicks.
    manager.setEnabled (false);
    manager.rows[0]->handleRelease (left);
    EXPECT_TRUE (factory.enabled.load());
    manager.setEnabled (true);

    struct MenuRow { ContentSource* source; bool developerMode; juce::String items; };
    // Reload is offered for each source, Rewrite only for the writable one in developer mode, and
    // Remove only for the removable one, whatever the mode.
    const MenuRow rows[] = {
        { &factory, false, "Reload" },         { &factory, true, "Reload" },
        { &user, false, "Reload" },            { &user, true, "Reload|Rewrite" },
        { &bank, false, "Reload|Remove" },     { &bank, true, "Reload|Remove" },
    };

    for (const auto& r : rows)
    {
        developer = r.developerMode;
        juce::StringArray texts;
        const auto menu = manager.createSourceMenu (r.source);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text);
        EXPECT_EQ (texts.joinIntoString ("|"), r.items) << r.source->name << " " << r.developerMode;
    }

    // The answers go to the owner for the source whose menu was opened.
    ContentSource* removed = nullptr;
    manager.onRemoveRequested = [&removed] (ContentSource* s) { removed = s; };
    manager.menuSource = &bank;
    // The menu for the bank lists Reload and then Remove, and result 2 is the removal. It must
    // reach the owner with the source held in menuSource.
    manager.sourceMenuResult (2);
    EXPECT_EQ (removed, &bank);
    manager.menuSource = &bank;
    removed = nullptr;
    // A JUCE popup menu reports 0 when it is dismissed without a choice. menuSource is set again
    // first, so a missing callback is due to the result and not to a missing source.
    manager.sourceMenuResult (0);
    EXPECT_EQ (removed, nullptr);
}

TEST (SourceRows, StateKeepsActiveSourcesAndPins)
{
    struct Row { juce::var active; bool factoryOn, userOn; };
    // Names are separated by semicolons and their order does not matter. A name that belongs to no
    // source, such as "Nobody", switches nothing on.
    const Row rows[] = {
        { juce::var(), true, true },                 // written before the property existed
        { "Factory", true, false },
        { "", false, false },
        { "User;Factory", true, true },
        { "Nobody", false, false },
    };

    for (const auto& r : rows)
    {
        WritableSource factory ("Factory", true, { { "f" } }), user ("User", false, { { "u1" }, { "u2" } });
        SourcesManager manager (nullptr);
        manager.addSource (&factory);
        manager.addSource (&user);
        manager.rebuildRows();
        // Both start switched off, so a source found on afterwards can only have been switched on
        // by readSources.
        factory.enabled.store (false);
        user.enabled.store (false);

        juce::ValueTree tree ("SourcesManager");
        // A void value leaves the property out altogether, which differs from a property that
        // names no known source: without it both sources come on.
        if (! r.active.isVoid())
            tree.setProperty ("activeSources", r.active, nullptr);

        manager.readSources (tree);
        EXPECT_EQ (factory.enabled.load(), r.factoryOn) << r.active.toString();
        EXPECT_EQ (user.enabled.load(), r.userOn) << r.active.toString();
        EXPECT_EQ (manager.rows[1]->getToggleState(), r.userOn);
    }

    // Round trip of the pins.
    WritableSource user ("User", false, { { "u1" }, { "u2" } });
    SourcesManager manager (nullptr);
    manager.addSource (&user);
    user.pinned.set ("u2", true);
    const auto state = manager.writeSources();
    EXPECT_EQ (state.getProperty ("activeSources").toString(), "User");
    // Unpinned after the state was written, so the pin found below must come from that state. The
    // item's own flag is checked only after updatePinnedFlags has brought it in line with the
    // pinned map.
    user.pinned.set ("u2", false);
    manager.readSources (state);
    user.updatePinnedFlags();
    EXPECT_TRUE (user.findItem ("u2")->pinned);
    EXPECT_FALSE (user.findItem ("u1")->pinned);
}

TEST (SourceRows, ChangeReportsArriveOnceOnTheMessageThread)
{
    WritableSource user ("User", false, { { "a" } });
    SourcesManager manager (nullptr);
    int reports = 0;
    manager.onSourcesChanged = [&reports] { ++reports; };
    manager.addSource (&user);
    user.refresh (true);
    user.refresh (true);
    // Nothing may be reported from inside refresh. The reports wait for the message loop, and both
    // refreshes are merged into a single call there.
    EXPECT_EQ (reports, 0);
    testing_support::pumpMessages (50);
    EXPECT_EQ (reports, 1);
}

TEST (PatternAllocation, RowsPerAllocatedSlot)
{
    using Pairs = juce::Array<std::pair<juce::String, juce::String>>;
    auto pairsOf = [] (juce::StringArray texts)
    {
        Pairs pairs;
        // Takes the texts two at a time as slot and name; the bound i + 1 leaves out a last text
        // that has no partner.
        for (int i = 0; i + 1 < texts.size(); i += 2)
            pairs.add ({ texts[i], texts[i + 1] });
        return pairs;
    };
    struct Row { Pairs pairs; int height; };
    // Each row takes 23 pixels, 20 for itself and 3 for the gap, and the last gap counts too: two
    // rows give 46 and three give 69.
    const Row rows[] = {
        { {}, 0 },
        { pairsOf ({ "A01", "Intro", "C12", "Fill" }), 46 },
        { pairsOf ({ "A01", "a", "B02", "b", "D12", "d" }), 69 },
    };

    for (const auto& r : rows)
    {
        PatternAllocationComp panel (r.pairs);
        EXPECT_EQ (panel.getName(), "Patterns");
        EXPECT_EQ (panel.getHeight(), r.height);
        // The panel sets its own height from the pairs, so only the width is chosen here, which
        // lays out the rows.
        panel.setSize (180, panel.getHeight());

        for (int i = 0; i < panel.items.size(); ++i)
        {
            auto* item = panel.items[i];
            EXPECT_EQ (item->getBounds(), juce::Rectangle<int> (0, i * 23, 180, 20));
            EXPECT_EQ (item->slotLabel.getText(), r.pairs[i].first);
            EXPECT_EQ (item->nameLabel.getText(), r.pairs[i].second);
            EXPECT_EQ (item->slotLabel.getBounds(), juce::Rectangle<int> (0, 2, 40, 17));
            // The name starts one pixel after the 40 pixel slot label and takes the rest of the
            // row: 180 - 41 = 139.
            EXPECT_EQ (item->nameLabel.getBounds(), juce::Rectangle<int> (41, 2, 139, 17));
        }
    }
}
