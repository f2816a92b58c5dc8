// What a window of the process covered is painted again by the windows below it once it has
// gone, in real windows on the display.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "support/TestHelpers.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/UncoveredAreaRepaint.h"

using testing_support::waitUntil;

namespace
{
// Notes every area the window is asked to paint again through its component. The window
// system's own requests go straight to the window, not through here; a window on the desktop
// paints itself whole whatever this holds.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { invalidated.add ({ -100000, -100000, 200000, 200000 }); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { invalidated.add (area); return true; }
    void releaseResources() override {}

    juce::RectangleList<int> invalidated;
};

struct Filled : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

struct UncoveredAreaRepaintFixture : ::testing::Test
{
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        below.setBounds (100, 100, 400, 300);
        aside.setBounds (700, 100, 100, 100);
        ASSERT_TRUE (controls_test::showOnDesktop (below));
        ASSERT_TRUE (controls_test::showOnDesktop (aside));
        recorder = new RepaintRecorder();
        below.setCachedComponentImage (recorder);
        asideRecorder = new RepaintRecorder();
        aside.setCachedComponentImage (asideRecorder);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        below.setCachedComponentImage (nullptr);
        aside.setCachedComponentImage (nullptr);
    }

    // The area of `below` that the screen area covers, in its own coordinates.
    juce::Rectangle<int> inBelow (juce::Rectangle<int> screenArea) { return below.getLocalArea (nullptr, screenArea); }

    Filled below, aside;
    RepaintRecorder* recorder = nullptr;
    RepaintRecorder* asideRecorder = nullptr;
};
} // namespace

// A window that is hidden, deleted, taken off the desktop, moved or shrunk: the window below
// paints again the whole area it covered, edges included; a window elsewhere is left alone.
TEST_F (UncoveredAreaRepaintFixture, WindowsBelowPaintAgainWhatAGoneWindowCovered)
{
    juce::SharedResourcePointer<UncoveredAreaRepaint> uncovered;

    struct Case
    {
        const char* name;
        std::function<void (std::unique_ptr<Filled>&)> act;
    };

    const Case cases[] = {
        { "hidden", [] (auto& w) { w->setVisible (false); } },
        { "deleted", [] (auto& w) { w.reset(); } },
        { "taken off the desktop", [] (auto& w) { w->removeFromDesktop(); } },
        { "moved away", [] (auto& w) { w->setTopLeftPosition (1200, 700); } },
        { "shrunk", [] (auto& w) { w->setSize (1, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Over the right edge of the window below, one pixel of it inside.
        auto over = std::make_unique<Filled>();
        over->setBounds (below.getScreenBounds().getRight() - 1, 150, 120, 200);
        ASSERT_TRUE (controls_test::showOnDesktop (*over, juce::ComponentPeer::windowIsTemporary));
        const auto covered = over->getScreenBounds();
        ASSERT_TRUE (waitUntil ([&] { return uncovered->isFollowing (*over); }));

        recorder->invalidated.clear();
        asideRecorder->invalidated.clear();
        c.act (over);

        const auto expected = inBelow (covered).getIntersection (below.getLocalBounds());
        ASSERT_EQ (expected.getWidth(), 1);
        EXPECT_TRUE (waitUntil ([&] { return recorder->invalidated.containsRectangle (expected); }))
            << expected.toString() << " / " << recorder->invalidated.getBounds().toString();
        EXPECT_TRUE (asideRecorder->invalidated.isEmpty());
    }
}

// A menu drawn by the toolkit's look and feel is followed from the moment it is made, so
// even one that is closed at once leaves nothing behind.
TEST_F (UncoveredAreaRepaintFixture, AMenuIsFollowedFromItsStart)
{
    juce::SharedResourcePointer<UncoveredAreaRepaint> uncovered;
    DefaultLookAndFeel lookAndFeel;
    below.setLookAndFeel (&lookAndFeel);

    // The menu goes before the look and feel it was drawn with, whatever the test's outcome.
    struct Release
    {
        juce::Component& window;
        ~Release() { juce::PopupMenu::dismissAllActiveMenus(); controls_test::waitForMenu (false); window.setLookAndFeel (nullptr); }
    } release { below };

    // The window below is the active one, as the window a user works in is: a menu closes
    // itself when no window of the program has the focus (another program came to the front).
    below.setWantsKeyboardFocus (true);
    below.getPeer()->grabFocus();
    ASSERT_TRUE (waitUntil ([&] { return below.getPeer()->isFocused(); }));

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (int i = 1; i <= 6; ++i)
        menu.addItem (i, "Item " + juce::String (i));

    // Opens below the target, which lies at the bottom of the window: the menu reaches past
    // the window's lower edge.
    const auto target = juce::Rectangle<int> (below.getScreenX() + 50, below.getScreenBounds().getBottom() - 30, 40, 20);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target));

    // Followed before any look at the desktop could have found it.
    auto* made = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (made, nullptr);
    EXPECT_TRUE (uncovered->isFollowing (*made));

    ASSERT_TRUE (controls_test::waitForMenu());
    auto* menuWindow = controls_test::openMenu();
    ASSERT_EQ (menuWindow, made);
    const auto covered = inBelow (menuWindow->getScreenBounds()).getIntersection (below.getLocalBounds());
    ASSERT_FALSE (covered.isEmpty());

    recorder->invalidated.clear();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (controls_test::waitForMenu (false));
    EXPECT_TRUE (waitUntil ([&] { return recorder->invalidated.containsRectangle (covered); }))
        << covered.toString() << " / " << recorder->invalidated.getBounds().toString();
}
