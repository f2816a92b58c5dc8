/*
 * Exercises a room plan in which two microphones and two speakers sit in a rectangle sized by
 * parameters. The fixture registers the parameters, builds the widget from an XML element and
 * changes values through set, so data runs from parameter to pixel layout; the drag tests check
 * the way back, from a dropped pixel to parameter values. Zoom enlarges the room inside a viewport
 * that scrolls over it. Wheel and hover handlers are called directly with made-up events, while
 * dragging and panning go through a window and are skipped without a display. Parameter values
 * outlive a widget, so loops that build a fresh one set their values first.
 */
#include <gtest/gtest.h>

#include "widgets/RoomVisualizer.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// Builds an event that can be handed to a handler without a window. The press position and press
// time equal the event's own and it counts as not dragged, so it stands for a hovering pointer or
// a wheel turn, not for a drag. The caller picks the time because the wheel handler treats two
// events with the same time as one.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::Time t, juce::ModifierKeys mods = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, t, p, t, 1, false);
}

// The empty braces zero the remaining fields, so there is no horizontal movement and no flag is
// set.
juce::MouseWheelDetails wheelBy (float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    return details;
}

// A room 300 pixels at its larger side, with every parameter bound: room sizes from 0 to 100,
// positions from 0 to 100, angles from -180 to 180.
class RoomVisualizerTest : public ::testing::Test
{
protected:
    // Registers fourteen parameters with running indices from 1: two room sizes, then X, Y and A
    // for four objects. The defaults are 0, so a room has no area until a test sets RoomW and
    // RoomL, and an object left alone sits at the bottom-left corner of the plan once there is
    // one.
    RoomVisualizerTest()
    {
        int index = 1;
        for (auto* name : { "RoomW", "RoomL" })
            manager.addParameter (new FloatParameter (index++, name, 0.0f, 100.0f, 0.0f));
        for (auto* object : { "M1", "M2", "S1", "S2" })
        {
            manager.addParameter (new FloatParameter (index++, juce::String (object) + "X", 0.0f, 100.0f, 0.0f));
            manager.addParameter (new FloatParameter (index++, juce::String (object) + "Y", 0.0f, 100.0f, 0.0f));
            manager.addParameter (new FloatParameter (index++, juce::String (object) + "A", -180.0f, 180.0f, 0.0f));
        }
    }

    // Position 7, 8 is deliberately not the origin, so a widget that ignored x and y would fail
    // the bounds check; the mouse tests move it back to 0, 0. Text in extra goes in as further
    // attributes just before the element closes.
    std::unique_ptr<RoomVisualizer> make (int w = 300, int h = 300, const juce::String& extra = {})
    {
        return std::make_unique<RoomVisualizer> (
            element ("<RoomVisualizer name=\"room\" x=\"7\" y=\"8\" w=\"" + juce::String (w) + "\" h=\"" + juce::String (h) + "\""
                     " roomWidthParam=\"RoomW\" roomLengthParam=\"RoomL\""
                     " mic1XParam=\"M1X\" mic1YParam=\"M1Y\" mic1AngleParam=\"M1A\""
                     " mic2XParam=\"M2X\" mic2YParam=\"M2Y\" mic2AngleParam=\"M2A\""
                     " spk1XParam=\"S1X\" spk1YParam=\"S1Y\" spk1AngleParam=\"S1A\""
                     " spk2XParam=\"S2X\" spk2YParam=\"S2Y\" spk2AngleParam=\"S2A\" " + extra + "/>"),
            skin);
    }

    // The result is dereferenced unchecked, so the name has to be one registered by the
    // constructor.
    Parameter& p (const char* name) { return *manager.getParameterByName (name); }

    // Writes the value and then runs deliver on the same parameter, so a widget that already
    // exists has reacted by the time this returns. Tests read its layout on the very next line.
    void set (const char* name, float value)
    {
        p (name).setValue (value, true);
        deliver (p (name));
    }

    // Declared before the skin, which takes its address: members are built in this order and
    // destroyed in reverse, so the skin does not outlive the manager.
    ParameterManager manager;
    ControlSkin skin { &manager };
};

TEST_F (RoomVisualizerTest, BuildsFromItsElement)
{
    auto visualizer = make (300, 200, R"(mic2Col="#ff0000ff" spk2Col="80112233")");
    auto& room = visualizer->getRoom();

    EXPECT_EQ (visualizer->getName(), "room");
    EXPECT_EQ (visualizer->getBounds(), juce::Rectangle<int> (7, 8, 300, 200));
    EXPECT_EQ (room.viewport.getParentComponent(), visualizer.get());
    EXPECT_EQ (room.viewport.getBounds(), visualizer->getLocalBounds());
    EXPECT_EQ (room.viewport.getViewedComponent(), &room);
    EXPECT_EQ (room.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
    EXPECT_FALSE (room.viewport.getWantsKeyboardFocus());
    // The larger side of 300 x 200 counts, not the width as such; the size table below repeats
    // this with a 200 x 300 widget.
    EXPECT_EQ (room.availableSize, 300);
    EXPECT_EQ (room.zoom, 1.0f);

    struct Case
    {
        RoomVisualizer::Room::Object* object;
        const char* name;
        bool speaker;
        int justification;
        juce::uint32 colour;
        const char* x;
    };
    // Two colours come from the element and two are defaults. The mic2 colour is written with a
    // leading # and the spk2 colour without, and both are read as alpha, red, green, blue, so
    // 80112233 keeps its half-transparent alpha.
    const Case cases[] = {
        { &room.mic1, "M1", false, 10, 0xff008000, "M1X" },
        { &room.mic2, "M2", false, 9, 0xff0000ff, "M2X" },
        { &room.speaker1, "S1", true, 18, 0xffff0000, "S1X" },
        { &room.speaker2, "S2", true, 17, 0x80112233, "S2X" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.object->name, c.name);
        EXPECT_EQ (c.object->isSpeaker, c.speaker);
        EXPECT_EQ (c.object->captionJustification, c.justification);
        EXPECT_EQ (c.object->colour.getARGB(), c.colour);
        EXPECT_EQ (c.object->xParameter, &p (c.x));
        EXPECT_EQ (c.object->getNumParameters(), 3);
    }

    // A name the manager does not hold leaves that parameter unbound.
    auto partial = std::make_unique<RoomVisualizer> (element (R"(<RoomVisualizer w="100" h="100" roomWidthParam="Nothing" mic1XParam="M1X"/>)"), skin);
    EXPECT_EQ (partial->getRoom().roomWidthParameter, nullptr);
    EXPECT_EQ (partial->getRoom().mic1.xParameter, &p ("M1X"));
    EXPECT_EQ (partial->getRoom().mic1.yParameter, nullptr);
    EXPECT_EQ (partial->getRoom().getWidth(), 0);
}

TEST_F (RoomVisualizerTest, BuiltByTheFactory)
{
    // The caller takes ownership of the raw pointer it gets. The skin can still find the component
    // by name, and the parameters are bound just as when the widget is constructed directly.
    std::unique_ptr<juce::Component> built (skin.createComponent (element (R"(<RoomVisualizer name="rv" w="120" h="80" roomWidthParam="RoomW"/>)")));
    auto* visualizer = dynamic_cast<RoomVisualizer*> (built.get());
    ASSERT_NE (visualizer, nullptr);
    EXPECT_EQ (skin.findComponent ("rv"), built.get());
    EXPECT_EQ (visualizer->getRoom().roomWidthParameter, &p ("RoomW"));
}

TEST_F (RoomVisualizerTest, RoomSizeAndObjectPlaces)
{
    struct Case
    {
        int w, h;
        float roomW, roomL;
        float x, y;
        juce::Rectangle<int> room;
        juce::Point<float> position;
    };
    // One unit is 3 pixels here, 300 pixels over the parameter maximum of 100, so 10 x 20 gives 30
    // x 60. Positions span the size minus one and y runs upwards: x is 5 / 10 * 29 = 14.5 and y is
    // (1 - 10 / 20) * 59 = 29.5. In the second case y = 0 therefore lands on the bottom row, 149.
    const Case cases[] = {
        { 300, 300, 10.0f, 20.0f, 5.0f, 10.0f, { 0, 0, 30, 60 }, { 14.5f, 29.5f } },
        { 300, 200, 100.0f, 50.0f, 0.0f, 0.0f, { 0, 0, 300, 150 }, { 0.0f, 149.0f } },
        { 200, 300, 100.0f, 100.0f, 100.0f, 100.0f, { 0, 0, 300, 300 }, { 299.0f, 0.0f } },
        // Values outside the room are held at its edges.
        { 300, 300, 10.0f, 10.0f, 50.0f, 50.0f, { 0, 0, 30, 30 }, { 29.0f, 0.0f } },
        // No room: the objects stay where they were.
        { 300, 300, 0.0f, 20.0f, 5.0f, 5.0f, { 0, 0, 0, 60 }, { 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.roomW) + " x " + juce::String (c.roomL));
        set ("RoomW", c.roomW);
        set ("RoomL", c.roomL);
        set ("M1X", c.x);
        set ("M1Y", c.y);
        // The values are set before the widget exists, so this checks the layout done at
        // construction. Later changes are covered by the next test.
        auto visualizer = make (c.w, c.h);
        auto& room = visualizer->getRoom();

        EXPECT_EQ (room.getBounds(), c.room);
        EXPECT_EQ (room.mic1.position, c.position);
        // Follows the pixel size: 30 x 60 gives the root of 4500, about 67.08, and the case
        // without width still gives 60.
        EXPECT_FLOAT_EQ (room.diagonal, std::sqrt ((float) (c.room.getWidth() * c.room.getWidth() + c.room.getHeight() * c.room.getHeight())));
    }
}

TEST_F (RoomVisualizerTest, ParameterChangesMoveObjectsAndResetTheView)
{
    set ("RoomW", 100.0f);
    set ("RoomL", 100.0f);
    set ("S1X", 50.0f);
    set ("S1Y", 50.0f);
    auto visualizer = make();
    auto& room = visualizer->getRoom();
    // The view has to be away from the origin first, or the reset checked below would pass without
    // anything happening.
    room.setZoom (4.0f, { 150, 150 });
    ASSERT_NE (room.viewport.getViewPosition(), juce::Point<int> (0, 0));

    // A new room size moves the speaker on the plan, but that is layout only. Writing the value
    // back would turn one change of RoomW into edits of the object parameters.
    ParameterRecorder recorder (p ("S1X"));
    set ("RoomW", 50.0f);

    // The zoom survives the change while the scroll position does not: 50 units * 3 pixels * zoom
    // 4 = 600.
    EXPECT_EQ (room.getWidth(), 600);
    EXPECT_EQ (room.viewport.getViewPosition(), juce::Point<int> (0, 0));
    EXPECT_FLOAT_EQ (room.speaker1.position.x, 599.0f);   // 50 of 50
    EXPECT_EQ (recorder.writes, 0);

    struct Angle
    {
        const char* parameter;
        RoomVisualizer::Room::Object* object;
        float value, angle;
    };
    // Speakers are turned by half a circle against their parameter, so 30 becomes 210 and -90
    // becomes 90. Microphones take the value as it is.
    const Angle angles[] = {
        { "S1A", &room.speaker1, 30.0f, 210.0f },
        { "M1A", &room.mic1, 30.0f, 30.0f },
        { "S2A", &room.speaker2, -90.0f, 90.0f },
    };
    for (const auto& a : angles)
    {
        SCOPED_TRACE (a.parameter);
        set (a.parameter, a.value);
        EXPECT_FLOAT_EQ (a.object->angle, a.angle);
    }
}

TEST_F (RoomVisualizerTest, WheelZoomSteps)
{
    set ("RoomW", 10.0f);
    set ("RoomL", 20.0f);
    auto visualizer = make();
    auto& room = visualizer->getRoom();
    auto time = juce::Time::getCurrentTime();

    struct Step
    {
        float delta;
        bool sameTime;
        float zoom;
        int w, h;
    };
    // The sign of the delta picks the direction and its size is ignored: 0.5 doubles the zoom just
    // as 1 does, and -3 halves it once. The rows build on each other, since the zoom carries over
    // from one to the next.
    const Step steps[] = {
        { -1.0f, false, 1.0f, 30, 60 },   // no step below 1
        { 1.0f, false, 2.0f, 60, 120 },
        { 1.0f, true, 2.0f, 60, 120 },    // the same event twice counts once
        { 0.5f, false, 4.0f, 120, 240 },
        { 0.0f, false, 2.0f, 60, 120 },   // no movement counts as down
        { -3.0f, false, 1.0f, 30, 60 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.delta) + (s.sameTime ? " again" : ""));
        // A fresh time makes this a new event. Without the step the handler would take it for a
        // repeat and leave the zoom alone.
        if (! s.sameTime)
            time += juce::RelativeTime::milliseconds (10);
        room.mouseWheelMove (eventAt (room, { 5.0f, 5.0f }, time), wheelBy (s.delta));
        EXPECT_EQ (room.zoom, s.zoom);
        EXPECT_EQ (room.getWidth(), s.w);
        EXPECT_EQ (room.getHeight(), s.h);
    }

    // Up to 512 and no further.
    for (int i = 0; i < 12; ++i)
    {
        // Nine doublings lead from 1 to 512, so the last three of the twelve turns run into the
        // limit.
        time += juce::RelativeTime::milliseconds (10);
        room.mouseWheelMove (eventAt (room, { 5.0f, 5.0f }, time), wheelBy (1.0f));
    }
    EXPECT_EQ (room.zoom, 512.0f);
}

TEST_F (RoomVisualizerTest, ZoomKeepsThePointUnderTheMouse)
{
    set ("RoomW", 100.0f);
    set ("RoomL", 100.0f);
    auto visualizer = make();
    auto& room = visualizer->getRoom();

    struct Case
    {
        float zoom;
        juce::Point<int> mouse;   // room pixels
    };
    // The cases form one sequence: zoom and scroll position left by one are the start of the next.
    // This covers zooming in from an already scrolled view and zooming out again.
    const Case cases[] = { { 2.0f, { 150, 150 } }, { 4.0f, { 200, 100 } }, { 2.0f, { 500, 300 } }, { 1.0f, { 250, 250 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.zoom));
        const auto view = room.viewport.getViewPosition();
        // The mouse is given in room pixels, so taking off the scroll position tells where it
        // stands in the visible part. That is the place the point has to keep.
        const auto onScreen = c.mouse - view;
        // The fraction is taken before setZoom, because the call changes the room's size. It
        // divides by the size minus one, as the object positions do.
        const float rx = (float) c.mouse.x / (float) (room.getWidth() - 1);
        const float ry = (float) c.mouse.y / (float) (room.getHeight() - 1);

        room.setZoom (c.zoom, c.mouse);

        const int expectedW = juce::roundToInt (300.0f * c.zoom);
        ASSERT_EQ (room.getWidth(), expectedW);
        // First case: 150 / 299 of 599 is 300.5, and less the 150 on screen this leaves 150.5017,
        // so the view moves to 151.
        const juce::Point<int> expectedView (juce::roundToInt ((float) (expectedW - 1) * rx - (float) onScreen.x),
                                             juce::roundToInt ((float) (expectedW - 1) * ry - (float) onScreen.y));
        // The view cannot scroll past the room's edges. Near an edge, or on zooming out, the point
        // may therefore shift, and the expected position is held to the same range.
        const auto maxView = juce::Point<int> (room.getWidth() - room.viewport.getViewWidth(), room.getHeight() - room.viewport.getViewHeight());
        EXPECT_EQ (room.viewport.getViewPosition(),
                   juce::Point<int> (juce::jlimit (0, maxView.x, expectedView.x), juce::jlimit (0, maxView.y, expectedView.y)));
    }
}

TEST_F (RoomVisualizerTest, HoverPicksTheFirstObjectUnderTheMouse)
{
    set ("RoomW", 100.0f);
    set ("RoomL", 100.0f);
    // With equal positions both microphones contain the point, and mic1 has to win because it
    // comes first.
    for (auto* name : { "M1X", "M1Y", "M2X", "M2Y" })
        set (name, 50.0f);   // M1 and M2 at the same place
    set ("S1X", 20.0f);
    set ("S1Y", 80.0f);
    auto visualizer = make();
    auto& room = visualizer->getRoom();
    const auto now = juce::Time::getCurrentTime();

    struct Case
    {
        juce::Point<float> at;
        RoomVisualizer::Room::Object* expected;
        bool crosshair;
    };
    // At 50 of 100 the microphones lie at 149.5, and the speaker at 20, 80 lies at 59.8 on both
    // axes. The empty spots follow hits on purpose: they show that the hovered object is cleared
    // again, not just left unset.
    const Case cases[] = {
        { { 149.5f, 149.5f }, &room.mic1, true },
        { { 145.0f, 145.0f }, &room.mic1, true },   // left and top edges inside
        { { 155.0f, 149.0f }, nullptr, false },     // right edge outside
        { { 59.8f, 59.8f }, &room.speaker1, true },
        { { 10.0f, 10.0f }, nullptr, false },
    };

    room.mouseEnter (eventAt (room, { 1.0f, 1.0f }, now));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        // The moves share one time stamp, so dropping repeats by time, as the wheel handler does,
        // must not apply here.
        room.mouseMove (eventAt (room, c.at, now));
        EXPECT_EQ (room.hoveredObject, c.expected);
        // Crosshair over an object, the panning hand elsewhere inside.
        EXPECT_EQ (room.getMouseCursor() == juce::MouseCursor::CrosshairCursor, c.crosshair);
        EXPECT_FALSE (room.getMouseCursor() == juce::MouseCursor::NormalCursor);
    }

    room.mouseExit (eventAt (room, { 1.0f, 1.0f }, now));
    EXPECT_EQ (room.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (RoomVisualizerTest, DroppedPositionsRoundToHundredths)
{
    set ("RoomW", 10.0f);
    set ("RoomL", 20.0f);
    auto visualizer = make();
    auto& room = visualizer->getRoom();   // 30 x 60 pixels

    struct Case
    {
        juce::Point<float> pixel;
        juce::Point<float> values;
    };
    // The inverse of the placement: 10 / 29 * 10 = 3.448 gives 3.45, and (1 - 20 / 59) * 20 =
    // 13.2203 gives 13.22.
    const Case cases[] = {
        { { 0.0f, 59.0f }, { 0.0f, 0.0f } },
        { { 29.0f, 0.0f }, { 10.0f, 20.0f } },
        { { 10.0f, 20.0f }, { 3.45f, 13.22f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixel.toString());
        const auto v = room.mic1.valuesAt (c.pixel);
        EXPECT_NEAR (v.x, c.values.x, 1.0e-5f);
        EXPECT_NEAR (v.y, c.values.y, 1.0e-5f);
    }

    // A room one pixel wide has no span: that axis reads 0.
    set ("RoomW", 0.34f);
    // 0.34 * 3 = 1.02 pixels, rounded to 1. The span of size minus one is then 0, and dividing by
    // it would not give a usable value.
    ASSERT_EQ (room.getWidth(), 1);
    EXPECT_EQ (room.mic1.valuesAt ({ 0.0f, 30.0f }).x, 0.0f);
}

//==============================================================================
class RoomVisualizerMouseTest : public RoomVisualizerTest
{
protected:
    // Skipping in SetUp keeps the test body from running, so no window is opened on a machine
    // without a display.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (RoomVisualizerMouseTest, DraggingAnObjectWritesItsDropInOneGesturePerParameter)
{
    struct Case
    {
        const char* what;
        juce::Point<float> to;
        float x, y;
    };
    // The corner targets lie outside the widget, so the drop is held at the room's edge: -80, 400
    // becomes pixel 0, 299, which reads as 0, 0. The other three objects sit in that same corner,
    // and the drop must still go to the dragged one.
    const Case cases[] = {
        { "bottom-left corner", { -80.0f, 400.0f }, 0.0f, 0.0f },
        { "top-right corner", { 400.0f, -80.0f }, 100.0f, 100.0f },
        { "inside", { 199.5f, 99.5f }, 66.72f, 66.72f },   // 199.5 / 299 and 1 - 99.5 / 299
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("RoomW", 100.0f);
        set ("RoomL", 100.0f);
        // The previous case has written its drop into these parameters, so the start position is
        // restored here.
        set ("M2X", 50.0f);
        set ("M2Y", 50.0f);
        auto visualizer = make();
        // With the widget at the origin, zoom 1 and no scrolling, window coordinates equal room
        // pixels, and the press at 149.5 hits the object.
        visualizer->setTopLeftPosition (0, 0);
        auto& room = visualizer->getRoom();
        PeerWindow window (*visualizer);
        ParameterRecorder xs (p ("M2X"));
        ParameterRecorder ys (p ("M2Y"));
        ParameterRecorder others (p ("M1X"));

        const juce::Point<float> from (149.5f, 149.5f);
        window.touch (from, { from.translated (10.0f, 10.0f), c.to });

        EXPECT_NEAR (p ("M2X").getValue(), c.x, 1.0e-4f);
        EXPECT_NEAR (p ("M2Y").getValue(), c.y, 1.0e-4f);
        EXPECT_TRUE (xs.isOneGestureAroundWrites()) << xs.events.joinIntoString (", ").toStdString();
        EXPECT_TRUE (ys.isOneGestureAroundWrites()) << ys.events.joinIntoString (", ").toStdString();
        // The pointer passes through an intermediate point, yet a single write arrives: the value
        // is written at the drop, not along the way.
        EXPECT_EQ (xs.writes, 1);
        EXPECT_EQ (ys.writes, 1);
        EXPECT_EQ (others.writes, 0);
        // The view did not pan under the dragged object.
        EXPECT_EQ (room.viewport.getViewPosition(), juce::Point<int> (0, 0));
        // The viewport also reacts to drags, so after the drop its mode has to be back at the
        // value that lets the floor be panned.
        EXPECT_EQ (room.viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
        EXPECT_FALSE (room.dragging);
    }
}

TEST_F (RoomVisualizerMouseTest, TouchesThatWriteNothing)
{
    struct Case
    {
        const char* what;
        std::vector<juce::Point<float>> through;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    // A plain left drag that ends somewhere else is what moves an object. Shift or the right
    // button at the press rules it out, and a left drag that returns to its start leaves nothing
    // to write.
    const Case cases[] = {
        { "a click without a move", {}, {}, juce::ModifierKeys::leftButtonModifier },
        { "a drag back to where it started", { { 170.0f, 170.0f }, { 149.5f, 149.5f } }, {}, juce::ModifierKeys::leftButtonModifier },
        { "shift drag", { { 60.0f, 60.0f } }, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { "right drag", { { 60.0f, 60.0f } }, {}, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("RoomW", 100.0f);
        set ("RoomL", 100.0f);
        set ("M1X", 50.0f);
        set ("M1Y", 50.0f);
        auto visualizer = make();
        visualizer->setTopLeftPosition (0, 0);
        PeerWindow window (*visualizer);
        ParameterRecorder xs (p ("M1X"));
        ParameterRecorder ys (p ("M1Y"));

        const juce::Point<float> from (149.5f, 149.5f);
        // The pointer comes to rest over the object before the button goes down, as a real mouse
        // would.
        window.move (from);
        window.press (from, c.keys, c.button);
        for (auto point : c.through)
            window.drag (point, c.keys, c.button);
        // A click has no further points, and calling back on an empty vector is undefined, so the
        // release then happens where the press was.
        window.release (c.through.empty() ? from : c.through.back(), c.keys);

        EXPECT_EQ (xs.writes + ys.writes, 0);
        // No gesture may be opened either, so even the drag that returns must not begin one at the
        // press or while moving.
        EXPECT_EQ (xs.begins + ys.begins, 0);
        EXPECT_EQ (visualizer->getRoom().mic1.position, juce::Point<float> (149.5f, 149.5f));
    }
}

TEST_F (RoomVisualizerMouseTest, ReleaseWithShiftStillDropsTheObject)
{
    set ("RoomW", 100.0f);
    set ("RoomL", 100.0f);
    set ("S2X", 50.0f);
    set ("S2Y", 50.0f);
    auto visualizer = make();
    visualizer->setTopLeftPosition (0, 0);
    PeerWindow window (*visualizer);
    ParameterRecorder xs (p ("S2X"));

    const juce::Point<float> from (149.5f, 149.5f);
    window.move (from);
    window.press (from);
    window.drag ({ 0.0f, 149.5f });
    // Shift counts at the press, not at the release. If it stopped the drop here, the object would
    // stay in its dragging state and the gesture could be left open.
    window.release ({ 0.0f, 149.5f }, juce::ModifierKeys::shiftModifier);

    EXPECT_NEAR (p ("S2X").getValue(), 0.0f, 1.0e-6f);
    EXPECT_TRUE (xs.isOneGestureAroundWrites());
    EXPECT_FALSE (visualizer->getRoom().dragging);
}

TEST_F (RoomVisualizerMouseTest, DraggingTheFloorPansTheView)
{
    set ("RoomW", 100.0f);
    set ("RoomL", 100.0f);
    auto visualizer = make();
    visualizer->setTopLeftPosition (0, 0);
    auto& room = visualizer->getRoom();
    // Zoom 4 makes the room 1200 pixels wide in a 300 pixel view, so there is something to scroll.
    // The objects lie at the far bottom-left, at y = 1199, so the press meets bare floor.
    room.setZoom (4.0f, { 0, 0 });
    ASSERT_EQ (room.viewport.getViewPosition(), juce::Point<int> (0, 0));
    PeerWindow window (*visualizer);

    // Pulling the floor up and to the left brings parts further right and down into view, so both
    // scroll coordinates must grow.
    window.touch ({ 200.0f, 200.0f }, { { 180.0f, 180.0f }, { 150.0f, 150.0f }, { 100.0f, 100.0f } });

    EXPECT_GT (room.viewport.getViewPositionX(), 0);
    EXPECT_GT (room.viewport.getViewPositionY(), 0);
}
} // namespace
