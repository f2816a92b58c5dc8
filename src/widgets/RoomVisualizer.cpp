/*
 * Shows a room from above with two microphones and two speakers as dots, inside a viewport that
 * can be panned and zoomed. Parameter changes flow inwards: the room's size sets the component's
 * pixel size, and each object's values are scaled to a pixel position within it. Mouse drags flow
 * the other way: the dot moves on screen only, and the drop converts its pixels back to values and
 * writes them. The available size, the zoom and the room's dimensions together fix the scale, so a
 * change to any of them must go through updateSize, which also places the objects again.
 */
#include "widgets/RoomVisualizer.h"

#include "parameters/ParameterManager.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EditorClick.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float degreesToRadians = 0.017453294f;
// findObjectAt tests a square of the same 10 pixels around each position; the two sizes belong
// together.
constexpr float dotDiameter = 10.0f;
constexpr int captionGap = 10;
// A room bigger than this (huge values at a deep zoom) is cut to it, so pixel sizes stay ints.
constexpr float maxRoomPixels = 1.0e6f;

// Null when the element lacks the attribute or the skin has no parameter manager. An unbound value
// is normal here, so users of the result check for null.
Parameter* lookUp (const juce::ValueTree& element, const char* attribute, Skin& skin)
{
    const juce::Identifier id (attribute);

    if (! element.hasProperty (id))
        return nullptr;

    auto* manager = skin.getParameterManager();
    return manager != nullptr ? manager->getParameterByName (element.getProperty (id).toString()) : nullptr;
}

int roomPixels (float size) noexcept
{
    // NaN and infinity have no int value, and a size of zero or less leaves nothing to show; all
    // of these give 0.
    if (! std::isfinite (size) || size <= 0.0f)
        return 0;

    return juce::roundToInt (juce::jmin (size, maxRoomPixels));
}

// Up to six significant digits without trailing zeros, with a point whatever the locale.
juce::String generalFormat (float value)
{
    char buffer[64] {};
    // So 90 is shown as "90" and 45.5 as "45.5".
    std::snprintf (buffer, sizeof (buffer), "%g", (double) value);
    return juce::String (buffer).replaceCharacter (',', '.');
}

float unitOrZero (float value) noexcept
{
    // NaN comes from 0 / 0 in a room one pixel wide, and jlimit would let it through because every
    // comparison with NaN is false.
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}

// One value written by the user: its own change gesture around it.
void writeValue (Parameter* parameter, float value)
{
    // Null when the skin binds no parameter to this value.
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValue (value, true);
    parameter->endChangeGesture();
}
} // namespace

//==============================================================================
RoomVisualizer::Room::Object::Object (Room& owner, const juce::String& objectName, bool speaker, int justification)
    : room (&owner), name (objectName), isSpeaker (speaker), captionJustification (justification),
      colour (speaker ? juce::Colour (0xffff0000) : juce::Colour (0xff008000))
{
}

void RoomVisualizer::Room::Object::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // The tests inside are separate, not an else chain, because a skin may bind one parameter to
    // both axes.
    if (parameter == xParameter || parameter == yParameter)
    {
        if (parameter == xParameter)
            xValue = parameter->getValue();
        if (parameter == yParameter)
            yValue = parameter->getValue();

        // The object being dragged stays under the mouse; the drop decides its place.
        if (! (room->dragging && room->hoveredObject == this))
            updatePosition();
    }

    if (parameter == angleParameter)
    {
        // Speakers are kept turned by half a circle: a parameter value of 30 is stored as 210 and
        // drawn in that direction. paint takes the 180 off again for the caption.
        angle = parameter->getValue() + (isSpeaker ? 180.0f : 0.0f);
        room->repaint();
    }
}

// Scales room units to pixels, with y counted upwards from the bottom edge. In a room 10 wide and
// 5 long, shown at 201 by 101 pixels, the values (2.5, 1) land on pixel (50, 80). Using the size
// less one puts a value equal to the room's width on the last pixel, not beyond it.
void RoomVisualizer::Room::Object::updatePosition()
{
    const auto w = (float) room->getWidth();
    const auto h = (float) room->getHeight();
    placeAt ({ xValue / room->roomWidth * (w - 1.0f), (1.0f - yValue / room->roomLength) * (h - 1.0f) });
}

// Clamps the target into the room and returns whether the object moved. Without a pixel size there
// is nowhere to place it, so the old position stays.
bool RoomVisualizer::Room::Object::placeAt (juce::Point<float> target)
{
    const int w = room->getWidth();
    const int h = room->getHeight();

    if (w <= 0 || h <= 0)
        return false;

    auto clampTo = [] (float v, int size)
    {
        // A zero room dimension can make the target NaN, which would pass a plain range test.
        if (std::isnan (v) || v < 0.0f)
            return 0.0f;
        return juce::jmin (v, (float) (size - 1));
    };

    const juce::Point<float> placed (clampTo (target.x, w), clampTo (target.y, h));

    // Repeated updates to the same place stop here and cause no repaint.
    if (placed == position)
        return false;

    position = placed;
    room->repaint();
    return true;
}

// The inverse of updatePosition, rounded to hundredths of a unit. In a room 10 wide shown at 301
// pixels, pixel 50 is 1.666..., which becomes 167 and then 1.67.
juce::Point<float> RoomVisualizer::Room::Object::valuesAt (juce::Point<float> pixel) const
{
    const auto w1 = (float) (room->getWidth() - 1);
    const auto h1 = (float) (room->getHeight() - 1);

    // A room one pixel wide or high has no span to measure in: that axis reads 0.
    const float xv = w1 > 0.0f ? (float) juce::roundToInt (pixel.x / w1 * room->roomWidth * 100.0f) * 0.01f : 0.0f;
    const float yv = h1 > 0.0f ? (float) juce::roundToInt ((1.0f - pixel.y / h1) * room->roomLength * 100.0f) * 0.01f : 0.0f;
    return { xv, yv };
}

void RoomVisualizer::Room::Object::paint (juce::Graphics& g) const
{
    g.setColour (colour);
    g.fillEllipse (position.x - dotDiameter / 2.0f, position.y - dotDiameter / 2.0f, dotDiameter, dotDiameter);

    const float a = angle * degreesToRadians;
    // Angle 0 points up and 90 to the right, as y grows downwards on screen. The line is as long
    // as the room's diagonal, so it reaches an edge from any position.
    const auto end = position + juce::Point<float> (room->diagonal * std::sin (a), -room->diagonal * std::cos (a));
    g.drawLine ({ position, end }, 1.0f);

    // These are the last parameter values, not the dot's pixels, so the numbers do not follow the
    // mouse during a drag.
    const auto coordinates = juce::String (xValue, 2) + juce::String::fromUTF8 ("\xc3\x97") + juce::String (yValue, 2);
    const auto shownAngle = generalFormat (angle - (isSpeaker ? 180.0f : 0.0f)) + juce::String::fromUTF8 ("\xc2\xb0");
    const auto text = name + "\n" + coordinates + "\n" + shownAngle;

    const auto font = g.getCurrentFont();
    // The width of the coordinates line serves as the width of the whole caption.
    const int k = (int) std::ceil (font.getStringWidthFloat (coordinates));
    const int l = (int) (3.0f * font.getHeight());

    const juce::Justification justification (captionJustification);
    const int px = juce::roundToInt (position.x);
    const int py = juce::roundToInt (position.y);
    // A left-justified caption starts 10 pixels right of the dot; a right-justified one ends 10
    // pixels left of it. With the dot at 100 and a text width of 40 they start at 110 and 50.
    const int startX = justification.testFlags (juce::Justification::left) ? px + captionGap : px - k - captionGap;
    // Speaker captions run down from the dot, microphone captions sit above it, raised by three
    // lines. With the dot at 100 and a font height of 14, the first baselines are 105 and 63.
    const int baselineY = isSpeaker ? py + 5 : py + 5 - l;

    g.drawMultiLineText (text, startX, baselineY, k, justification);
}

//==============================================================================
RoomVisualizer::Room::Room (RoomVisualizer& owner, const juce::ValueTree& element, Skin& skin)
    : mic1 (*this, "M1", false, juce::Justification::topRight),
      mic2 (*this, "M2", false, juce::Justification::topLeft),
      speaker1 (*this, "S1", true, juce::Justification::bottomRight),
      speaker2 (*this, "S2", true, juce::Justification::bottomLeft)
{
    juce::ignoreUnused (owner);

    roomWidthParameter = lookUp (element, "roomWidthParam", skin);
    roomLengthParameter = lookUp (element, "roomLengthParam", skin);

    // The prefixes, and the colour attributes further down, are matched to the objects by index,
    // so both lists must keep the order of getObjects. The first prefix gives mic1XParam,
    // mic1YParam and mic1AngleParam.
    const char* const prefixes[] = { "mic1", "mic2", "spk1", "spk2" };
    const auto objects = getObjects();

    for (size_t i = 0; i < objects.size(); ++i)
    {
        auto& object = *objects[i];
        const juce::String prefix (prefixes[i]);
        // The three pointers are set before any parameter is added, because updateFromParameter
        // tells parameters apart by comparing with them.
        object.xParameter = lookUp (element, (prefix + "XParam").toRawUTF8(), skin);
        object.yParameter = lookUp (element, (prefix + "YParam").toRawUTF8(), skin);
        object.angleParameter = lookUp (element, (prefix + "AngleParam").toRawUTF8(), skin);

        for (auto* p : { object.xParameter, object.yParameter, object.angleParameter })
            if (p != nullptr)
                object.addParameter (p);
    }

    // Ten steps from 1 to 512, in rising order; the searches in mouseWheelMove rely on that order.
    for (float step = 1.0f; step <= 512.0f; step *= 2.0f)
        zoomSteps.add (step);

    // The false keeps the viewport from deleting the room when it lets go of it.
    viewport.setViewedComponent (this, false);
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.getVerticalScrollBar().setAutoHide (false);
    viewport.getHorizontalScrollBar().setAutoHide (false);
    viewport.setWantsKeyboardFocus (false);
    // A drag on an empty part of the room pans the view; mouseDown turns this off while an object
    // is held.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    if (roomWidthParameter != nullptr)
        addParameter (roomWidthParameter);
    if (roomLengthParameter != nullptr)
        addParameter (roomLengthParameter);

    const char* const colourAttributes[] = { "mic1Col", "mic2Col", "spk1Col", "spk2Col" };

    for (size_t i = 0; i < objects.size(); ++i)
    {
        const juce::Identifier id (colourAttributes[i]);
        if (element.hasProperty (id))
            objects[i]->colour = parseColour (element.getProperty (id).toString());
    }
}

RoomVisualizer::Room::~Room()
{
    // The objects are detached first, since an update to one of them uses the room.
    for (auto* object : getObjects())
        object->removeAllParameters();

    removeAllParameters();
    // The viewport must let go of the room before the room is gone.
    viewport.setViewedComponent (nullptr, false);
}

void RoomVisualizer::Room::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    if (parameter == roomWidthParameter)
        roomWidth = parameter->getValue();
    if (parameter == roomLengthParameter)
        roomLength = parameter->getValue();

    // Positions are shares of the room's dimensions, so a new width or length moves all the
    // objects as well.
    updateSize();
}

void RoomVisualizer::Room::updateSize()
{
    // At zoom 1, 100 units fill the available size: with 400 pixels available and a zoom of 2, a
    // width of 50 becomes 400 pixels.
    const float scale = (float) availableSize * 0.01f * zoom;
    // A changed size calls resized, which calls updateSize again; the second pass sets the same
    // bounds, so it goes no deeper. The position of 0, 0 also scrolls the view back to its top
    // left corner.
    setBounds (0, 0, roomPixels (scale * roomWidth), roomPixels (scale * roomLength));

    // Done even when the pixel size stayed the same, as it does for a room already cut to
    // maxRoomPixels.
    for (auto* object : getObjects())
        object->updatePosition();

    repaint();
}

void RoomVisualizer::Room::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    diagonal = std::sqrt (w * w + h * h);
    updateSize();
}

// Zooms around the mouse: the spot of the room under m stays under it. m is in the room's own
// coordinates.
void RoomVisualizer::Room::setZoom (float z, juce::Point<int> m)
{
    // Also the way out at either end of the steps, where the wheel hands back the current zoom.
    if (z == zoom)
        return;

    const float rx = unitOrZero ((float) m.x / (float) (getWidth() - 1));
    const float ry = unitOrZero ((float) m.y / (float) (getHeight() - 1));
    // Must be read before updateSize, which resets the scroll position.
    const auto view = viewport.getViewPosition();

    zoom = z;
    updateSize();

    // m - view is the mouse's distance from the viewport's corner, which has to stay the same.
    // With m.x 100, view.x 60 and a width going from 401 to 801, rx is 0.25 and the new view
    // starts at 800 * 0.25 - 40 = 160.
    viewport.setViewPosition (juce::roundToInt ((float) (getWidth() - 1) * rx - (float) (m.x - view.x)),
                              juce::roundToInt ((float) (getHeight() - 1) * ry - (float) (m.y - view.y)));
}

// Where squares overlap, the first object in the order of getObjects is taken.
RoomVisualizer::Room::Object* RoomVisualizer::Room::findObjectAt (juce::Point<int> p)
{
    for (auto* object : getObjects())
    {
        const juce::Rectangle<float> square (object->position.x - 5.0f, object->position.y - 5.0f, 10.0f, 10.0f);
        if (square.contains (p.toFloat()))
            return object;
    }

    return nullptr;
}

void RoomVisualizer::Room::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffffffff));

    for (auto* object : getObjects())
        object->paint (g);
}

//==============================================================================
void RoomVisualizer::Room::refreshCursor()
{
    // The cursor depends on the room's state, not only on the component under the mouse, so JUCE
    // is made to ask getMouseCursor again.
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

juce::MouseCursor RoomVisualizer::Room::createPanCursor()
{
   #if JUCE_LINUX || JUCE_BSD
    // JUCE builds its own dragging hand on X11 from a GIF whose decoder reads before its
    // buffer; this hand is drawn here instead, in the same size and with the same hot spot.
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    {
        juce::Graphics g (image);
        juce::Path hand;
        hand.addRoundedRectangle (3.5f, 7.5f, 10.0f, 7.0f, 2.5f);
        // Four fingers, each 2.5 wide, side by side from x 3.5 to 13.5: exactly the width of the
        // palm.
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRectangle (3.5f + 2.5f * (float) i, 3.5f, 2.5f, 6.0f, 1.2f);
        hand.addRoundedRectangle (1.0f, 8.0f, 3.5f, 2.5f, 1.2f);
        g.setColour (juce::Colours::white);
        g.fillPath (hand);
        g.setColour (juce::Colours::black);
        g.strokePath (hand, juce::PathStrokeType (1.0f));
    }
    return juce::MouseCursor (image, 8, 7);
   #else
    return juce::MouseCursor::DraggingHandCursor;
   #endif
}

juce::MouseCursor RoomVisualizer::Room::getMouseCursor()
{
    // Tested before mouseInside, so the crosshair stays when a dragged object's mouse leaves the
    // room.
    if (hoveredObject != nullptr)
        return juce::MouseCursor::CrosshairCursor;

    if (! mouseInside)
        return juce::MouseCursor::NormalCursor;

    // Built on first need and then reused, as the cursor is asked for often.
    if (panCursor == nullptr)
        panCursor = std::make_unique<juce::MouseCursor> (createPanCursor());

    return *panCursor;
}

void RoomVisualizer::Room::mouseMove (const juce::MouseEvent& e)
{
    // The held object must not change during a drag: updateFromParameter and mouseUp both identify
    // it through hoveredObject.
    if (dragging)
        return;

    hoveredObject = findObjectAt (e.getPosition());
    refreshCursor();
}

void RoomVisualizer::Room::mouseEnter (const juce::MouseEvent&)
{
    mouseInside = true;
    refreshCursor();
}

void RoomVisualizer::Room::mouseExit (const juce::MouseEvent&)
{
    mouseInside = false;
    refreshCursor();
}

void RoomVisualizer::Room::mouseDown (const juce::MouseEvent& e)
{
    // pressTaken stays false for such a press, so the drag and release that follow it are ignored
    // too.
    if (isLeftToEditor (e))
        return;

    pressTaken = true;
    dragging = true;
    mouseDownPosition = e.position;

    // A press without a move before it (a touch screen) still picks the object under it.
    hoveredObject = findObjectAt (e.getPosition());

    if (hoveredObject != nullptr)
    {
        dragStartPosition = hoveredObject->position;
        // Otherwise the viewport would pan the room while the object is being moved in it.
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    }
    else
    {
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    }
}

void RoomVisualizer::Room::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressTaken || ! dragging || hoveredObject == nullptr)
        return;

    // Moves by the distance from the press, so the dot does not jump to the mouse. A dot at (50,
    // 50) pressed at (53, 48) and dragged to (73, 48) goes to (70, 50).
    hoveredObject->placeAt (e.position - mouseDownPosition + dragStartPosition);
}

void RoomVisualizer::Room::mouseUp (const juce::MouseEvent&)
{
    // Whatever the modifiers at the release, the press it belongs to is finished.
    if (! std::exchange (pressTaken, false))
        return;

    // Cleared before the write, so that an update caused by it may place the object from the
    // rounded values.
    dragging = false;

    // Only a drop somewhere else is a change; a plain click on an object writes nothing.
    if (hoveredObject != nullptr && hoveredObject->position != dragStartPosition)
        writeDroppedPosition (*hoveredObject);

    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

void RoomVisualizer::Room::writeDroppedPosition (Object& object)
{
    // Both values are taken before the first write. An update for x would place the object again
    // using the old yValue, and the dropped y would be lost.
    const auto values = object.valuesAt (object.position);
    writeValue (object.xParameter, values.x);
    writeValue (object.yParameter, values.y);
}

void RoomVisualizer::Room::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // An event with the same time as the last one is ignored, so a wheel movement delivered twice
    // zooms by one step only.
    if (e.eventTime == lastWheelEventTime)
        return;

    lastWheelEventTime = e.eventTime;

    float next = zoom;

    if (wheel.deltaY > 0.0f)
    {
        // Searches by value, taking the nearest step beyond the current zoom: from 4 the wheel
        // goes to 8 or 2. Past the last step, next keeps the current zoom.
        for (auto step : zoomSteps)
            if (step > zoom)
            {
                next = step;
                break;
            }
    }
    else
    {
        for (int i = zoomSteps.size(); --i >= 0;)
            if (zoomSteps[i] < zoom)
            {
                next = zoomSteps[i];
                break;
            }
    }

    setZoom (next, e.getPosition());
}

//==============================================================================
RoomVisualizer::RoomVisualizer (const juce::ValueTree& element, Skin& skin)
    : juce::Component (readText (element, SkinAttributes::name)),
      room (*this, element, skin)
{
    addAndMakeVisible (room.viewport);

    const auto position = readPosition (element);
    setTopLeftPosition (position);
    const auto size = readSizeWH (element);
    // Set after the viewport is added: a change of size calls resized, which fits the viewport and
    // gives the room its available size.
    setSize (size.x, size.y);
}

RoomVisualizer::~RoomVisualizer()
{
    // Taken out while the viewport still exists; it is reached through the room, a member
    // destroyed after this body.
    removeChildComponent (&room.viewport);
}

void RoomVisualizer::resized()
{
    room.viewport.setBounds (getLocalBounds());

    // The longer side sets the scale: at 300 by 200 and zoom 1, one unit of the room is 3 pixels.
    const int available = juce::jmax (getWidth(), getHeight());

    // An unchanged longer side needs no new scale, and skipping updateSize keeps the current
    // scroll position.
    if (available != room.availableSize)
    {
        room.availableSize = available;
        room.updateSize();
    }
}
