#include <gtest/gtest.h>

#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "BrowserTestSupport.h"
#include "widgets/ControlTestSupport.h"

using browser_test::MemorySource;
using controls_test::PeerWindow;

namespace
{
// The list in a real window: rows of 20 pixels, 4 per column, the viewport 4 pixels in.
struct ResultsWindowFixture : ::testing::Test
{
    MemorySource user { "User", false, { { "a" }, { "b" }, { "c" }, { "d" }, { "e" }, { "f" } } };
    BrowserSelection record;
    ResultsList list { nullptr, nullptr, record };
    int doubleClicks = 0, dragAsks = 0;

    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        list.setSize (408, 4 + 4 * ResultsList::rowHeight + list.viewport.getScrollBarThickness());
        list.setResults (ResultsRefresh::collectItems ({ &user }));
        list.onDoubleClick = [this] { ++doubleClicks; };
        list.isDragAllowed = [this] { ++dragAsks; return false; };
    }

    // The middle of the name area of the k-th row, in the list's coordinates.
    static juce::Point<float> rowPoint (int k)
    {
        return { 4.0f + (float) ((k / 4) * 200 + 60), 4.0f + (float) ((k % 4) * 20 + 10) };
    }

    juce::String selectedNames() const
    {
        juce::StringArray names;
        for (const auto& i : list.selected)
            names.add (i->name);
        return names.joinIntoString (",");
    }
};
} // namespace

TEST_F (ResultsWindowFixture, MouseSelectsOpensAndDrags)
{
    PeerWindow window (list);
    ASSERT_TRUE (window.isReady());
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    window.click (rowPoint (1));
    EXPECT_EQ (selectedNames(), juce::String ("b"));
    window.click (rowPoint (5), ctrl);     // second column
    EXPECT_EQ (selectedNames(), juce::String ("b,f"));
    window.click (rowPoint (3), shift);
    EXPECT_EQ (selectedNames(), juce::String ("d,e,f"));   // from the anchor f back to d, in row order
    window.click (rowPoint (4));           // one of several: only that one after the release
    EXPECT_EQ (selectedNames(), juce::String ("e"));
    EXPECT_EQ (record.current.name, juce::String ("e"));

    window.doubleClick (rowPoint (2));
    EXPECT_EQ (doubleClicks, 1);

    // A short, small move is no drag; more than 20 pixels is.
    window.touch (rowPoint (2), { rowPoint (2) + juce::Point<float> (10.0f, 0.0f) });
    EXPECT_EQ (dragAsks, 0);
    window.touch (rowPoint (2), { rowPoint (2) + juce::Point<float> (30.0f, 0.0f) });
    EXPECT_GE (dragAsks, 1);
}

TEST_F (ResultsWindowFixture, RightClickOnASelectedRowOpensTheMenu)
{
    PeerWindow window (list);
    ASSERT_TRUE (window.isReady());

    window.click (rowPoint (0));
    window.touch (rowPoint (0), {}, {}, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (controls_test::waitForMenu());
    EXPECT_EQ (list.contextRow, list.findRow (list.results[0].get()));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (controls_test::waitForMenu (false));
    EXPECT_EQ (selectedNames(), juce::String ("a"));
}
