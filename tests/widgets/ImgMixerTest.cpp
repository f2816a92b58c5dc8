/*
 * Checks a multi-channel mixer control: its layout and size, its picture frames, its gestures and
 * painting with the mouse. Tests write an XML element with a parameter list, build a mixer from it
 * against a skin of generated strips, then act on the mixer or on a parameter and look at the
 * other side. Tests without a window call the mixer directly, or change a parameter and pass it to
 * deliver; the mouse tests reuse the same fixture and send pointer events through a peer window.
 * Recorders count writes and gesture begins, so they are created before the action they watch.
 */
#include <gtest/gtest.h>

#include "widgets/ImgAnim.h"
#include "widgets/ImgMixer.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// Six channel parameters and a mixer skin: "fader_5.png" holds 5 frames of 20 x 80,
// "narrow_5.png" 5 frames of 10 x 80, "small_4.png" 4 frames of 16 x 80 and "led_3.png"
// 3 frames of 20 x 10.
class ImgMixerTest : public ::testing::Test
{
protected:
    ImgMixerTest()
    {
        // Every range is 0 to 1, so a channel's plain and normalised values are the same number.
        // All start at 0, which is what the painting tests expect of channels the pointer never
        // reached.
        for (int i = 1; i <= 6; ++i)
            manager.addParameter (new FloatParameter (i, "Ch" + juce::String (i), 0.0f, 1.0f, 0.0f));

        // The expected numbers below follow from these sizes: four 16-wide frames need 64 pixels,
        // three 20-wide frames need 60, and 80 plus the 10 of the LED strip gives a height of 90.
        skin.addImage ("fader_5.png", makeStrip (5, 20, 80));
        skin.addImage ("narrow_5.png", makeStrip (5, 10, 80));
        skin.addImage ("small_4.png", makeStrip (4, 16, 80));
        skin.addImage ("led_3.png", makeStrip (3, 20, 10));
        skin.addImage ("back.png", juce::Image (juce::Image::ARGB, 150, 95, true));
    }

    // Lists Ch1 up to Ch n. With n = 0 the list is empty, which the placeholder and empty mixer
    // cases rely on.
    static juce::String parametersFor (int n)
    {
        juce::String text ("<parameters>");
        for (int i = 1; i <= n; ++i)
            text << "<param name=\"Ch" << i << "\"/>";
        return text + "</parameters>";
    }

    // The attributes go into the opening tag after x="5" y="6", so expected bounds start at 5, 6.
    std::unique_ptr<ImgMixer> make (const juce::String& attributes, int channels)
    {
        return std::make_unique<ImgMixer> (element ("<ImgMixer name=\"mix\" x=\"5\" y=\"6\" " + attributes + ">"
                                                    + parametersFor (channels) + "</ImgMixer>"),
                                           skin);
    }

    // Counts from zero like the mixer's channel lists, so channel (0) is Ch1. The index has to
    // stay within 0 to 5, the names registered in the constructor.
    Parameter& channel (int i) { return *manager.getParameterByName ("Ch" + juce::String (i + 1)); }

    // The skin takes the manager's address, so the manager is declared first: it is built before
    // the skin and destroyed after it.
    ParameterManager manager;
    ControlSkin skin { &manager };
};

TEST_F (ImgMixerTest, BuiltByTheFactory)
{
    // Three names are registered and one is not; the counts of 3 below show that the unknown one
    // gets no channel.
    std::unique_ptr<juce::Component> built (skin.createComponent (element (
        "<ImgMixer name=\"m\" slider=\"fader_5.png\">" + parametersFor (3) + "<param name=\"Unknown\"/></ImgMixer>")));
    auto* mixer = dynamic_cast<ImgMixer*> (built.get());
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (skin.findComponent ("m"), built.get());
    EXPECT_EQ (mixer->getNumParameters(), 3);
    EXPECT_EQ (mixer->getSliderChannels().size(), 3);
}

TEST_F (ImgMixerTest, ChannelLayout)
{
    struct Case
    {
        const char* attributes;
        int channels;
        std::vector<int> xs;
    };
    // The space left over is shared between the channels: (140 - 4 * 20) / 3 = 20 between frames.
    // With borderGaps the two edges count as gaps too, so 60 / 5 = 12. The narrow strip has gaps
    // of 2.5, and the positions 0, 12.5 and 25 round to 0, 13 and 25.
    const Case cases[] = {
        { R"(slider="fader_5.png" w="140" h="80")", 4, { 0, 40, 80, 120 } },
        { R"(slider="fader_5.png" w="140" h="80" borderGaps="1")", 4, { 12, 44, 76, 108 } },
        { R"(slider="narrow_5.png" w="35" h="80")", 3, { 0, 13, 25 } },
        // One channel is never moved.
        { R"(slider="fader_5.png" w="140" h="80" borderGaps="1")", 1, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto mixer = make (c.attributes, c.channels);
        ASSERT_EQ (mixer->getSliderChannels().size(), c.channels);
        for (int i = 0; i < c.channels; ++i)
        {
            EXPECT_EQ (mixer->getSliderChannels()[i]->getX(), c.xs[(size_t) i]) << i;
            EXPECT_EQ (mixer->getSliderChannels()[i]->getY(), 0);
        }
    }
}

TEST_F (ImgMixerTest, SizeIconAndDisplayRow)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        int channels;
        juce::Rectangle<int> bounds;
        bool icon;
        int displays;
        int sliderHeight;
    };
    // The larger of skin size and content wins: 4 * 16 = 64 by 80 beats 10 by 10, but not 200 by
    // 100. A background replaces both. A mixer with no strip or no parameters, and no size,
    // becomes 100 by 100 with an icon.
    const Case cases[] = {
        { "skin size larger than the content", R"(slider="small_4.png" w="200" h="100")", 4, { 5, 6, 200, 100 }, false, 0, 80 },
        { "content larger than the skin size", R"(slider="small_4.png" w="10" h="10")", 4, { 5, 6, 64, 80 }, false, 0, 80 },
        { "display row below", R"(slider="fader_5.png" display="led_3.png" w="10" h="10")", 3, { 5, 6, 60, 90 }, false, 3, 80 },
        { "background sets the size", R"(slider="small_4.png" background="back.png" w="10" h="10")", 2, { 5, 6, 150, 95 }, false, 0, 80 },
        { "no strip: placeholder", R"(w="0" h="0")", 2, { 5, 6, 100, 100 }, true, 0, 100 },
        { "no parameters: placeholder", R"(slider="small_4.png" w="0" h="0")", 0, { 5, 6, 100, 100 }, true, 0, 80 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mixer = make (c.attributes, c.channels);
        EXPECT_EQ (mixer->getBounds(), c.bounds);
        EXPECT_EQ (mixer->getIcon() != nullptr, c.icon);
        EXPECT_EQ (mixer->getDisplayChannels().size(), c.displays);
        EXPECT_EQ (mixer->hasDisplayRow(), c.displays > 0);
        // The master slider spans the full width but just the slider row, so with a display row it
        // covers 60 by 80 of 60 by 90.
        EXPECT_EQ (mixer->getMasterSlider().getBounds(), juce::Rectangle<int> (0, 0, c.bounds.getWidth(), c.sliderHeight));
        EXPECT_TRUE (mixer->getMasterSlider().isVisible());
        for (auto* display : mixer->getDisplayChannels())
            EXPECT_EQ (display->getY(), c.bounds.getHeight() - 10);
    }
}

TEST_F (ImgMixerTest, ThumbAndReadOnly)
{
    auto mixer = make (R"(slider="fader_5.png" thumb="13" readOnly="1")", 2);
    // An odd thumb length halves downwards: 13 / 2 gives 6.
    EXPECT_EQ (mixer->getMasterSlider().getLookAndFeel().getSliderThumbRadius (mixer->getMasterSlider()), 6);
    EXPECT_FALSE (mixer->getMasterSlider().isVisible());
    // Both flags start as true, so reading false proves that the call wrote them. The later check
    // for true starts from false in the same way.
    bool self = true, children = true;
    mixer->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    mixer->setReadOnly (false);
    EXPECT_TRUE (mixer->getMasterSlider().isVisible());
    mixer->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

TEST_F (ImgMixerTest, HostChangesMoveChannelsOnly)
{
    auto mixer = make (R"(slider="fader_5.png" display="led_3.png")", 3);
    // A marker value that no case below uses. If a host change moved the master slider, the
    // comparison with 0.3 would fail.
    mixer->getMasterSlider().setValue (0.3, juce::dontSendNotification);

    struct Case
    {
        int channel;
        float value;
        int sliderFrame, displayFrame;
    };
    // A frame is the value times the last frame index, rounded: 0.2 gives 0.8, slider frame 1, but
    // 0.4 on the three-frame display, frame 0. The last row brings channel 0 back down from 1.0.
    const Case cases[] = { { 0, 1.0f, 4, 2 }, { 1, 0.5f, 2, 1 }, { 2, 0.2f, 1, 0 }, { 0, 0.0f, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + " to " + juce::String (c.value));
        ParameterRecorder recorder (channel (c.channel));
        channel (c.channel).setNormalisedValue (c.value, true);
        deliver (channel (c.channel));

        EXPECT_EQ (mixer->getSliderChannels()[c.channel]->currentFrame, c.sliderFrame);
        EXPECT_EQ (mixer->getDisplayChannels()[c.channel]->currentFrame, c.displayFrame);
        EXPECT_DOUBLE_EQ (mixer->getMasterSlider().getValue(), 0.3);
        EXPECT_EQ (recorder.writes, 1);   // the host's own
        EXPECT_EQ (recorder.begins, 0);
    }
}

TEST_F (ImgMixerTest, FramesMoveAllChannelsTogether)
{
    auto mixer = make (R"(slider="fader_5.png" display="led_3.png")", 3);
    EXPECT_EQ (mixer->getNumFrames(), 5);

    struct Case
    {
        int frame;
        int sliderFrame, displayFrame;
    };
    // Frames are limited to 0 to 4, so 9 becomes 4 and -3 becomes 0. Displays follow the
    // proportion rather than the index: frame 2 of 4 is 0.5, which is frame 1 of 2.
    const Case cases[] = { { 4, 4, 2 }, { 2, 2, 1 }, { 9, 4, 2 }, { -3, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        ParameterRecorder recorder (channel (1));
        EXPECT_TRUE (mixer->setFrame (c.frame));
        EXPECT_EQ (mixer->getFrame(), c.sliderFrame);
        for (auto* ch : mixer->getSliderChannels())
            EXPECT_EQ (ch->currentFrame, c.sliderFrame);
        for (auto* ch : mixer->getDisplayChannels())
            EXPECT_EQ (ch->currentFrame, c.displayFrame);
        // Setting a frame moves the pictures without writing the watched parameter.
        EXPECT_EQ (recorder.writes, 0);
    }

    // With no channels there is nothing to move, so the frame count is 0 although the strip holds
    // five.
    auto empty = make (R"(slider="fader_5.png")", 0);
    EXPECT_FALSE (empty->setFrame (1));
    EXPECT_EQ (empty->getNumFrames(), 0);
}

TEST_F (ImgMixerTest, ChannelUnderTheMouse)
{
    auto mixer = make (R"(slider="fader_5.png" w="140" h="80")", 4);
    struct Case
    {
        float x;
        int channel;
    };
    // The width is split evenly, 140 / 4 = 35 pixels per channel, whatever the gaps between the
    // pictures. Positions outside the mixer go to the nearest end channel.
    const Case cases[] = { { 0.0f, 0 }, { 34.9f, 0 }, { 35.0f, 1 }, { 139.0f, 3 }, { 500.0f, 3 }, { -20.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (mixer->getChannelAt (c.x), c.channel) << c.x;

    // At zero width a channel has no width to divide by; the answer still has to be a usable
    // index.
    mixer->setSize (0, 80);
    EXPECT_EQ (mixer->getChannelAt (50.0f), 0);
}

TEST_F (ImgMixerTest, OneGestureOpenAtATime)
{
    auto mixer = make (R"(slider="fader_5.png" w="140" h="80")", 4);
    ParameterRecorder first (channel (0));
    ParameterRecorder second (channel (1));

    // Two writes to one channel share a gesture, and writing to another channel closes the first
    // gesture and opens its own.
    mixer->setChannel (0, 0.5f);
    mixer->setChannel (0, 0.6f);
    EXPECT_TRUE (channel (0).isGestureActive());
    mixer->setChannel (1, 0.7f);
    EXPECT_FALSE (channel (0).isGestureActive());
    EXPECT_TRUE (channel (1).isGestureActive());
    mixer->setChannel (7, 0.1f);   // no such channel
    EXPECT_TRUE (channel (1).isGestureActive());

    // A mixer that goes mid-touch closes its gesture.
    mixer.reset();
    EXPECT_FALSE (channel (1).isGestureActive());
    // Checked after the reset because the end of channel 1's gesture comes with the mixer's
    // destruction. The recorders watch the fixture's parameters, which are still alive.
    EXPECT_TRUE (first.isOneGestureAroundWrites());
    EXPECT_TRUE (second.isOneGestureAroundWrites());
    EXPECT_EQ (first.writes, 2);
}

//==============================================================================
// Touches through a real window. The slider strip is 80 high with no thumb, so the master
// slider reads 1 - y / 80 along the channel row.
class ImgMixerMouseTest : public ImgMixerTest
{
protected:
    // A skip issued in SetUp also keeps the test body from running, so no window is opened without
    // a display.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // 240 / 6 gives 40 pixels per channel, which the offset of 20 and the step of 40 in at()
    // depend on.
    std::unique_ptr<ImgMixer> makeSix() { return make (R"(slider="fader_5.png" w="240" h="80")", 6); }

    // Centre of channel i of the six, at the height that stands for value v.
    static juce::Point<float> at (int i, float v) { return { 20.0f + 40.0f * (float) i, 80.0f * (1.0f - v) }; }

    std::vector<std::unique_ptr<ParameterRecorder>> recordAll()
    {
        std::vector<std::unique_ptr<ParameterRecorder>> recorders;
        for (int i = 0; i < 6; ++i)
            recorders.push_back (std::make_unique<ParameterRecorder> (channel (i)));
        return recorders;
    }
};

TEST_F (ImgMixerMouseTest, PressAndFastDragFillEveryChannelPassed)
{
    auto mixer = makeSix();
    ControllerListenerCount editor;
    mixer->addListener (&editor);
    PeerWindow window (*mixer);
    auto recorders = recordAll();

    // One quick drag event from channel 0 to channel 3.
    window.touch (at (0, 0.8f), { at (3, 0.6f) });

    // The pointer jumps from channel 0 to 3, yet 1 and 2 are filled as well, and channel 0 is
    // overwritten from 0.8 to 0.6.
    const float expected[] = { 0.6f, 0.6f, 0.6f, 0.6f, 0.0f, 0.0f };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        // One pixel is worth 1 / 80 = 0.0125, so the tolerance allows for a position that is one
        // pixel off.
        EXPECT_NEAR (channel (i).getNormalisedValue(), expected[i], 0.02f);
        if (i < 4)
            EXPECT_TRUE (recorders[(size_t) i]->isOneGestureAroundWrites()) << recorders[(size_t) i]->events.joinIntoString (", ").toStdString();
        else
            EXPECT_EQ (recorders[(size_t) i]->begins, 0);
        EXPECT_FALSE (channel (i).isGestureActive());
    }
    // Channel 0 took the press value first.
    EXPECT_TRUE (recorders[0]->events.contains ("set " + channel (0).getText()));
    EXPECT_EQ (recorders[0]->writes, 2);
    // One call for the press and four for the channels filled by the drag; more are allowed.
    EXPECT_GE (editor.calls, 5);
    EXPECT_FALSE (mixer->isGestureOpen());
    EXPECT_EQ (mixer->getActiveChannel(), -1);
}

TEST_F (ImgMixerMouseTest, PaintingBackwardsAndChannelFrames)
{
    auto mixer = makeSix();
    PeerWindow window (*mixer);

    // Each drag event fills from the channel of the last event, that one included.
    window.touch (at (5, 1.0f), { at (4, 0.5f), at (1, 0.25f) });

    // The first drag sets 5 and 4 to 0.5, the second sets 4 down to 1 to 0.25. Channel 4 therefore
    // ends at 0.25, while 5 keeps 0.5.
    const float expected[] = { 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (channel (i).getNormalisedValue(), expected[i], 0.02f);
        deliver (channel (i));
        EXPECT_EQ (mixer->getSliderChannels()[i]->currentFrame, juce::roundToInt (expected[i] * 4.0f));
    }
}

TEST_F (ImgMixerMouseTest, AltCopiesThePressedChannel)
{
    auto mixer = makeSix();
    channel (2).setNormalisedValue (0.25f, false);
    PeerWindow window (*mixer);

    window.touch (at (2, 0.9f), { at (3, 0.1f), at (5, 0.7f) }, juce::ModifierKeys::altModifier);

    // The value comes from channel 2 as it was before the press, not from the pointer's height, so
    // 0.9, 0.1 and 0.7 leave no trace. Nothing is read from pixels, hence the tight tolerance.
    const float expected[] = { 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (channel (i).getNormalisedValue(), expected[i], 1.0e-6f) << i;
}

TEST_F (ImgMixerMouseTest, CtrlMovesOnlyThePressedChannel)
{
    auto mixer = makeSix();
    PeerWindow window (*mixer);
    auto recorders = recordAll();

    // Sent step by step because the press carries no modifier and Ctrl joins in with the drags.
    window.move (at (1, 0.5f));
    window.press (at (1, 0.5f));
    window.drag (at (3, 0.2f), juce::ModifierKeys::ctrlModifier);
    window.drag (at (4, 0.9f), juce::ModifierKeys::ctrlModifier);
    // Read from the master slider instead of assuming 0.9, so that channel 1 can be compared
    // without a pixel tolerance.
    const auto followed = (float) mixer->getMasterSlider().getValue();
    EXPECT_NEAR (channel (1).getNormalisedValue(), followed, 1.0e-6f);

    // Letting go of Ctrl does not resume painting until the next press.
    window.drag (at (5, 0.3f));
    window.release (at (5, 0.3f));

    EXPECT_NEAR (channel (1).getNormalisedValue(), followed, 1.0e-6f);
    EXPECT_FALSE (mixer->isPainting());
    EXPECT_TRUE (recorders[1]->isOneGestureAroundWrites());
    for (int i : { 0, 2, 3, 4, 5 })
    {
        EXPECT_EQ (recorders[(size_t) i]->writes, 0) << i;
        EXPECT_EQ (recorders[(size_t) i]->begins, 0) << i;
    }
}

TEST_F (ImgMixerMouseTest, ShiftAndRightButtonAreLeftToTheEditor)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    const Case cases[] = {
        { "shift", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { "right", {}, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto mixer = makeSix();
        PeerWindow window (*mixer);
        auto recorders = recordAll();

        window.touch (at (0, 0.8f), { at (3, 0.6f) }, c.keys, c.button);

        // Still at 0, so the press did not reach the master slider either; a plain touch would
        // have moved it.
        EXPECT_DOUBLE_EQ (mixer->getMasterSlider().getValue(), 0.0);
        for (auto& r : recorders)
        {
            EXPECT_EQ (r->writes, 0);
            EXPECT_EQ (r->begins, 0);
        }
    }
}

TEST_F (ImgMixerMouseTest, ReleaseWithShiftStillEndsTheGesture)
{
    auto mixer = makeSix();
    PeerWindow window (*mixer);
    ParameterRecorder recorder (channel (2));

    window.move (at (2, 0.5f));
    window.press (at (2, 0.5f));
    EXPECT_TRUE (channel (2).isGestureActive());
    // Shift keeps a press away from the mixer, but a gesture that is already open has to end on
    // release whatever keys are held.
    window.release (at (2, 0.5f), juce::ModifierKeys::shiftModifier);

    EXPECT_FALSE (channel (2).isGestureActive());
    EXPECT_FALSE (mixer->isGestureOpen());
    EXPECT_TRUE (recorder.isOneGestureAroundWrites());
    EXPECT_FALSE (mixer->getMasterSlider().isMouseButtonDown());
}

TEST_F (ImgMixerMouseTest, ReadOnlyMixerIgnoresClicks)
{
    auto mixer = make (R"(slider="fader_5.png" w="240" h="80" readOnly="true")", 6);
    PeerWindow window (*mixer);
    auto recorders = recordAll();

    // The same touch fills four channels in the fast drag test; here no parameter may be written.
    window.touch (at (0, 0.8f), { at (3, 0.6f) });

    for (auto& r : recorders)
        EXPECT_EQ (r->writes, 0);
}
} // namespace
