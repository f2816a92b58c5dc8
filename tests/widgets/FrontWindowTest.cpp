/*
 * Checks how windows are stacked inside an owner component: where they land, which of them close
 * when another opens, and who hears of a close. Owner is both the parent component and the stack,
 * so a window shown through it becomes its child, while CloseLog turns the callbacks into strings
 * whose order the tests compare. The tests up to the fixture drive the stack with direct calls.
 * The one in the fixture puts the owner in a desktop window and clicks in it, and has to let
 * pending messages run with settle() before an outside press can close a pop-up.
 */
#include <gtest/gtest.h>

#include "widgets/FrontWindow.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
struct Owner : juce::Component, FrontWindow
{
    // The 1200 by 800 size is what the expected positions in the placement table are worked out
    // from.
    Owner() : FrontWindow (static_cast<juce::Component&> (*this)) { setBounds (0, 0, 1200, 800); }
    // Empties the stack while both bases are still alive; by the time their own destructors run,
    // Owner's part is gone.
    ~Owner() override { hideAll(); }
};

// Records every close it is told of, as "window:clicked".
struct CloseLog : juce::Component, FrontWindow::Callback
{
    void frontWindowClosed (juce::Component* window, juce::Component* clicked) override
    {
        // A close without a press passes no clicked component, so it reads like "first:none".
        closes.add ((window != nullptr ? window->getName() : juce::String ("null")) + ":"
                    + (clicked != nullptr ? clicked->getName() : juce::String ("none")));
    }

    juce::StringArray closes;
};

struct Window : juce::Component
{
    // The name is what CloseLog writes down. JUCE components start out invisible, so a window
    // found visible later was made so by the stack.
    Window (const juce::String& name, int w, int h) : juce::Component (name) { setSize (w, h); }
};

// The window's point named by the first justification is laid on the reference's point named by
// the second, then the offset is added and the result is kept inside the owner.
TEST (FrontWindow, PlacesWindowsAgainstTheirReferenceInsideTheOwner)
{
    using J = juce::Justification;
    struct Case
    {
        const char* what;
        juce::Rectangle<int> reference;   // null area: the owner
        int windowWidth, windowHeight;
        float scale;
        int windowJustification, referenceJustification;
        juce::Point<int> offset;
        juce::Point<int> expected;         // the window's own top left
    };
    // Two rows traced: "left of the reference" puts the window's right edge at x 300, so 300 - 80
    // - 2 = 218. "Pushed back from the right edge" would start at 1190, but the last x that fits
    // is 1200 - 80 = 1120.
    const Case cases[] = {
        { "centred in the owner", {}, 300, 100, 1.0f, J::centred, J::centred, {}, { 450, 350 } },
        { "scaled by 2", {}, 300, 100, 2.0f, J::centred, J::centred, {}, { 150, 150 } },
        { "larger than the owner", {}, 1500, 900, 1.0f, J::centred, J::centred, {}, { 0, 0 } },
        { "below the reference", { 100, 100, 50, 20 }, 80, 40, 1.0f, J::topLeft, J::bottomLeft, {}, { 100, 120 } },
        { "left of the reference", { 300, 100, 50, 20 }, 80, 40, 1.0f, J::topRight, J::topLeft, { -2, 0 }, { 218, 100 } },
        { "centred over the reference", { 100, 100, 50, 20 }, 80, 40, 1.0f, J::centred, J::centred, {}, { 85, 90 } },
        { "pushed back from the right edge", { 1180, 10, 10, 10 }, 80, 40, 1.0f, J::topLeft, J::topRight, {}, { 1120, 10 } },
        { "pushed back from the bottom", { 10, 790, 10, 10 }, 80, 40, 1.0f, J::topLeft, J::bottomLeft, {}, { 10, 760 } },
        { "negative offset clamps at zero", { 10, 10, 10, 10 }, 80, 40, 1.0f, J::topLeft, J::topLeft, { -50, -50 }, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Owner owner;
        juce::Component reference;
        const bool hasReference = ! c.reference.isEmpty();
        if (hasReference)
        {
            reference.setBounds (c.reference);
            owner.addAndMakeVisible (reference);
        }

        Window window ("w", c.windowWidth, c.windowHeight);
        // The position is set before the transform applies. At scale 2 the 300 by 100 window
        // covers 600 by 200, so its corner belongs at (300, 300) in the owner, which is (150, 150)
        // in the window's own untransformed coordinates.
        if (c.scale != 1.0f)
            window.setTransform (juce::AffineTransform::scale (c.scale));

        owner.showWindow (&owner, &window, hasReference ? &reference : nullptr, J (c.windowJustification),
                          J (c.referenceJustification), c.offset, FrontWindow::persistent);
        EXPECT_EQ (window.getPosition(), c.expected);
        // Placement moves a window but does not resize it, even when it is larger than the owner.
        EXPECT_EQ (window.getWidth(), c.windowWidth);
        EXPECT_EQ (window.getParentComponent(), &owner);
        EXPECT_TRUE (window.isVisible());
        owner.hideAll();
    }
}

TEST (FrontWindow, PopupsCloseEachOtherButNotWhatLiesBelow)
{
    Owner owner;
    CloseLog log;
    Window first ("first", 10, 10), second ("second", 10, 10), dialog ("dialog", 10, 10), third ("third", 10, 10);

    owner.addWindow (&first, FrontWindow::popup, &log);
    owner.addWindow (&first, FrontWindow::popup, &log);   // the same again: nothing
    EXPECT_EQ (owner.getNumEntries(), 1);

    owner.addWindow (&second, FrontWindow::popup, &log);
    // The second pop-up pushed out the first. One entry in the log also shows that adding the
    // first twice did not register its callback twice.
    EXPECT_EQ (log.closes, juce::StringArray { "first:none" });
    EXPECT_FALSE (first.isVisible());
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_EQ (owner.getNumEntries(), 1);

    // A modal dialog over the pop-up, a pop-up over the dialog.
    owner.addWindow (&dialog, FrontWindow::modal, &log);
    EXPECT_EQ (log.closes.size(), 1);   // a modal window closes no pop-ups
    EXPECT_EQ (owner.getCover().getParentComponent(), &owner);
    EXPECT_EQ (owner.getCover().getBounds(), owner.getLocalBounds());
    // A higher child index is nearer the front in JUCE, so the cover lies behind the dialog and
    // over what is below it.
    EXPECT_LT (owner.getIndexOfChildComponent (&owner.getCover()), owner.getIndexOfChildComponent (&dialog));

    owner.addWindow (&third, FrontWindow::popup, &log);
    // The component given here is handed on to the callback as the clicked one.
    owner.hidePopups (&owner);
    EXPECT_EQ (log.closes, (juce::StringArray { "first:none", "third:" + owner.getName() }));
    // The qualifier is needed because juce::Component has an isShowing() too, and the unqualified
    // name would be ambiguous in Owner.
    EXPECT_TRUE (owner.FrontWindow::isShowing (&dialog));
    EXPECT_TRUE (owner.FrontWindow::isShowing (&second));   // below the dialog: kept

    // The result tells whether the window was in the stack; this one has already been closed by
    // hidePopups().
    EXPECT_FALSE (owner.hideWindow (&third));
    EXPECT_TRUE (owner.hideWindow (&dialog));
    EXPECT_EQ (owner.getCover().getParentComponent(), nullptr);
    EXPECT_FALSE (dialog.isVisible());

    owner.hideAll();
    EXPECT_EQ (owner.getNumEntries(), 0);
    // Each close is reported once, in the order it happened; the failed hideWindow() above added
    // nothing.
    EXPECT_EQ (log.closes, (juce::StringArray { "first:none", "third:" + owner.getName(), "dialog:none", "second:none" }));
}

TEST (FrontWindow, TwoModalWindowsShareOneCover)
{
    Owner owner;
    Window a ("a", 10, 10), b ("b", 10, 10);
    // A null callback is allowed: the window is then closed without telling anyone.
    owner.addWindow (&a, FrontWindow::modal, nullptr);
    owner.addWindow (&b, FrontWindow::modalAlert, nullptr);

    int covers = 0;
    for (auto* child : owner.getChildren())
        covers += child == &owner.getCover() ? 1 : 0;
    EXPECT_EQ (covers, 1);
    // Directly under the topmost modal, so the lower one cannot be clicked either.
    EXPECT_EQ (owner.getIndexOfChildComponent (&owner.getCover()) + 1, owner.getIndexOfChildComponent (&b));

    // It moves under the modal that is left and goes with the last one.
    owner.hideWindow (&b);
    EXPECT_EQ (owner.getCover().getParentComponent(), &owner);
    owner.hideWindow (&a);
    EXPECT_EQ (owner.getCover().getParentComponent(), nullptr);

    // The cover paints white at a quarter alpha.
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    owner.getCover().setSize (4, 4);
    owner.getCover().paint (g);
    // The image starts out transparent, so the pixel's alpha comes from the cover alone: a quarter
    // of 255 is 63.75, rounded to 64, or 0x40.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0x40);
}

TEST (FrontWindow, FollowsTheOwnerAndItsWindows)
{
    struct Case
    {
        const char* what;
        // Receives the owner and the pop-up, not the persistent window.
        std::function<void (Owner&, Window&)> act;
        bool popupKept, persistentKept;
    };
    const Case cases[] = {
        { "owner hidden", [] (Owner& o, Window&) { o.setVisible (false); }, false, true },
        { "owner moved to another parent", [] (Owner& o, Window&)
          {
              static juce::Component parent;
              // Unlike addAndMakeVisible(), this leaves the visibility flag alone, so the change
              // of parent is what closes the pop-up. The parent changes twice here, yet the close
              // may be logged just once.
              parent.addChildComponent (o);
              parent.removeChildComponent (&o);
          },
          false, true },
        { "popup made invisible", [] (Owner&, Window& w) { w.setVisible (false); }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Owner owner;
        // A component starts hidden, and hiding it again would send no visibility change for the
        // first case to react to.
        owner.setVisible (true);
        CloseLog log;
        Window persistent ("persistent", 10, 10), popup ("popup", 10, 10);
        owner.addWindow (&persistent, FrontWindow::persistent, &log);
        owner.addWindow (&popup, FrontWindow::popup, &log);

        c.act (owner, popup);
        EXPECT_EQ (owner.FrontWindow::isShowing (&popup), c.popupKept);
        EXPECT_EQ (owner.FrontWindow::isShowing (&persistent), c.persistentKept);
        // The persistent window must not report a close either, so the pop-up's is the sole entry.
        EXPECT_EQ (log.closes, juce::StringArray { "popup:none" });
    }

    // A deleted window leaves the stack and its callback hears of it.
    Owner owner;
    CloseLog log;
    auto window = std::make_unique<Window> ("gone", 10, 10);
    owner.addWindow (window.get(), FrontWindow::persistent, &log);
    window.reset();
    EXPECT_EQ (owner.getNumEntries(), 0);
    EXPECT_EQ (log.closes.size(), 1);

    // A callback component that goes before its window is not called any more.
    auto goneLog = std::make_unique<CloseLog>();
    Window kept ("kept", 10, 10);
    owner.addWindow (&kept, FrontWindow::persistent, goneLog.get());
    // The stack still has the entry for the window at this point, so hiding it next must work
    // without calling the deleted log.
    goneLog.reset();
    EXPECT_TRUE (owner.hideWindow (&kept));
    EXPECT_FALSE (kept.isVisible());
}

TEST (FrontWindow, FindsTheStackAboveAComponent)
{
    Owner owner;
    juce::Component middle, leaf, stray;
    owner.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);

    // The search climbs through the parents, here leaf, middle, owner, and the next check shows
    // that it begins with the component itself.
    EXPECT_EQ (FrontWindow::findFor (&leaf), &owner);
    EXPECT_EQ (FrontWindow::findFor (&owner), &owner);
    EXPECT_EQ (FrontWindow::findFor (&stray), nullptr);

    // Without a stack the static forms do nothing.
    Window window ("w", 10, 10);
    // The stray component has no parent and is no stack, so the search finds nothing and the
    // window stays without a parent.
    FrontWindow::showCentred (&stray, &window, FrontWindow::modal);
    EXPECT_EQ (window.getParentComponent(), nullptr);

    CloseLog from;
    middle.addAndMakeVisible (from);
    // The first component serves twice: the stack is looked for above it, and it becomes the
    // callback. No mode is passed; the entry comes out as a pop-up.
    FrontWindow::showNextTo (&from, &window, &leaf, juce::Justification::topLeft, juce::Justification::bottomLeft, {});
    // Has to be an ASSERT, since the lines below dereference the entry.
    ASSERT_NE (owner.findEntry (&window), nullptr);
    EXPECT_EQ (owner.findEntry (&window)->mode, FrontWindow::popup);
    EXPECT_EQ (owner.findEntry (&window)->callback, &from);
}

//==============================================================================
class FrontWindowMouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp() keeps the test body from running at all.
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }
};

TEST_F (FrontWindowMouseTest, APressOutsideThePopupClosesItAfterTheShowingPressWasDelivered)
{
    Owner owner;
    owner.setSize (400, 400);
    juce::Component button ("button"), inside ("inside");
    // The pop-up hangs from this button's bottom left, so it covers x 10 to 110 and y 60 to 160,
    // and a click at (20, 20) hits the button and misses the pop-up.
    button.setBounds (10, 10, 50, 50);
    owner.addAndMakeVisible (button);
    CloseLog log;
    Window popup ("popup", 100, 100);
    inside.setBounds (10, 10, 20, 20);
    popup.addAndMakeVisible (inside);
    Window dialog ("dialog", 100, 100);

    PeerWindow window (owner);
    ASSERT_TRUE (window.isReady());

    owner.showWindow (&log, &popup, &button, juce::Justification::topLeft, juce::Justification::bottomLeft, {}, FrontWindow::popup);
    EXPECT_FALSE (owner.isHiderAttached());   // not during the event that showed it
    // The hider is attached by a later message, so this must run before a click can close
    // anything.
    PeerWindow::settle();
    EXPECT_TRUE (owner.isHiderAttached());

    // Inside the pop-up, or a child of it: kept.
    window.click (owner.getLocalPoint (&inside, juce::Point<float> (5.0f, 5.0f)));
    // Maps to (90, 140) in the owner, on the pop-up itself and clear of the inner component.
    window.click (owner.getLocalPoint (&popup, juce::Point<float> (80.0f, 80.0f)));
    EXPECT_TRUE (owner.FrontWindow::isShowing (&popup));

    window.click ({ 20.0f, 20.0f });
    EXPECT_FALSE (owner.FrontWindow::isShowing (&popup));
    EXPECT_EQ (log.closes, juce::StringArray { "popup:button" });
    // With no pop-up left there is nothing for an outside press to close, so the hider is taken
    // off again.
    EXPECT_FALSE (owner.isHiderAttached());

    // Under a modal dialog a press on the cover closes nothing.
    owner.showWindow (&log, &dialog, nullptr, juce::Justification::centred, juce::Justification::centred, {}, FrontWindow::modal);
    owner.showWindow (&log, &popup, &dialog, juce::Justification::topLeft, juce::Justification::topLeft, {}, FrontWindow::popup);
    owner.hideWindow (&popup);
    PeerWindow::settle();
    // The centred dialog covers 150 to 250 both ways in the 400 by 400 owner, so this corner press
    // lands on the cover.
    window.click ({ 390.0f, 390.0f });
    EXPECT_TRUE (owner.FrontWindow::isShowing (&dialog));

    // A pop-up above the dialog is closed by a press on the dialog; the dialog stays.
    owner.showWindow (&log, &popup, &dialog, juce::Justification::topLeft, juce::Justification::topLeft, { 150, 0 }, FrontWindow::popup);
    PeerWindow::settle();
    // The offset put the pop-up at x 300 to 400, right beside the dialog, so this press at (200,
    // 200) reaches the dialog and not the pop-up.
    window.click (owner.getLocalPoint (&dialog, juce::Point<float> (50.0f, 50.0f)));
    EXPECT_FALSE (owner.FrontWindow::isShowing (&popup));
    EXPECT_TRUE (owner.FrontWindow::isShowing (&dialog));
    owner.hideAll();
}
} // namespace
