/*
 * Covers how an ImgKeyboard turns child elements into keys, chooses their frames and stays in step
 * with a MIDI keyboard state. Children take consecutive notes from the start of the range, and
 * their images set where the keys lie. A key is moved either by setKeyDown, which changes the
 * drawing directly, or by followKeyboardState, which copies the notes held in the state and
 * overrules the first. Keyboards built from one skin share the state of its manager, so a note
 * outlives the keyboard that played it. The mouse tests at the end need a display.
 */
#include <gtest/gtest.h>

#include "widgets/ImgKeyboard.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// Keys: white keys 20 wide and 80 high, black keys 12 wide and 50 high; "wide_8.png" is a key
// with one neighbour on each side; the shadow strip has the ten frames of the five black keys.
class ImgKeyboardTest : public ::testing::Test
{
protected:
    ImgKeyboardTest()
    {
        skin.addImage ("white_2.png", makeStrip (2, 20, 80));
        skin.addImage ("black_2.png", makeStrip (2, 12, 50));
        skin.addImage ("three_3.png", makeStrip (3, 20, 80));
        skin.addImage ("wide_8.png", makeStrip (8, 20, 80));
        skin.addImage ("right_4.png", makeStrip (4, 20, 80));
        // A shadow frame is 6 by 40 pixels, so the point 3 to the right and 20 down from its
        // corner is its centre. The shadow test samples that point.
        skin.addImage ("shadow_10.png", makeStrip (10, 6, 40));
    }

    // The box is 200 wide while an octave of images covers only 140, which leaves room for a mouse
    // position inside the component but past the last key.
    std::unique_ptr<ImgKeyboard> make (const juce::String& attributes, const juce::String& children = {})
    {
        return std::make_unique<ImgKeyboard> (element ("<ImgKeyboard x=\"3\" y=\"4\" w=\"200\" h=\"90\" " + attributes + ">"
                                                       + children + "</ImgKeyboard>"),
                                              skin);
    }

    // One octave from C (note 60) drawn with images, keys side by side from x = 0.
    std::unique_ptr<ImgKeyboard> makeOctave (const juce::String& attributes = {})
    {
        juce::String children;
        int x = 0;
        // Children carry no note number, so they must be written in note order, black keys between
        // the white ones. Only a white key moves x on. For note 61 x is already 20, which puts the
        // 12-wide black key at 14, centred on the border between notes 60 and 62.
        for (int note = 60; note <= 71; ++note)
        {
            if (ImgKeyboard::isBlackNote (note))
                children << "<key x=\"" << (x - 6) << "\" y=\"0\" img=\"black_2.png\"/>";
            else
            {
                children << "<key x=\"" << x << "\" y=\"0\" img=\"white_2.png\"/>";
                x += 20;
            }
        }
        return make ("firstKey=\"60\" lastKey=\"71\" " + attributes, children);
    }

    // The skin keeps a pointer into params, so params has to be declared before it.
    ControlParameters params;
    ControlSkin skin { &params.manager };
};

TEST_F (ImgKeyboardTest, RangeAndKeysFromTheElement)
{
    struct Case
    {
        const char* attributes;
        int children;
        int rangeStart, rangeEnd;
        int firstWithImage, lastWithImage;   // -1: none
    };
    // Range ends are limited to MIDI notes: -5 becomes 0 and 300 becomes 127, which is also the
    // end when lastKey is absent. Three children from note 36 reach 38. Twelve children from 120
    // fill the eight notes up to 127, and the other four are dropped.
    const Case cases[] = {
        { "", 0, 0, 127, -1, -1 },
        { R"(firstKey="36" lastKey="96")", 3, 36, 96, 36, 38 },
        { R"(firstKey="-5" lastKey="300")", 2, 0, 127, 0, 1 },
        // Children past note 127 have no key and are ignored.
        { R"(firstKey="120")", 12, 120, 127, 120, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        juce::String children;
        for (int i = 0; i < c.children; ++i)
            children << "<key x=\"" << (i * 20) << "\" img=\"white_2.png\"/>";

        auto keyboard = make (c.attributes, children);
        EXPECT_EQ (keyboard->getBounds(), juce::Rectangle<int> (3, 4, 200, 90));
        EXPECT_EQ (keyboard->getRangeStart(), c.rangeStart);
        EXPECT_EQ (keyboard->getRangeEnd(), c.rangeEnd);

        // All 128 notes are searched, not just the range, so an image that landed on a key outside
        // it would show up in first or last.
        int first = -1, last = -1;
        for (int note = 0; note < 128; ++note)
            if (keyboard->getKey (note).hasImage())
            {
                if (first < 0)
                    first = note;
                last = note;
            }
        EXPECT_EQ (first, c.firstWithImage);
        EXPECT_EQ (last, c.lastWithImage);
    }
}

TEST_F (ImgKeyboardTest, BuiltByTheFactory)
{
    // The child is tagged k here and key elsewhere, and it must give a key all the same. This
    // pointer owns the keyboard, and the skin has to find that very object by its name.
    std::unique_ptr<juce::Component> built (skin.createComponent (element (R"(<ImgKeyboard name="keys" w="100" h="50" firstKey="48"><k img="white_2.png"/></ImgKeyboard>)")));
    auto* keyboard = dynamic_cast<ImgKeyboard*> (built.get());
    ASSERT_NE (keyboard, nullptr);
    EXPECT_EQ (skin.findComponent ("keys"), built.get());
    EXPECT_TRUE (keyboard->getKey (48).hasImage());
    EXPECT_FALSE (keyboard->getKey (49).hasImage());
}

TEST_F (ImgKeyboardTest, TypingPlaysNothingAndJuceDrawingIsHidden)
{
    auto keyboard = make ("");
    // An alpha of zero makes the parts that JUCE paints itself invisible, so that only the images
    // show.
    EXPECT_EQ (keyboard->findColour (juce::MidiKeyboardComponent::whiteNoteColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (keyboard->findColour (juce::MidiKeyboardComponent::shadowColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (keyboard->findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId), juce::Colour (0x00FFFFFF));

    // JUCE's keyboard component can play notes from the computer keyboard, and 'a' is among its
    // default keys. Both handlers are called directly, and neither may switch a note on.
    keyboard->keyPressed (juce::KeyPress ('a'));
    keyboard->keyStateChanged (true);
    // The mask 0xffff covers all 16 MIDI channels, so a note on any of them would be found.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (keyboard->getKeyboardState().isNoteOnForChannels (0xffff, note)) << note;
}

TEST_F (ImgKeyboardTest, KeyGeometryFollowsTheImages)
{
    auto keyboard = makeOctave();

    struct Case
    {
        int note;
        float start, end;
    };
    // Note 61 runs from 20 - 6 = 14 to 14 + 12 = 26 and overlaps both its white neighbours. Note
    // 71 is the seventh white key and starts at 6 * 20 = 120.
    const Case cases[] = { { 60, 0.0f, 20.0f }, { 61, 14.0f, 26.0f }, { 62, 20.0f, 40.0f }, { 71, 120.0f, 140.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        // The absurd key width of 999 must have no effect where an image gives the position.
        const auto range = keyboard->getKeyPosition (c.note, 999.0f);
        EXPECT_FLOAT_EQ (range.getStart(), c.start);
        EXPECT_FLOAT_EQ (range.getEnd(), c.end);
    }

    // Black keys are hit as long as their images are.
    EXPECT_FLOAT_EQ (keyboard->getBlackNoteLengthProportion(), 50.0f / 80.0f);

    // A key without an image keeps JUCE's rule.
    auto plain = make ("");
    juce::MidiKeyboardState state;
    // A keyboard built from a bare state has no images and gives the values to compare with. It
    // refers to the state, which is therefore declared first, and it gets the same bounds.
    ImgKeyboard reference (state, "reference");
    reference.setBounds (plain->getBounds());
    EXPECT_EQ (plain->getKeyPosition (64, 17.0f), reference.getKeyPosition (64, 17.0f));
}

TEST_F (ImgKeyboardTest, NeighbourFrames)
{
    // Note 60 with one neighbour on each side: bits from the top are note 61, then note 59.
    struct Case
    {
        bool below, self, above;
        int frame;
    };
    // The frame is a sum of bits: 1 for the key below, 2 for the key above and 4 for the key
    // itself. Below and self together give 1 + 4 = 5, and the eight frames cover every
    // combination.
    const Case cases[] = {
        { false, false, false, 0 }, { true, false, false, 1 }, { false, false, true, 2 }, { true, false, true, 3 },
        { false, true, false, 4 },  { true, true, false, 5 },  { false, true, true, 6 },  { true, true, true, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.below) + juce::String ((int) c.self) + juce::String ((int) c.above));
        auto keyboard = make (R"(firstKey="59" lastKey="61")",
                              R"(<key img="white_2.png"/><key x="20" img="wide_8.png" left="1" right="1"/><key x="40" img="white_2.png"/>)");
        // Key 61 is set after key 60, so key 60 must work out its frame again when a neighbour
        // changes, not only when it is pressed itself.
        keyboard->setKeyDown (59, c.below);
        keyboard->setKeyDown (60, c.self);
        keyboard->setKeyDown (61, c.above);

        EXPECT_EQ (keyboard->getKey (60).currentFrame, c.frame);
        // Two neighbours take up the two lowest bits, which leaves 4 as the value for the key's
        // own press.
        EXPECT_EQ (keyboard->getKey (60).pressedOffset, 4);
        // The neighbours have no neighbours of their own: released 0, pressed 1.
        EXPECT_EQ (keyboard->getKey (59).currentFrame, c.below ? 1 : 0);
        EXPECT_EQ (keyboard->getKey (61).currentFrame, c.above ? 1 : 0);
    }
}

TEST_F (ImgKeyboardTest, FrameCountEdgeCases)
{
    struct Case
    {
        const char* what;
        const char* key;
        int pressNote;   // pressed besides nothing
        int expectedFrame;
    };
    // With no neighbours a press shows frame 1, even when a third frame exists. The last case asks
    // for far more neighbours than an integer has bits and must still end inside the strip, on
    // frame 7 of the eight.
    const Case cases[] = {
        { "two frames released", R"(img="white_2.png")", -1, 0 },
        { "two frames pressed", R"(img="white_2.png")", 60, 1 },
        { "three frames pressed shows frame 1", R"(img="three_3.png")", 60, 1 },
        { "black neighbour above sets the bit only", R"(img="right_4.png" right="1")", 61, 1 },
        { "more bits than frames shows the last", R"(img="white_2.png" right="1")", 61, 1 },
        { "huge neighbour counts stay bounded", R"(img="wide_8.png" left="100000" right="100000")", 0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto keyboard = make (R"(firstKey="60" lastKey="61")", juce::String ("<key ") + c.key + "/>");
        // In the released case the note is -1, so setKeyDown has to accept a number that belongs
        // to no key and leave the drawing alone.
        keyboard->setKeyDown (c.pressNote, true);
        EXPECT_EQ (keyboard->getKey (60).currentFrame, c.expectedFrame);
        // A pressed neighbour may change the frame of key 60 but must not make the key itself
        // count as down.
        EXPECT_FALSE (keyboard->isKeyDown (60) && c.pressNote != 60);
    }
}

// The state and the drawing are separate: a note on or off shows once followKeyboardState runs.
// The test calls it after each change, so it does not depend on timing.
TEST_F (ImgKeyboardTest, KeysFollowTheKeyboardState)
{
    auto keyboard = makeOctave();
    auto& state = keyboard->getKeyboardState();

    state.noteOn (1, 64, 1.0f);
    keyboard->followKeyboardState();
    EXPECT_TRUE (keyboard->isKeyDown (64));
    EXPECT_EQ (keyboard->getKey (64).currentFrame, 1);

    state.noteOff (1, 64, 0.0f);
    keyboard->followKeyboardState();
    EXPECT_FALSE (keyboard->isKeyDown (64));
    EXPECT_EQ (keyboard->getKey (64).currentFrame, 0);

    // A key drawn down by hand without a note in the state comes back up at the next tick.
    keyboard->setKeyDown (62, true);
    keyboard->followKeyboardState();
    EXPECT_FALSE (keyboard->isKeyDown (62));
}

TEST_F (ImgKeyboardTest, EveryKeyboardPlaysIntoTheManagersOneState)
{
    auto first = makeOctave();
    auto second = makeOctave();
    auto& managerState = params.manager.getKeyboardState();
    EXPECT_EQ (&first->getKeyboardState(), &managerState);
    EXPECT_EQ (&second->getKeyboardState(), &managerState);

    // A note played on one keyboard shows on the other.
    first->getKeyboardState().noteOn (1, 67, 1.0f);
    // The second keyboard received no call about the note; it can only learn of it from the shared
    // state.
    second->followKeyboardState();
    EXPECT_TRUE (second->isKeyDown (67));

    // A skin reload builds the keyboards again: the held note is still held and drawn.
    first.reset();
    second.reset();
    // Both keyboards are destroyed by now, so the note must be kept by the manager, and their
    // destructors must not have released it.
    EXPECT_TRUE (managerState.isNoteOn (1, 67));
    auto rebuilt = makeOctave();
    rebuilt->followKeyboardState();
    EXPECT_TRUE (rebuilt->isKeyDown (67));
    EXPECT_EQ (rebuilt->getKey (67).currentFrame, 1);
    // Channel 0 means every channel in JUCE, so the held note is cleared before the keyboard
    // without a manager is tried.
    managerState.allNotesOff (0);

    // A skin without a manager still gets a state of its own.
    ControlSkin bare { nullptr };
    bare.addImage ("white_2.png", makeStrip (2, 20, 80));
    ImgKeyboard lone (element (R"(<ImgKeyboard x="0" y="0" w="40" h="90" firstKey="60"><key x="0" y="0" img="white_2.png"/></ImgKeyboard>)"), bare);
    EXPECT_NE (&lone.getKeyboardState(), &managerState);
    lone.getKeyboardState().noteOn (1, 60, 1.0f);
    lone.followKeyboardState();
    EXPECT_TRUE (lone.isKeyDown (60));
}

TEST_F (ImgKeyboardTest, BlackKeyShadows)
{
    struct Case
    {
        int note;
        bool down;
        int frame;
    };
    // The frame is twice the key's place among the five black keys, plus one when it is down. Note
    // 68 is the fourth, at place 3, so pressed it shows 2 * 3 + 1 = 7.
    const Case cases[] = { { 61, false, 0 }, { 61, true, 1 }, { 63, true, 3 }, { 66, false, 4 }, { 68, true, 7 }, { 70, false, 8 }, { 70, true, 9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + (c.down ? " down" : " up"));
        auto keyboard = makeOctave (R"(blackKeyShadow="shadow_10.png" blackKeyShadowOfsX="2" blackKeyShadowOfsY="5")");
        keyboard->setKeyDown (c.note, c.down);

        juce::Image image (juce::Image::ARGB, 200, 90, true);
        {
            // The graphics context lives only in this block, so drawing is finished before pixels
            // are read.
            juce::Graphics g (image);
            keyboard->paintOverChildren (g);
        }
        const int s = (int) keyboard->getKeyPosition (c.note, 0.0f).getStart();
        // The offsets 2 and 5 come from the attributes, and 3 and 20 lead to the centre of the
        // shadow. For note 61 that is x = 14 + 2 + 3 = 19 and y = 25.
        const auto pixel = image.getPixelAt (s + 2 + 3, 5 + 20);
        // The test strips carry the frame number in their colour, low byte in red and high byte in
        // green. The fixed blue value tells a painted frame 0 from an untouched, empty pixel.
        EXPECT_EQ (pixel.getRed() + 256 * pixel.getGreen(), c.frame);
        EXPECT_EQ (pixel.getBlue(), 0x80);
    }

    // Without the attribute nothing is drawn over the keys.
    auto plain = makeOctave();
    juce::Image image (juce::Image::ARGB, 200, 90, true);
    {
        juce::Graphics g (image);
        plain->paintOverChildren (g);
    }
    // An unshifted shadow of note 61 would cover x 14 to 20 and y 0 to 40, so this point would not
    // be transparent if one were drawn.
    EXPECT_EQ (image.getPixelAt (16, 25).getAlpha(), 0);
}

TEST_F (ImgKeyboardTest, KeysDrawTheirFrameAtTheirPlace)
{
    auto keyboard = makeOctave();
    keyboard->setTopLeftPosition (0, 0);
    keyboard->setKeyDown (62, true);

    juce::Image image (juce::Image::ARGB, 200, 90, true);
    {
        juce::Graphics g (image);
        keyboard->paintEntireComponent (g, false);
    }
    struct Case
    {
        int x, y, frame;
    };
    // At y 70 the points lie below the black keys, which end at 50, and hit notes 60, 62 and 64.
    // The last point lies on key 62 too, which is pressed, but the released black key 61 covers it
    // from 14 to 26, so frame 0 proves that black keys are drawn on top.
    const Case cases[] = { { 5, 70, 0 }, { 30, 70, 1 }, { 50, 70, 0 }, { 20, 20, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        const auto pixel = image.getPixelAt (c.x, c.y);
        EXPECT_EQ (pixel.getRed() + 256 * pixel.getGreen(), c.frame);
        EXPECT_EQ (pixel.getBlue(), 0x80);
    }
}

TEST_F (ImgKeyboardTest, HostileRangeBuildsWithoutKeys)
{
    // A first key above the last key leaves the range as JUCE makes it; nothing breaks.
    auto keyboard = make (R"(firstKey="90" lastKey="30")", R"(<key img="white_2.png"/>)");
    juce::Image image (juce::Image::ARGB, 200, 90, true);
    juce::Graphics g (image);
    keyboard->paintEntireComponent (g, false);
    keyboard->followKeyboardState();

    // Coordinates far outside any screen are bounded before image sizes are added to them.
    auto far = make (R"(firstKey="60" blackKeyShadow="shadow_10.png" blackKeyShadowOfsX="2147483647")",
                     R"(<key x="2147483647" y="-2147483648" img="white_2.png"/>)");
    const auto range = far->getKeyPosition (60, 0.0f);
    EXPECT_GT (range.getEnd(), range.getStart());
    // Adding a width to the largest int would overflow. Even as a float the position would be too
    // coarse, with steps of 128 or more at that size, so a length of exactly 20 shows that the
    // coordinate was bounded first.
    EXPECT_FLOAT_EQ (range.getLength(), 20.0f);
    far->paintEntireComponent (g, false);
}

//==============================================================================
class ImgKeyboardMouseTest : public ImgKeyboardTest
{
protected:
    // Skipping before the body runs means that no PeerWindow is created without a display.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (ImgKeyboardMouseTest, DragAcrossThreeKeys)
{
    auto keyboard = makeOctave();
    PeerWindow window (*keyboard);
    auto& state = keyboard->getKeyboardState();

    struct Step
    {
        float x;
        int held;
    };
    // A height of 70 is below the black keys, so x alone decides: 10, 30 and 50 are the middles of
    // the white keys 60, 62 and 64.
    const Step steps[] = { { 10.0f, 60 }, { 30.0f, 62 }, { 50.0f, 64 } };

    window.move ({ steps[0].x, 70.0f });
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        const auto& s = steps[i];
        SCOPED_TRACE (s.held);
        if (i == 0)
            window.press ({ s.x, 70.0f });
        else
            window.drag ({ s.x, 70.0f });

        EXPECT_EQ (keyboard->getHeldNote(), s.held);
        // Checks all three keys after every step, since moving on must also release the key left
        // behind. The drawing flag, the MIDI state and the frame have to agree.
        for (int note : { 60, 62, 64 })
        {
            EXPECT_EQ (keyboard->isKeyDown (note), note == s.held) << note;
            EXPECT_EQ (state.isNoteOn (1, note), note == s.held) << note;
            EXPECT_EQ (keyboard->getKey (note).currentFrame, note == s.held ? 1 : 0) << note;
        }
    }

    window.release ({ 50.0f, 70.0f });
    // A held note of -1 means that the mouse holds no key.
    EXPECT_EQ (keyboard->getHeldNote(), -1);
    for (int note : { 60, 62, 64 })
    {
        EXPECT_FALSE (keyboard->isKeyDown (note)) << note;
        EXPECT_FALSE (state.isNoteOn (1, note)) << note;
    }
}

TEST_F (ImgKeyboardMouseTest, ReleaseOutsideTheKeysIsCorrectedByTheState)
{
    auto keyboard = makeOctave();
    PeerWindow window (*keyboard);

    window.move ({ 10.0f, 70.0f });
    window.press ({ 10.0f, 70.0f });
    // The point is still inside the 200-wide component, so the keyboard goes on receiving the
    // mouse although no key image is there.
    window.drag ({ 170.0f, 70.0f });   // beyond the last key's image
    window.release ({ 170.0f, 70.0f });

    // The keys are checked only after following the state, so the rule tested is that no note is
    // left in it and that the drawing catches up.
    keyboard->followKeyboardState();
    for (int note = 60; note <= 71; ++note)
        EXPECT_FALSE (keyboard->isKeyDown (note)) << note;
}
} // namespace
