// The pattern's RATE display in the product's editor, used as a musician does: clicks on its
// up and down marks, and drags, through a real window.
#include "DrumEditorTestSupport.h"

#include "widgets/ControlTestSupport.h"
#include "widgets/ImgSwitch.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
// Sends pointer input through a real window to the rate display and compares three things after
// each click: the parameter, the control's value, and whether its gesture has ended. The fixture
// turns the internal sequencer on, finds the display by name among the visible components, and
// wraps the editor window for pointer input. Positions are given as fractions of the display's
// size, so they do not depend on the skin's scale.
constexpr int intSeqParameter = 273;
constexpr int rateParameter = 316;   // "Pattern Scale Rate": 0 "1/64" .. 4 "1/4"

// Searches depth first. A hidden component is skipped with everything below it, so a match has
// visible parents up to the starting point. Returns null when there is none.
juce::Component* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (child->getName() == name)
            return child;
        if (auto* found = findNamed (*child, name))
            return found;
    }
    return nullptr;
}

class PatternRateWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        set (intSeqParameter, 1);
        testing_support::pumpMessages (100);
        rate = dynamic_cast<ImgSwitch*> (findNamed (editor(), "Pattern Scale Rate"));
        ASSERT_NE (rate, nullptr) << "the factory skin's RATE display is shown";

        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        testing_support::pumpMessages (50);
    }

    // The pointer helper was made from the window, so it goes before the fixture takes the window
    // down.
    void TearDown() override { screen.reset(); }

    juce::Point<float> at (float fx, float fy) const
    {
        return window->getLocalPoint (rate, juce::Point<float> ((float) rate->getWidth() * fx, (float) rate->getHeight() * fy));
    }

    ImgSwitch* rate = nullptr;
    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (PatternRateWindow, ClicksOnTheMarksStepAndDragsTurn)
{
    set (rateParameter, 2);   // "1/16"

    struct Step
    {
        const char* what;
        float fx, fy;         // where, as parts of the display's size
        bool heldLong;        // held a second before the release
        int expected;
    };
    // Each row starts from the value the previous one left: 2, then 3, 4, 4, 3, 2, 3. The third
    // row shows that the top value does not wrap round.
    const Step steps[] = {
        { "up mark", 0.9f, 0.3f, false, 3 },
        { "up mark, held long", 0.9f, 0.3f, true, 4 },
        { "up mark at the end", 0.9f, 0.3f, false, 4 },
        { "down mark", 0.9f, 0.75f, false, 3 },
        { "lower half of the text", 0.4f, 0.8f, false, 2 },
        { "upper half of the text", 0.4f, 0.2f, false, 3 },
    };

    for (const auto& s : steps)
    {
        const auto p = at (s.fx, s.fy);
        screen->move (p);
        screen->press (p);
        if (s.heldLong)
            screen->pause();
        screen->release (p);
        screen->pause();
        testing_support::pumpMessages (30);
        EXPECT_EQ (get (rateParameter), s.expected) << s.what;
        EXPECT_EQ (rate->getValue(), (double) s.expected) << s.what;
        EXPECT_FALSE (rate->isGestureOpen()) << s.what;
    }

    // Dragging turns it: 250 pixels for the whole range of five values, up for higher.
    set (rateParameter, 0);
    // Five values have four steps between them, so one step is 62.5 pixels. 130 pixels are 2.08
    // steps, which gives 2. Both points are offsets from the press; adding them up would make 170
    // pixels, or 2.72 steps.
    screen->touch (at (0.4f, 0.5f), { at (0.4f, 0.5f) - juce::Point<float> (0.0f, 40.0f), at (0.4f, 0.5f) - juce::Point<float> (0.0f, 130.0f) });
    testing_support::pumpMessages (30);
    EXPECT_EQ (get (rateParameter), 2) << "dragged up 130 pixels";

    // 70 pixels are 1.12 steps down from 2, which gives 1. A click counted on release would move
    // it once more.
    screen->touch (at (0.4f, 0.5f), { at (0.4f, 0.5f) + juce::Point<float> (0.0f, 70.0f) });
    testing_support::pumpMessages (30);
    EXPECT_EQ (get (rateParameter), 1) << "dragged down 70 pixels, no extra step from the release";
}
