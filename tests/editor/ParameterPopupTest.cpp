/*
 * Drives the parameter pop-up and the parameter tooltip against a real processor and checks what
 * they show and what they change in the engine. The pop-up tests call its button handler directly,
 * play incoming MIDI by calling the controller map, and then read the labels, the map and the
 * listener's counts. The map and the learn session belong to the fixture and outlive each pop-up,
 * so tests that loop over cases set the assignments again before opening a new one. The tooltip
 * tests use an owner that supplies both the window stack and the text.
 */
#include "editor/DialogTestSupport.h"

#include "editor/ParameterInfo.h"
#include "frame/PluginAudioProcessor.h"

using dialog_test::StackOwner;

namespace
{
// The pop-up only asks to be shown or closed and leaves the act to its listener. This one just
// counts, so a pop-up can still be read after OK.
struct RecordingListener : ParameterInfo::Listener
{
    void parameterInfoShowRequested (ParameterInfo*) override { ++shows; }
    void parameterInfoCloseRequested (ParameterInfo*) override { ++closes; }
    int shows = 0, closes = 0;
};

class PopupTest : public ::testing::Test
{
protected:
    Parameter* param (const char* name) { return engine.getParameterManager().getParameterByName (name); }

    // The caller owns the pop-up and must let it go before the fixture ends, because it uses the
    // engine, the session and the listener held there.
    std::unique_ptr<ParameterInfo> open (Parameter* p, bool expanded = true)
    {
        auto popup = std::make_unique<ParameterInfo> (engine, p, expanded, &session);
        popup->addInfoListener (&listener);
        return popup;
    }

    // Calls the handler at once, without the message queue, so the result can be read on the next
    // line. It does not flip a toggle's state as a real click would.
    static void click (ParameterInfo& popup, juce::Button& b) { popup.buttonClicked (&b); }

    // The order of these members matters: the engine and the map are references into the
    // processor, the session is built on the map, and param() needs the engine.
    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    MidiControlMap& map = engine.getMidiControlMap();
    MidiLearnSession session { map };
    RecordingListener listener;
    Parameter* tune = param ("BD Tune");
    Parameter* decay = param ("BD Decay");
};
} // namespace

TEST_F (PopupTest, ClearThenCancelOrOk)
{
    ASSERT_NE (tune, nullptr);
    map.assign (tune, 7);

    // A finalCc of -1 means that the parameter has no controller.
    struct Case { const char* name; bool confirm; const char* finalLabel; int finalCc; int closes; };
    const Case cases[] = {
        { "Cancel brings the controller back", false, "# 7", 7, 0 },
        { "OK keeps it cleared and asks to close", true, "# ---", -1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before may have left the parameter without a controller, and the pop-up must
        // open with 7 for its label to read "# 7".
        map.assign (tune, 7);
        listener = {};
        auto popup = open (tune);
        EXPECT_EQ (popup->getCcLabel().getText(), "# 7");

        click (*popup, popup->getClearButton());
        EXPECT_EQ (popup->getCcLabel().getText(), "# ---");
        // The pop-up remembers the controller it cleared, which is what Cancel assigns again.
        // Until the user decides, OK and Cancel take the place of Learn and the section cannot be
        // folded away.
        EXPECT_EQ (popup->getClearedController(), 7);
        EXPECT_TRUE (popup->getOkButton().isVisible());
        EXPECT_TRUE (popup->getCancelButton().isVisible());
        EXPECT_FALSE (popup->getLearnButton().isVisible());
        EXPECT_FALSE (popup->getSectionToggle().isEnabled());

        click (*popup, c.confirm ? popup->getOkButton() : popup->getCancelButton());
        EXPECT_EQ (popup->getCcLabel().getText(), c.finalLabel);
        EXPECT_EQ (map.getControllerFor (tune), c.finalCc);
        EXPECT_EQ (listener.closes, c.closes);
        EXPECT_TRUE (popup->getLearnButton().isVisible());
        EXPECT_TRUE (popup->getSectionToggle().isEnabled());
    }
}

TEST_F (PopupTest, LearnThenOkOrCancelKeepsTheLearntController)
{
    // Before the learn: tune on 7, decay on 20; the learn moves tune onto controller 20.
    struct Case { const char* name; bool confirm; int tuneCc; int decayCc; int closes; };
    // A controller drives one parameter at a time. When tune takes 20, decay is left with -1 and
    // tune's 7 is free. The two rows differ only in whether the pop-up asks to be closed.
    const Case cases[] = {
        { "OK keeps the learned controller and asks to close", true, 20, -1, 1 },
        { "Cancel keeps it too and stays open", false, 20, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        map.assign (tune, 7);
        map.assign (decay, 20);
        listener = {};
        auto popup = open (tune);

        click (*popup, popup->getLearnButton());
        EXPECT_EQ (map.getLearnTarget(), tune);
        EXPECT_TRUE (popup->isTimerRunning());
        EXPECT_NE (popup->getMidiIcon().getIconColour(), juce::Colour (0xFF000000));

        map.handleController (20, 64); // the audio thread hears controller 20
        // The map has already moved the controller; the label follows on the timer. The timer is
        // called by hand because no messages are delivered here.
        popup->timerCallback();
        EXPECT_EQ (popup->getCcLabel().getText(), "# 20");

        click (*popup, c.confirm ? popup->getOkButton() : popup->getCancelButton());
        // Either button ends the learn: the map has no target, the timer stops and the icon is
        // black again. A later controller message therefore cannot change the assignment.
        EXPECT_EQ (map.getLearnTarget(), nullptr);
        EXPECT_FALSE (popup->isTimerRunning());
        EXPECT_EQ (map.getControllerFor (tune), c.tuneCc);
        EXPECT_EQ (map.getControllerFor (decay), c.decayCc);
        EXPECT_EQ (popup->getCcLabel().getText(), "# " + juce::String (c.tuneCc));
        EXPECT_EQ (listener.closes, c.closes);
        EXPECT_FALSE (popup->isLearning());
        EXPECT_EQ (popup->getMidiIcon().getIconColour(), juce::Colour (0xFF000000));

        map.assign (tune, -1);
        map.assign (decay, -1);
    }
}

TEST_F (PopupTest, ParameterWithoutControllerShowsDashes)
{
    auto popup = open (tune);
    EXPECT_EQ (popup->getCcLabel().getText(), "# ---");
    click (*popup, popup->getClearButton());
    // Nothing was assigned, so there is nothing to remember, and Cancel must not invent an
    // assignment from the -1.
    EXPECT_EQ (popup->getClearedController(), -1);
    click (*popup, popup->getCancelButton());
    EXPECT_EQ (map.getControllerFor (tune), -1);
}

TEST_F (PopupTest, HostSlotRowsAndHeights)
{
    auto* randomAmount = param ("BD Random Amount"); // not automatable
    ASSERT_NE (randomAmount, nullptr);
    ASSERT_FALSE (randomAmount->isAutomatable());

    auto withoutSlot = open (tune);
    EXPECT_TRUE (withoutSlot->isHostAutomationAvailable());
    EXPECT_TRUE (withoutSlot->getHostAutomationToggle().isVisible());
    EXPECT_FALSE (withoutSlot->getHostAutomationToggle().getToggleState());
    EXPECT_FALSE (withoutSlot->getHostSlotLabel().isVisible());

    auto notAutomatable = open (randomAmount);
    EXPECT_FALSE (notAutomatable->isHostAutomationAvailable());
    EXPECT_FALSE (notAutomatable->getHostAutomationToggle().isVisible());
    // The host rows: a line of 11 and a toggle row of 18, each with a 6-pixel gap.
    EXPECT_EQ (withoutSlot->getHeight() - notAutomatable->getHeight(), 11 + 18 + 2 * 6);

    // Slots count from 0 in the engine and from 1 on the label, so slot 0 reads as 1.
    ASSERT_TRUE (engine.assignHostAutomationSlot (0, tune, false));
    auto withSlot = open (tune);
    EXPECT_TRUE (withSlot->getHostAutomationToggle().getToggleState());
    EXPECT_TRUE (withSlot->getHostSlotLabel().isVisible());
    EXPECT_EQ (withSlot->getHostSlotLabel().getText(), "Host Parameter Slot: 1");
    // The slot row adds 18 and its gap of 6. The first pop-up was laid out before the assignment
    // and still has the height without that row.
    EXPECT_EQ (withSlot->getHeight() - withoutSlot->getHeight(), 18 + 6);
    EXPECT_EQ (withSlot->getWidth(), ParameterInfo::popupWidth);
}

TEST_F (PopupTest, HostAutomationSwitch)
{
    // Decay takes slot 0 first, so the first free one for tune is slot 1, shown as 2.
    ASSERT_TRUE (engine.assignHostAutomationSlot (0, decay, false));
    auto popup = open (tune);
    auto& toggle = popup->getHostAutomationToggle();

    // The synchronous notification runs the pop-up's handler before this call returns, so the
    // engine can be read right after it.
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (engine.getHostSlotOfParameter (tune->getIndex()), 1); // the first free slot
    EXPECT_EQ (popup->getHostSlotLabel().getText(), "Host Parameter Slot: 2");

    toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (engine.getHostSlotOfParameter (tune->getIndex()), -1);
    EXPECT_TRUE (popup->getHostSlotLabel().getText().isEmpty());

    // Every slot taken: nothing is assigned, the switch stays on and no slot row shows.
    const int slots = engine.getNumHostSlots();
    // The only slot that remains is the one decay holds, which leaves none for tune.
    engine.setNumHostSlots (1);
    const int heightWithoutSlot = popup->getHeight();
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (engine.getHostSlotOfParameter (tune->getIndex()), -1);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_FALSE (popup->getHostSlotLabel().isVisible());
    EXPECT_EQ (popup->getHeight(), heightWithoutSlot);
    // The number of slots belongs to the engine, not to the pop-up, so it is set back.
    engine.setNumHostSlots (slots);
}

TEST_F (PopupTest, SectionToggleGrowsThePopupAndAsksToPlaceItAgain)
{
    auto popup = open (tune, false);
    EXPECT_FALSE (popup->isSectionExpanded());
    // The section is the button's parent. A component's own visible flag says nothing about its
    // parent, so asking the button would not show whether the section is folded.
    EXPECT_FALSE (popup->getLearnButton().getParentComponent()->isVisible());
    const int collapsed = popup->getHeight();

    // A real click flips the state before the handler runs. The state is set silently so that the
    // handler runs once, from the next line, and the listener counts one request.
    popup->getSectionToggle().setToggleState (true, juce::dontSendNotification);
    click (*popup, popup->getSectionToggle());
    EXPECT_TRUE (popup->getLearnButton().getParentComponent()->isVisible());
    // Collapsed: one 25-pixel row; expanded: 20, 25 and 30 with two more gaps.
    EXPECT_EQ (popup->getHeight() - collapsed, 20 + 25 + 30 + 2 * 6 - 25);
    // The height has changed by 62, so the pop-up asks to be shown again to get a place that fits
    // the new size.
    EXPECT_EQ (listener.shows, 1);

    EXPECT_EQ (popup->getClearButton().getX(), 103);
    EXPECT_EQ (popup->getOkButton().getX(), 103);
    EXPECT_EQ (popup->getLearnButton().getX(), 0);
}

TEST_F (PopupTest, ValueLabelFollowsTheParameter)
{
    auto popup = open (tune);
    EXPECT_TRUE (popup->getValueLabel().isVisible());
    EXPECT_EQ (popup->getValueLabel().getText(), tune->getDisplayText().replace ("\n", ", "));

    tune->setValue (80.0f, false);
    // The pop-up takes the new text when it is told of the change; here it is told directly.
    popup->parameterChanged (tune);
    EXPECT_EQ (popup->getValueLabel().getText(), tune->getDisplayText());
}

TEST_F (PopupTest, ValueAndControllerAreReadOutsNotFields)
{
    // Neither takes typing, so neither may look like a box to type in: no fill, no frame; the
    // text reads in the theme's text colour on the pop-up's own background.
    auto popup = open (tune);
    // Starts fully transparent, so a pixel the pop-up leaves unpainted would not pass for an
    // opaque box.
    juce::Image image (juce::Image::ARGB, popup->getWidth(), popup->getHeight(), true);
    {
        // The graphics context ends with this block, before pixels are read from the image.
        juce::Graphics g (image);
        popup->paintEntireComponent (g, true);
    }
    // A point 4 pixels in from the bottom left corner, taken as the plain background to compare
    // with.
    const auto background = image.getPixelAt (4, popup->getHeight() - 4);

    for (auto* label : { &popup->getValueLabel(), &popup->getCcLabel() })
    {
        SCOPED_TRACE (label == &popup->getValueLabel() ? "value" : "controller");
        EXPECT_FALSE (label->isEditableOnSingleClick());
        EXPECT_FALSE (label->isEditableOnDoubleClick());
        EXPECT_TRUE (label->findColour (juce::Label::backgroundColourId).isTransparent());
        EXPECT_TRUE (label->findColour (juce::Label::outlineColourId).isTransparent());

        // Its corners (where a frame or a white box would show) are the pop-up's background.
        const auto area = popup->getLocalArea (label, label->getLocalBounds());
        // A rectangle's bottom right lies one past its last pixel, so (1, 1) is taken off to stay
        // inside the label.
        for (auto corner : { area.getTopLeft(), area.getBottomRight() - juce::Point<int> (1, 1) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y), background) << corner.toString();
    }
}

TEST_F (PopupTest, ListenerThatDeletesThePopupEndsTheWalk)
{
    auto popup = open (tune);
    // Destroys the pop-up from inside the pop-up's own call. After that the pop-up may touch
    // neither its members nor its list of listeners, so the recording listener, next in turn, must
    // hear nothing.
    struct Deleter : ParameterInfo::Listener
    {
        // Points at the test's unique_ptr rather than at the pop-up, so that the reset empties it
        // and the test can see that the pop-up is gone.
        std::unique_ptr<ParameterInfo>* owner = nullptr;
        void parameterInfoCloseRequested (ParameterInfo*) override { owner->reset(); }
    } deleter;
    deleter.owner = &popup;
    popup->addInfoListener (&deleter); // told first (last added)

    click (*popup, popup->getOkButton());
    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (listener.closes, 0);
}

//==============================================================================
namespace
{
class TooltipOwner : public StackOwner,
                     public ParameterTooltipHost
{
public:
    juce::Component& getTooltipOwner() override { return *this; }
    // With text left empty, the parameter's own display text is used; the size test sets it to
    // control the lines.
    juce::String getParameterTooltipText (Parameter* p) override { return text.isNotEmpty() ? text : p->getDisplayText(); }
    int getParameterTooltipJustification (int) override { return justification; }

    juce::String text;
    int justification = juce::Justification::centredTop;
};
} // namespace

TEST (ParameterTooltipJustification, MirrorTable)
{
    // The numbers are sums of JUCE's flags: left 1, right 2, centred across 4, top 8, bottom 16,
    // centred down 32. Left swaps with right and top with bottom, while the centred flags stay: 17
    // is left and bottom and becomes 10, right and top; 36 is centred both ways and stays 36.
    struct Case { int reference; int window; };
    const Case cases[] = {
        { 12, 20 }, // top centre -> bottom centre
        { 1, 2 }, { 2, 1 }, { 8, 16 }, { 16, 8 }, { 36, 36 }, { 17, 10 }, { 34, 33 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ParameterTooltip::mirrorJustification (c.reference), c.window) << c.reference;
}

TEST (ParameterTooltipPlacement, ShownAtTheFirstChangeBesideTheControl)
{
    PluginAudioProcessor processor;
    auto* tune = processor.getEngine().getParameterManager().getParameterByName ("BD Tune");
    TooltipOwner owner;
    juce::Component control;
    control.setBounds (100, 100, 50, 40);
    owner.addAndMakeVisible (control);

    // An x of -1 means that the centre is checked instead, at 100 + 25 = 125, as the tooltip's
    // width depends on its text. Right alone has no vertical flag, so the tops line up at 100.
    struct Case { int justification; int x; int y; };
    const Case cases[] = {
        { juce::Justification::right, 150, 100 },  // its left edge on the control's right edge
        { juce::Justification::centredTop, -1, 100 }, // its bottom on the control's top
    };

    for (const auto& c : cases)
    {
        owner.justification = c.justification;
        // Declared before the tooltip, whose callback refers to it, so it outlives the tooltip.
        int closed = 0;
        ParameterTooltip tooltip (owner, tune, &control);
        tooltip.onClose = [&] { ++closed; };
        EXPECT_FALSE (owner.shows (&tooltip)); // the click itself shows nothing

        tooltip.updateFromParameter (tune);
        ASSERT_TRUE (owner.shows (&tooltip));
        EXPECT_EQ (owner.findEntry (&tooltip)->mode, FrontWindow::popup);
        if (c.x >= 0)
            EXPECT_EQ (tooltip.getX(), c.x);
        else
            EXPECT_EQ (tooltip.getBounds().getCentreX(), 125);
        if (c.justification == juce::Justification::centredTop)
            EXPECT_EQ (tooltip.getBottom(), 100);
        else
            EXPECT_EQ (tooltip.getY(), c.y);

        // The end of the gesture closes the tooltip and calls onClose exactly once.
        tooltip.gestureEnded (tune);
        EXPECT_FALSE (owner.shows (&tooltip));
        EXPECT_EQ (closed, 1);
    }
}

TEST (ParameterTooltipSize, WidthFollowsTheLongestLine)
{
    PluginAudioProcessor processor;
    auto* tune = processor.getEngine().getParameterManager().getParameterByName ("BD Tune");
    TooltipOwner owner;
    juce::Component control;
    owner.addAndMakeVisible (control);

    owner.text = "Short\nA much longer second line";
    // The size is worked out from the owner's text during construction, so this tooltip keeps its
    // two lines when the text changes below.
    ParameterTooltip two (owner, tune, &control);
    owner.text = "A much longer second line";
    ParameterTooltip one (owner, tune, &control);

    EXPECT_EQ (two.getWidth(), one.getWidth());
    EXPECT_GT (two.getHeight(), one.getHeight());

    owner.text = "x";
    ParameterTooltip tiny (owner, tune, &control);
    EXPECT_LT (tiny.getWidth(), one.getWidth());
    // Border 8 + 8 and 15 around the text.
    EXPECT_GE (tiny.getWidth(), 31);
}

// The editor takes a pending learn back when the pop-up closes: the slots return to what they
// were. Learning the same parameter after that learns afresh, also the controller it had taken.
TEST_F (PopupTest, ALearnAfterATakenBackOneLearnsAgain)
{
    map.assign (tune, 7);
    map.assign (decay, 20);

    // The second round repeats the same learn. It passes only if the first cancel restored the map
    // and left the session ready to start again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto popup = open (tune);
        click (*popup, popup->getLearnButton());
        map.handleController (20, 64);
        EXPECT_EQ (map.getControllerFor (tune), 20);
        // Cancelling the session undoes both sides of the learn: tune goes back to 7, and decay
        // gets back the 20 that tune had taken.
        EXPECT_TRUE (session.cancel());
        EXPECT_EQ (map.getControllerFor (tune), 7);
        EXPECT_EQ (map.getControllerFor (decay), 20);
    }

    // Cancel in the pop-up keeps what was learnt; learning on goes from there.
    auto popup = open (tune);
    click (*popup, popup->getLearnButton());
    map.handleController (20, 64);
    // Unlike the session's cancel, the pop-up's button only stops listening; tune stays on 20 and
    // decay is without a controller for now.
    click (*popup, popup->getCancelButton());
    EXPECT_EQ (map.getControllerFor (tune), 20);
    EXPECT_EQ (popup->getCcLabel().getText(), "# 20");
    click (*popup, popup->getLearnButton());
    map.handleController (30, 64);
    click (*popup, popup->getOkButton());
    EXPECT_EQ (map.getControllerFor (tune), 30);
    EXPECT_EQ (map.getControllerFor (decay), 20);   // given back when tune moved on
}
