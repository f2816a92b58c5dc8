/*
 * Draws an enum parameter as a strip frame or as text, and turns clicks, wheel steps, drags and
 * picker choices into parameter changes. The skin constructor runs in a fixed order: strip,
 * parameter binding, font and colours, size, then the parts the mode needs, each step using what
 * the earlier ones stored. Clicks, the wheel and picker tiles all end in selectValue(), while
 * FrontSlider writes the parameter itself inside its own gesture. Parameter changes come back
 * through updateFromParameter(), which keeps currentFrame within the strip. A Picker holds a
 * reference to the display and a pointer to one of its strips, so it must be deleted before either
 * goes.
 */
#include "widgets/EnumDisplay.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/ScaledGUI.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"
#include "widgets/TextDisplay.h"

#include <cmath>

namespace
{
const juce::Identifier modeId { "mode" };
const juce::Identifier shadowId { "shadow" };
const juce::Identifier hideValuesId { "hideValues" };
const juce::Identifier tilesInRowId { "tilesInRow" };
const juce::Identifier pickerImgId { "pickerImg" };

constexpr int enumPlaceholderSize = 60;
constexpr int pickerSelectionColourId = 0x0F00F000;

// A picker beyond any real enum would only cost components.
constexpr int maxTiles = 1024;

// The editor keeps Shift and the right button (reset, parameter pop-up).
bool isLeftToEditor (const juce::MouseEvent& e) noexcept
{
    // isPopupMenu() also catches Ctrl-click on macOS, which arrives with the left button down.
    return e.mods.isShiftDown() || e.mods.isRightButtonDown() || e.mods.isPopupMenu();
}

float scaleOf (const juce::Component& component)
{
    return ScaledGUI::forComponent (&component).getScale();
}

// The selection colour as the picker's parents or the look-and-feel give it.
juce::Colour findSelectionColour (const juce::Component& component)
{
    // isColourSpecified() looks at one component alone, so the walk stops at the nearest one that
    // sets the colour itself.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified (pickerSelectionColourId))
            return c->findColour (pickerSelectionColourId);

    // Tested before it is read, because LookAndFeel::findColour() asserts on an id that was never
    // set.
    auto& lookAndFeel = component.getLookAndFeel();
    if (lookAndFeel.isColourSpecified (pickerSelectionColourId))
        return lookAndFeel.findColour (pickerSelectionColourId);

    return juce::Colour (0xffff8000u);
}
} // namespace

//==============================================================================
EnumDisplay::EnumDisplay (const juce::String& name)
    : juce::Component (name),
      font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain)
{
    initialiseColours();
}

// Delegates first, so the default colours and font exist before the skin's values are read over
// them.
EnumDisplay::EnumDisplay (const juce::ValueTree& element, Skin& skin)
    : EnumDisplay (readText (element, SkinAttributes::name))
{
    setTopLeftPosition (readPosition (element));
    loadStripFromSkin (element, skin);

    if (element.hasProperty (modeId))
        mode = parseMode (readText (element, modeId));

    // Must come before the items are read and the slider is made: enumParameter and getParameter
    // (0) are empty until a parameter is bound.
    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);

    shadowText = readText (element, shadowId);

    if (element.hasProperty (SkinAttributes::justification))
        justification = parseJustification (readText (element, SkinAttributes::justification));

    font = readDisplayFont (element, skin, font);
    readDisplayColours (element, *this);

    const auto items = enumParameter != nullptr ? enumParameter->getItems() : juce::StringArray();

    // A text display takes the size of its widest text, so the box stays the same whichever item
    // is current. Widths are rounded up: items of 40.2 and 63.5 pixels give 64. With a strip,
    // stripChanged() sizes the display from a frame instead.
    if (strip.isEmpty() && enumParameter != nullptr)
    {
        float widest = shadowText.isNotEmpty() ? std::ceil (font.getStringWidthFloat (shadowText)) : 0.0f;
        for (const auto& item : items)
            widest = juce::jmax (widest, std::ceil (font.getStringWidthFloat (item)));

        setSize (clampComponentSize ((int) widest), clampComponentSize ((int) std::ceil (font.getHeight())));
    }

    // Neither a strip nor any text gave a size, so the placeholder icon keeps the widget visible.
    if (getWidth() <= 0 || getHeight() <= 0)
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::enumDisplayPlaceholder), enumPlaceholderSize, enumPlaceholderSize);

    if (mode == ComboBox)
    {
        // The attribute hides the texts, hence the inversion. A tilesInRow below 1 is kept as
        // read; Picker takes it to mean one single row.
        showValues = ! readBool (element, hideValuesId);
        tilesInRow = readInt (element, tilesInRowId);

        if (element.hasProperty (pickerImgId))
        {
            pickerStrip = ImageStrip (skin, element, pickerImgId);
        }
        else if (strip.isEmpty() && ! items.isEmpty())
        {
            // Without images the picker's tiles are the item texts.
            const int w = (int) std::floor (font.getHeight()) + getWidth();
            // The image stacks one row per item. With a 15 pixel font, a display 64 wide and 15
            // high, and 4 items, a row is 79 wide (15 + 64) and the image 79 x 60.
            const int h = getHeight();
            // Multiplied in 64 bits, so that a large size times many items cannot overflow before
            // the limits are checked.
            const juce::int64 pixels = (juce::int64) w * (juce::int64) h * items.size();

            // Checked before the image is allocated; beyond the limits pickerStrip simply stays
            // unset.
            if (w > 0 && h > 0 && (juce::int64) h * items.size() <= SkinLimits::maxImageSide && pixels <= SkinLimits::maxImagePixels)
            {
                juce::Image image (juce::Image::ARGB, w, h * items.size(), true);
                juce::Graphics g (image);
                // The display's background is transparent by default, so the alpha is forced to 1
                // to give the tiles a solid ground: the default becomes opaque black under white
                // text.
                g.fillAll (findColour (TextDisplay::backgroundColourId).withAlpha (1.0f));
                g.setColour (findColour (TextDisplay::textColourId));
                g.setFont (font);

                // Item i goes to row i because Picker cuts frame d at d * frameHeight and uses the
                // tile's index as the value to set.
                for (int i = 0; i < items.size(); ++i)
                    g.drawText (items[i], juce::Rectangle<int> (0, i * h, w, h), juce::Justification (justification), false);

                pickerStrip.setImage (image, items.size());
            }
        }
    }

    if (mode == VerticalSlider)
    {
        frontSlider = std::make_unique<FrontSlider> (*this);
        if (auto* p = getParameter (0))
        {
            // The parameter goes in before the value, since parameterAdded() sets the range and
            // Slider clamps a value to the range it has. Without a notification, valueChanged()
            // does not run, so showing the initial value writes nothing back.
            frontSlider->addParameter (p);
            frontSlider->setValue ((double) p->getIntValue(), juce::dontSendNotification);
        }
        frontSlider->setVisible (true);
        // Adding the slider triggers its parentHierarchyChanged(), which stretches it over the
        // display.
        addChildComponent (*frontSlider);
    }
}

// The picker and slider are deleted by hand while the display is still whole. Left to member
// order, pickerStrip would be destroyed before the picker that points at it, because members go in
// reverse order of declaration.
EnumDisplay::~EnumDisplay()
{
    stopTimer();
    closePickerNow();
    frontSlider.reset();
}

void EnumDisplay::initialiseColours()
{
    // Background and shadow start fully transparent, which paint() treats as nothing to draw.
    setColour (TextDisplay::backgroundColourId, juce::Colour (0x00000000u));
    setColour (TextDisplay::textColourId, juce::Colour (0xffffffffu));
    setColour (TextDisplay::shadowColourId, juce::Colour (0x00000000u));
}

int EnumDisplay::parseMode (const juce::String& text)
{
    if (text == "CyclicButton")
        return CyclicButton;
    if (text == "VerticalSlider")
        return VerticalSlider;
    return ComboBox;
}

//==============================================================================
void EnumDisplay::paint (juce::Graphics& g)
{
    if (! strip.isEmpty())
    {
        drawFrame (g);
        return;
    }

    const auto background = findColour (TextDisplay::backgroundColourId);
    if (background.getAlpha() != 0)
        g.fillAll (background);

    g.setFont (font);
    const auto area = getLocalBounds();

    const auto shadow = findColour (TextDisplay::shadowColourId);
    if (shadow.getAlpha() != 0)
    {
        // Drawn before the item text so that it lies beneath. The shadow is cut off when too long,
        // while the item text gets an ellipsis.
        g.setColour (shadow);
        g.drawText (shadowText, area, juce::Justification (justification), false);
    }

    if (enumParameter != nullptr)
    {
        g.setColour (findColour (TextDisplay::textColourId));
        g.drawText (enumParameter->getDisplayText(), area, juce::Justification (justification), true);
    }
}

void EnumDisplay::colourChanged()
{
    repaint();
}

//==============================================================================
bool EnumDisplay::setFrame (int frame)
{
    // With a parameter bound, the frame is a value to write, and currentFrame is left to
    // updateFromParameter(). The result is true even if the value stays the same; without a
    // parameter it is true only when the frame moved.
    if (enumParameter != nullptr)
    {
        enumParameter->setIntValue (frame, true);
        return true;
    }

    // Without frames the upper limit below would be -1, and jlimit() needs its limits in order.
    if (strip.numFrames < 1)
        return false;

    const int clamped = juce::jlimit (0, strip.numFrames - 1, frame);
    if (clamped == currentFrame)
        return false;

    currentFrame = clamped;
    frameChanged();
    return true;
}

int EnumDisplay::getFrame() const
{
    // The parameter's own value, not currentFrame, which is clamped to the strip and would be
    // wrong when there are more items than frames.
    return enumParameter != nullptr ? enumParameter->getIntValue() : currentFrame;
}

int EnumDisplay::getNumFrames() const
{
    return enumParameter != nullptr ? enumParameter->getItems().size() : strip.numFrames;
}

void EnumDisplay::stripChanged()
{
    // An empty strip leaves the size alone, so a text display keeps the size worked out from its
    // font.
    if (! strip.isEmpty())
        setSize (clampComponentSize (strip.frameWidth), clampComponentSize (strip.frameHeight));

    repaint();
}

void EnumDisplay::frameChanged()
{
    repaint();
}

//==============================================================================
bool EnumDisplay::acceptsParameter (Parameter* parameter)
{
    return dynamic_cast<EnumParameter*> (parameter) != nullptr;
}

void EnumDisplay::parameterAdded (Parameter* parameter)
{
    // Not owned. Null here means no enum is bound, which the rest of the class tests for.
    enumParameter = dynamic_cast<EnumParameter*> (parameter);
}

void EnumDisplay::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    const int v = parameter->getIntValue();
    // Clamped to the frames there are: with 4 frames, value 6 shows frame 3 and -1 shows frame 0.
    // Without a strip the result is 0 for any value.
    const int frame = v < 0 ? 0 : juce::jmin (v, juce::jmax (strip.numFrames - 1, 0));

    if (frame != currentFrame)
    {
        currentFrame = frame;
        frameChanged();
    }

    // Needed even when the frame did not change: a text display stays at frame 0 while its text
    // follows the value.
    repaint();
}

//==============================================================================
void EnumDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e) || ! e.mods.isLeftButtonDown() || ! isEnabled())
        return;

    // The modulo wraps the last item to the first: with 3 items, value 2 gives 3 % 3 = 0.
    if (mode == CyclicButton)
    {
        // An enum without items has nothing to step to.
        if (enumParameter != nullptr && enumParameter->getItems().size() > 0)
            selectValue ((enumParameter->getIntValue() + 1) % enumParameter->getItems().size(), false);
        return;
    }

    openPicker();
}

void EnumDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A held button may mean a drag whose gesture is still open, and an open picker already offers
    // the choice, so the wheel does nothing in either case.
    if (e.mods.isAnyMouseButtonDown() || picker != nullptr || ! isEnabled())
        return;

    // A purely sideways wheel has deltaY 0 and would otherwise count as a step back.
    if (enumParameter == nullptr || wheel.deltaY == 0.0f)
        return;

    // Towards the user steps forward; the parameter clamps, the wheel does not wrap.
    const int v = enumParameter->getIntValue();
    selectValue (wheel.deltaY < 0.0f ? v + 1 : v - 1, false);
}

void EnumDisplay::selectValue (int index, bool closePicker)
{
    if (auto* p = getParameter (0))
    {
        p->beginChangeGesture();
        p->setIntValue (index, true);
        p->endChangeGesture();
    }

    // Listeners are told even when no parameter is bound or the same item was chosen again.
    notifyListeners();

    // Closing comes last because the call may have come from the picker's own mouseDown(), and
    // this deletes that picker.
    if (closePicker)
        closePickerNow();
}

void EnumDisplay::openPicker()
{
    // Picker keeps a pointer to the chosen strip, so this must refer to a member and not to a
    // local copy.
    const ImageStrip& tileStrip = pickerStrip.isEmpty() ? strip : pickerStrip;
    auto newPicker = std::make_unique<Picker> (*this, tileStrip, pickerBorder, tilesInRow, showValues);

    closePickerNow();
    // Stored before it is shown, since frontWindowClosed() recognises the window by comparing it
    // with this member.
    picker = std::move (newPicker);

    if (auto* stack = FrontWindow::findFor (this))
        stack->showWindow (this, picker.get(), this, juce::Justification::centred, juce::Justification::centred, {},
                           FrontWindow::popup);
}

void EnumDisplay::closePickerNow()
{
    // Released before it goes, so the window stack's close notice finds no picker to delete.
    auto old = std::move (picker);
    old.reset();
}

void EnumDisplay::frontWindowClosed (juce::Component* window, juce::Component*)
{
    // The display owns the picker, so a close that began in the window stack has to delete it
    // here. When closePickerNow() began it, the member is already null and nothing matches.
    if (window != nullptr && window == picker.get())
        closePickerNow();
}

//==============================================================================
EnumDisplay::FrontSlider::FrontSlider (EnumDisplay& ownerDisplay)
    : owner (ownerDisplay)
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // This style drags relative to the press, so pressing alone does not make the value jump to
    // the pointer.
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setWantsKeyboardFocus (false);
}

EnumDisplay::FrontSlider::~FrontSlider()
{
    // Deleting the slider in mid-drag skips stoppedDragging(), so a gesture still open is closed
    // here.
    gesture.end();
}

void EnumDisplay::FrontSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    // Remembered so that mouseUp() can pair the release with this press, whatever the modifiers
    // are by then.
    pressTaken = true;
    juce::Slider::mouseDown (e);
}

void EnumDisplay::FrontSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Pressing Shift during a drag pauses it; the drag resumes once Shift is released.
    if (isLeftToEditor (e))
        return;

    juce::Slider::mouseDrag (e);
}

void EnumDisplay::FrontSlider::mouseUp (const juce::MouseEvent& e)
{
    // A release with Shift or another button still ends what the press began.
    const bool taken = std::exchange (pressTaken, false);
    // Dropped only if the press was not taken either. After a plain press, a release with Shift
    // held must still reach Slider, or stoppedDragging() would not run and the gesture would stay
    // open.
    if (! taken && isLeftToEditor (e))
        return;

    juce::Slider::mouseUp (e);
}

void EnumDisplay::FrontSlider::parentHierarchyChanged()
{
    // JUCE does not call parentSizeChanged() when a component is merely added, so the first fit is
    // made here. The parent is null when the slider is being removed.
    if (getParentComponent() != nullptr)
        parentSizeChanged();
}

void EnumDisplay::FrontSlider::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void EnumDisplay::FrontSlider::startedDragging()
{
    // Slider calls this before the drag's first valueChanged(), so the parameter writes fall
    // inside the gesture.
    gesture.beginIfIdle (getParameter (0));
}

void EnumDisplay::FrontSlider::stoppedDragging()
{
    gesture.end();
}

void EnumDisplay::FrontSlider::valueChanged()
{
    // Showing the parameter's value never writes it back.
    if (isUpdatingFromParameter())
        return;

    // The step of 1.0 set in parameterAdded() keeps values whole, so the cast drops nothing.
    if (auto* p = getParameter (0))
        p->setIntValue ((int) getValue(), true);

    // Sent through the display, so its listeners hear drags just as they hear selectValue().
    owner.notifyListeners();
}

void EnumDisplay::FrontSlider::updateFromParameter (Parameter* parameter)
{
    if (parameter != nullptr)
        setValue ((double) parameter->getIntValue(), juce::dontSendNotification);
}

void EnumDisplay::FrontSlider::parameterAdded (Parameter* parameter)
{
    // A one-item (or empty) enum has no range to drag over.
    if (auto* p = dynamic_cast<IntParameter*> (parameter))
        if (p->getMax() > p->getMin())
            setRange ((double) p->getMin(), (double) p->getMax(), 1.0);
}

//==============================================================================
EnumDisplay::Picker::Tile::Tile (int borderWidth)
    : border (borderWidth)
{
}

EnumDisplay::Picker::Tile::~Tile() = default;

void EnumDisplay::Picker::Tile::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    // Drawn inside the tile's edge; the button is inset by the same width and so does not cover
    // it.
    g.drawRect (getLocalBounds(), border);
}

EnumDisplay::Picker::Picker (EnumDisplay& ownerDisplay, const ImageStrip& tileStrip, int border, int tilesInRow, bool shouldShowValues)
    : owner (ownerDisplay),
      enumParameter (dynamic_cast<EnumParameter*> (ownerDisplay.getParameter (0))),
      strip (&tileStrip),
      showValues (shouldShowValues)
{
    // Tiles follow the frames of the strip, not the items of the enum, so the two counts may
    // differ.
    const int numTiles = juce::jmin (tileStrip.numFrames, maxTiles);
    if (tilesInRow < 1)
        tilesInRow = numTiles;

    int x = 5, y = 5, column = 0;

    for (int d = 0; d < numTiles; ++d)
    {
        // The clipped image shares the strip's pixels instead of copying them. Frames are stacked
        // downwards: with a height of 20, frame 2 starts at y = 40.
        const auto frameImage = tileStrip.image.getClippedImage (
            { 0, d * tileStrip.frameHeight, tileStrip.frameWidth, tileStrip.frameHeight });

        auto* tile = new Tile (border);
        // The button takes the frame's size and does not rescale it. Hovering lays a 20% white
        // tint (0x33 of 0xff) over the frame, and the alpha threshold of 0 lets transparent pixels
        // take the press too.
        tile->button.setImages (true, false, false,
                                frameImage, 1.0f, juce::Colours::transparentBlack,
                                juce::Image(), 1.0f, juce::Colour (0x33ffffffu),
                                juce::Image(), 1.0f, juce::Colours::transparentBlack,
                                0.0f);
        tile->button.setTopLeftPosition (border, border);
        tile->button.setVisible (true);
        tile->addAndMakeVisible (tile->button);
        tile->setSize (frameImage.getWidth() + 2 * border, frameImage.getHeight() + 2 * border);

        tile->setTopLeftPosition (x, y);
        // Listening to nested children as well brings the button's mouse events to the picker,
        // which would otherwise not see them.
        tile->addMouseListener (this, true);

        x += tile->getWidth() + 4;
        // Tiles 42 wide and 22 high, three to a row, sit at x = 5, 51 and 97; then x returns to 5
        // and y grows by 26.
        if (++column >= tilesInRow)
        {
            column = 0;
            x = 5;
            y += tile->getHeight() + 4;
        }

        tile->setVisible (true);
        addAndMakeVisible (tile);
        tiles.add (tile);
    }

    const int v = enumParameter != nullptr ? enumParameter->getIntValue() : -1;
    // A value without a tile leaves selectedBounds empty, and paintOverChildren() then draws no
    // mark.
    if (juce::isPositiveAndBelow (v, tiles.size()))
        selectedBounds = tiles[v]->getBounds();

    const int perRow = tiles.isEmpty() ? 0 : tilesInRow;
    // Rounded up: 7 tiles at 3 per row give (7 + 2) / 3 = 3 rows. The empty test also prevents a
    // division by zero, as tilesInRow is 0 when there are no tiles.
    const int rows = tiles.isEmpty() ? 0 : (tiles.size() + tilesInRow - 1) / tilesInRow;
    const int textHeight = showValues ? juce::roundToInt (24.0f * scaleOf (owner)) : 0;
    const int w = tiles.isEmpty() ? 0 : tiles[0]->getWidth();
    const int h = tiles.isEmpty() ? 0 : tiles[0]->getHeight();

    // The 6 makes the right margin match the left. Three 42 pixel tiles give 3 * 46 + 6 = 144, and
    // the last one ends at 139, leaving 5. The text height reserves room below the last row for
    // the hover label.
    setSize (clampComponentSize (perRow * (w + 4) + 6), clampComponentSize (rows * (h + 4) + textHeight + 6));
}

EnumDisplay::Picker::~Picker()
{
    tiles.clear();
}

int EnumDisplay::Picker::tileIndexOf (juce::Component* component) const
{
    if (component == nullptr)
        return -1;

    for (int i = 0; i < tiles.size(); ++i)
        if (tiles.getUnchecked (i) == component)
            return i;

    // The button fills the inside of its tile, so events there name the button and the index comes
    // from its parent.
    if (auto* parent = component->getParentComponent())
        for (int i = 0; i < tiles.size(); ++i)
            if (tiles.getUnchecked (i) == parent)
                return i;

    return -1;
}

void EnumDisplay::Picker::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e) || ! e.mods.isLeftButtonDown())
        return;

    const int index = tileIndexOf (e.eventComponent);
    // A press in the gap between tiles chooses nothing and leaves the picker open.
    if (index < 0)
        return;

    // Deletes this picker: nothing of it may be touched afterwards.
    owner.selectValue (index, true);
}

void EnumDisplay::Picker::mouseEnter (const juce::MouseEvent& e)
{
    const int index = tileIndexOf (e.eventComponent);
    if (index >= 0)
        setHoverIndex (index);
}

void EnumDisplay::Picker::mouseExit (const juce::MouseEvent& e)
{
    // Going from a tile's button to its outline sends an exit and then an enter, so the index
    // passes through -1 and comes back.
    if (tileIndexOf (e.eventComponent) >= 0)
        setHoverIndex (-1);
}

void EnumDisplay::Picker::setHoverIndex (int index)
{
    if (index == hoverIndex)
        return;

    hoverIndex = index;

    // OwnedArray returns null for an index out of range, so -1 needs no test of its own.
    if (auto* tile = tiles[index])
        hoverPoint = { tile->getX() + tile->getWidth() / 2, tile->getBottom() };
    else
        hoverPoint = {};

    repaint();
}

void EnumDisplay::Picker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff3b3b3bu));
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

juce::Rectangle<int> EnumDisplay::Picker::getHoverLabelBounds() const
{
    if (! showValues || enumParameter == nullptr || hoverIndex == -1)
        return {};

    const float scale = scaleOf (owner);
    const int fh = juce::roundToInt (18.0f * scale);
    const auto font = SharedFonts::regular ((float) fh * 0.8f);
    // A strip may have more frames than the enum has items; StringArray then returns an empty
    // string instead of failing.
    const int tw = (int) std::ceil (font.getStringWidthFloat (enumParameter->getItems()[hoverIndex]));
    const int pad = juce::roundToInt (5.0f * scale);

    // The 6 pixel gap leaves room for the arrow, whose tip rises 5.5 above the label.
    const int top = hoverPoint.y + 6;
    const int width = juce::jmax (0, tw + 2 * pad);
    const int height = juce::jmax (0, fh);
    int x = hoverPoint.x - tw / 2 - pad;

    // Centred under the tile, then kept 5 pixels from the picker's sides. With the hover point at
    // 26, a text 40 wide and padding 5, x is 26 - 20 - 5 = 1 and becomes 5.
    if (x < 5)
        x = 5;
    else if (x + width >= getWidth() - 5)
        x = getWidth() - width - 5;

    return { x, top, width, height };
}

void EnumDisplay::Picker::paintOverChildren (juce::Graphics& g)
{
    const float scale = scaleOf (owner);

    if (! selectedBounds.isEmpty())
    {
        g.setColour (findSelectionColour (*this));
        // Drawn after the children and one pixel larger than the tile, so the mark stays visible
        // in the gap around it.
        strokeRoundedRectangle (g, selectedBounds.expanded (1), 1.5f * scale, 2.0f * scale);
    }

    if (! showValues || enumParameter == nullptr || hoverIndex == -1)
        return;

    const auto label = getHoverLabelBounds();

    const float hx = (float) hoverPoint.x;
    const float top = (float) label.getY();

    g.setColour (juce::Colours::white);
    juce::Path arrow;
    // The base overlaps the label by half a pixel so that no seam shows. The tip uses the hover
    // point and not the label's centre, so it still points at the tile when the label was pushed
    // sideways.
    arrow.addTriangle (hx, top - 5.5f, hx - 3.5f, top + 0.5f, hx + 3.5f, top + 0.5f);
    g.fillPath (arrow);
    g.fillRoundedRectangle (label.toFloat(), 1.0f);

    g.setColour (juce::Colours::black);
    // The label's height is the value getHoverLabelBounds() measured with, so this is the same
    // font size and the text fits as computed.
    g.setFont (SharedFonts::regular ((float) label.getHeight() * 0.8f));
    g.drawText (enumParameter->getItems()[hoverIndex],
                juce::Rectangle<int> (label.getX() + 5, label.getY(), juce::jmax (0, label.getWidth() - 10), label.getHeight()),
                juce::Justification::centred, true);
}
