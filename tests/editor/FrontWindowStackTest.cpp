/*
 * Checks how an owner component places, stacks and closes the windows shown over it. The placement
 * tests show a window and read its position; the stack tests add and hide windows directly and
 * read back the entries, the z-order of the cover and the recorded close calls. The click tests
 * send presses through a real peer, so they need a display, and they must deliver messages after
 * showing a pop-up before an outside click can close it. The tests own the windows and the owner
 * refers to them, which is why a window deleted while shown has a test of its own.
 */
#include "editor/DialogTestSupport.h"

#include "widgets/ControlTestSupport.h"

using dialog_test::RecordingCaller;
using dialog_test::StackOwner;

namespace
{
// An owner that is also told of every close, with the clicked component.
class ListeningOwner : public StackOwner,
                       public FrontWindow::Callback
{
public:
    // Serves as the callback of the owner's own windows: the tests pass the owner itself as the
    // callback when they add or show a window.
    void frontWindowClosed (juce::Component* window, juce::Component* clicked) override
    {
        closed.push_back ({ window, clicked });
    }

    // In order of closing. The pointers are for comparing only: the window may already be deleted
    // when a test reads them, and the clicked component is null when no click closed the window.
    std::vector<std::pair<juce::Component*, juce::Component*>> closed;
};

// A window with a child inside it, so that a press can land on a component that is not the window
// itself but belongs to it.
struct Box : juce::Component
{
    explicit Box (juce::Rectangle<int> bounds = { 0, 0, 100, 50 })
    {
        setBounds (bounds);
        child.setBounds (10, 10, 20, 20);
        addAndMakeVisible (child);
    }
    juce::Component child;
};

// A higher index is nearer the front; -1 means that c is not a child of the owner.
int zOrderOf (juce::Component& owner, juce::Component& c)
{
    return owner.getIndexOfChildComponent (&c);
}
} // namespace

TEST (FrontWindowPlacement, CentredScaledAndClamped)
{
    StackOwner owner;

    struct Case
    {
        const char* name;
        juce::Rectangle<int> window;
        float scale;
        juce::Point<int> expected;
    };
    // The plain case gives the owner's centre: 450 + 150 = 600 and 350 + 50 = 400. The window of
    // 1300 x 900 would start at 600 - 650 = -50 and 400 - 450 = -50, so both are clamped to 0 and
    // its top left stays in view.
    const Case cases[] = {
        // On screen 600 wide: x = 600 - 300 = 300 owner pixels, which is 150 before the scale.
        { "scaled by 2", { 0, 0, 300, 100 }, 2.0f, { 150, 150 } },
        { "plain", { 0, 0, 300, 100 }, 1.0f, { 450, 350 } },
        { "larger than the owner", { 0, 0, 1300, 900 }, 1.0f, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component window;
        window.setBounds (c.window);
        // The scale has to be set before the window is shown, because the placement works with the
        // size on screen and then converts the position back to the units before the scale.
        window.setTransform (juce::AffineTransform::scale (c.scale));
        owner.showWindow (&owner, &window, nullptr, juce::Justification::centred, juce::Justification::centred, {},
                          FrontWindow::persistent);
        EXPECT_EQ (window.getPosition(), c.expected);
        // Placing moves a window but does not resize it, even when it is larger than the owner.
        EXPECT_EQ (window.getWidth(), c.window.getWidth());
        owner.hideAll();
    }
}

TEST (FrontWindowPlacement, BesideAReference)
{
    StackOwner owner;
    juce::Component reference;
    reference.setBounds (100, 100, 50, 40);
    owner.addAndMakeVisible (reference);

    struct Case { int windowJust; int referenceJust; juce::Point<int> offset; juce::Point<int> expected; };
    // The named point of the window goes onto the named point of the reference, then the offset is
    // added. The reference spans 100 to 150 and 100 to 140, so in the first row the window's left
    // middle lands on (150, 120) plus 5: x = 155 and y = 120 - 25 = 95. In the third row its
    // bottom middle lands on (125, 100): x = 125 - 40 and y = 100 - 50. The last row would give
    // -400.
    const Case cases[] = {
        { juce::Justification::centredLeft, juce::Justification::centredRight, { 5, 0 }, { 155, 95 } },
        { juce::Justification::centredRight, juce::Justification::centredLeft, { -5, 0 }, { -5 + 100 - 80, 95 } },
        { juce::Justification::centredBottom, juce::Justification::centredTop, { 0, 0 }, { 85, 50 } },
        { juce::Justification::topLeft, juce::Justification::topLeft, { -500, -500 }, { 0, 0 } }, // clamped
    };

    for (const auto& c : cases)
    {
        Box window ({ 0, 0, 80, 50 });
        owner.showWindow (&owner, &window, &reference, juce::Justification (c.windowJust),
                          juce::Justification (c.referenceJust), c.offset, FrontWindow::popup);
        EXPECT_EQ (window.getPosition(), c.expected) << c.windowJust << "/" << c.referenceJust;
        // Taken off the stack before the window goes out of scope, so the next row starts with an
        // empty stack.
        owner.hideAll();
    }
}

TEST (FrontWindowStack, ASecondPopupClosesTheFirst)
{
    ListeningOwner owner;
    Box first, second;
    owner.showWindow (&owner, &first, nullptr, juce::Justification::centred, juce::Justification::centred, {}, FrontWindow::popup);
    owner.showWindow (&owner, &second, nullptr, juce::Justification::centred, juce::Justification::centred, {}, FrontWindow::popup);

    ASSERT_EQ (owner.closed.size(), 1u);
    EXPECT_EQ (owner.closed[0].first, &first);
    EXPECT_EQ (owner.closed[0].second, nullptr);
    EXPECT_FALSE (owner.shows (&first));
    EXPECT_TRUE (owner.shows (&second));
    EXPECT_FALSE (first.isVisible());
    // Closing takes the window out of the owner as well as making it invisible, so the test may
    // reuse or destroy it freely.
    EXPECT_EQ (first.getParentComponent(), nullptr);

    // The same window in the same mode again changes nothing; a window not shown cannot be hidden.
    owner.addWindow (&second, FrontWindow::popup, &owner);
    EXPECT_EQ (owner.getNumEntries(), 1);
    EXPECT_FALSE (owner.hideWindow (&first));
}

// Pop-ups are closed from the top down until a window of another mode is met. Here the persistent
// window stops the walk, so the pop-up at the bottom stays although it is a pop-up too.
TEST (FrontWindowStack, HidingTheOwnerClosesOnlyTheTopPopups)
{
    ListeningOwner owner;
    // A component reacts to a change of visibility only, so the owner must be visible before
    // hiding it can have an effect.
    owner.setVisible (true);
    Box lowPopup, modal, persistent, topPopup;
    owner.addWindow (&lowPopup, FrontWindow::popup, &owner);
    owner.addWindow (&modal, FrontWindow::modalAlert, &owner);
    owner.addWindow (&persistent, FrontWindow::persistent, &owner);
    owner.addWindow (&topPopup, FrontWindow::popup, &owner);

    owner.setVisible (false);
    EXPECT_FALSE (owner.shows (&topPopup));
    EXPECT_TRUE (owner.shows (&persistent));
    EXPECT_TRUE (owner.shows (&modal));
    EXPECT_TRUE (owner.shows (&lowPopup));
}

TEST (FrontWindowStack, ThePopupOverAModalGoesTheModalStays)
{
    ListeningOwner owner;
    Box modal, popup;
    owner.addWindow (&modal, FrontWindow::modalAlert, &owner);
    owner.addWindow (&popup, FrontWindow::popup, &owner);

    // The argument is the component that was pressed; it is handed on to the callback of the
    // pop-up that closes.
    owner.hidePopups (&modal.child);
    EXPECT_FALSE (owner.shows (&popup));
    EXPECT_TRUE (owner.shows (&modal));
    ASSERT_EQ (owner.closed.size(), 1u);
    EXPECT_EQ (owner.closed[0].second, &modal.child);
}

TEST (FrontWindowStack, TheCoverLiesUnderTheTopmostModal)
{
    StackOwner owner;
    auto& cover = owner.getCover();

    struct Step { const char* name; int action; bool coverShown; int coverBelow; };
    // Windows: 0 modal A, 1 modal B, 2 persistent P. Actions: show/hide by index; coverBelow names the
    // window the cover must lie directly under.
    Box a, b, p;
    juce::Component* windows[] = { &a, &b, &p };
    const int modes[] = { FrontWindow::modal, FrontWindow::modalAlert, FrontWindow::persistent };

    // The cover must come directly before the window in the child order, hence the + 1, and fill
    // the whole owner. With below at -1 only the absence of the cover is checked.
    const auto check = [&] (const char* name, bool shown, int below)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (cover.getParentComponent() == &owner, shown);
        if (shown && below >= 0)
        {
            EXPECT_TRUE (cover.isVisible());
            EXPECT_EQ (zOrderOf (owner, cover) + 1, zOrderOf (owner, *windows[below]));
            EXPECT_EQ (cover.getBounds(), owner.getLocalBounds());
        }
    };

    owner.addWindow (&a, modes[0], nullptr);
    check ("first modal", true, 0);
    owner.addWindow (&p, modes[2], nullptr);
    check ("a persistent window leaves the cover", true, 0);
    owner.addWindow (&b, modes[1], nullptr);
    check ("second modal", true, 1);
    owner.hideWindow (&b);
    check ("top modal gone: under the first again", true, 0);
    // Adding B again puts it above A and P, so hiding A afterwards takes a window from beneath the
    // cover, which must not move.
    owner.addWindow (&b, modes[1], nullptr);
    owner.hideWindow (&a);
    check ("lower modal gone: stays under the top one", true, 1);
    owner.hideWindow (&b);
    check ("no modal left", false, -1);
    owner.hideAll();
}

TEST (FrontWindowStack, ADeletedWindowLeavesTheStack)
{
    ListeningOwner owner;
    auto window = std::make_unique<Box>();
    owner.addWindow (window.get(), FrontWindow::modalAlert, &owner);
    // Kept for the comparison at the end, since the unique_ptr is empty by then.
    auto* raw = window.get();
    window.reset();

    EXPECT_EQ (owner.getNumEntries(), 0);
    EXPECT_EQ (owner.getCover().getParentComponent(), nullptr);
    // The callback hears of the deletion as of any other close, once.
    ASSERT_EQ (owner.closed.size(), 1u);
    EXPECT_EQ (owner.closed[0].first, raw);
}

//==============================================================================
// Real mouse presses through the window's peer, as the window system delivers them.
TEST (FrontWindowClicks, OutsideClickClosesAPopupInsideClicksDoNot)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "no display";

    ListeningOwner owner;
    owner.setSize (400, 300);
    juce::Component elsewhere;
    elsewhere.setBounds (300, 200, 60, 60);
    owner.addAndMakeVisible (elsewhere);

    controls_test::PeerWindow window (owner, controls_test::PeerWindow::Pointer::leave, { 40, 40, 400, 300 });
    ASSERT_TRUE (window.isReady());

    Box popup ({ 0, 0, 100, 50 });
    owner.showWindow (&owner, &popup, nullptr, juce::Justification::topLeft, juce::Justification::topLeft,
                      { 20, 20 }, FrontWindow::popup);
    EXPECT_FALSE (owner.isHiderAttached()); // not during the event that showed it
    // The hider attaches through the message queue, so messages must run before the first click.
    // Otherwise the press that opened a pop-up could also close it.
    controls_test::PeerWindow::settle();
    testing_support::pumpMessages (20);
    ASSERT_TRUE (owner.isHiderAttached());

    // Inside the pop-up's child, then inside the pop-up: it stays.
    window.click ({ 35.0f, 35.0f });
    // Points are in the owner's coordinates. The pop-up covers 20 to 120 by 20 to 70 and its child
    // 30 to 50 both ways, so (35, 35) hits the child and (100, 60) the pop-up itself.
    window.click ({ 100.0f, 60.0f });
    EXPECT_TRUE (owner.shows (&popup));
    EXPECT_TRUE (owner.closed.empty());

    // Elsewhere in the owner: it goes, and its listener hears which component was pressed.
    window.click ({ 320.0f, 220.0f });
    EXPECT_FALSE (owner.shows (&popup));
    ASSERT_EQ (owner.closed.size(), 1u);
    EXPECT_EQ (owner.closed[0].second, &elsewhere);
    EXPECT_FALSE (owner.isHiderAttached());
}

TEST (FrontWindowClicks, AClickInsideAModalsChildKeepsIt)
{
    if (! controls_test::hasDisplay())
        GTEST_SKIP() << "no display";

    ListeningOwner owner;
    owner.setSize (400, 300);
    RecordingCaller caller (owner);
    controls_test::PeerWindow window (owner, controls_test::PeerWindow::Pointer::leave, { 40, 40, 400, 300 });
    ASSERT_TRUE (window.isReady());

    auto alert = std::make_unique<K48::AlertWindow> (&caller, "Question", "Keep going?");
    alert->addButtons (K48::AlertWindow::okCancelList, K48::AlertWindow::cancelId, K48::AlertWindow::okId);
    K48::AlertWindow::showOver (alert.get(), &caller);
    ASSERT_TRUE (owner.shows (alert.get()));

    // A pop-up over the dialog, then a press on the dialog's message: the pop-up goes, the dialog stays.
    Box popup ({ 0, 0, 40, 20 });
    owner.showWindow (&owner, &popup, nullptr, juce::Justification::topLeft, juce::Justification::topLeft, {},
                      FrontWindow::popup);
    testing_support::pumpMessages (20);
    // Without an attached hider the press below would prove nothing about which windows it closes.
    ASSERT_TRUE (owner.isHiderAttached());

    // The alert chooses its own place, so the label's area is converted to the owner's coordinates
    // instead of using fixed numbers.
    const auto message = owner.getLocalArea (&alert->getMessageLabel(), alert->getMessageLabel().getLocalBounds());
    window.click (message.getCentre().toFloat());
    EXPECT_FALSE (owner.shows (&popup));
    EXPECT_TRUE (owner.shows (alert.get()));
    EXPECT_TRUE (caller.results.empty());

    // And on the cover beside it: nothing closes.
    window.click ({ 2.0f, 2.0f });
    EXPECT_TRUE (owner.shows (alert.get()));
    EXPECT_TRUE (caller.results.empty());
    owner.hideAll();
}
