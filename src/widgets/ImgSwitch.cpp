/*
 * Shows an integer parameter as one frame of an image strip, operated as a rotary switch or as a
 * vertical or horizontal lever. The slider value is the working state: valueChanged and
 * updateFromParameter both call updateFrame, which picks the frame, and only valueChanged writes
 * to the parameter. Two derived states must be refreshed when their inputs change: the proportion
 * mapping, from strip size, style, border and handle size, and the frame range, from the strip and
 * the configured frames. A press opens the change gesture and the release closes it, after a click
 * on a rotary switch has made its step.
 */
#include "widgets/ImgSwitch.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EditorClick.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"

#include <cmath>

namespace
{
const juce::Identifier styleAttribute ("style");
const juce::Identifier noDragAttribute ("noDrag");
const juce::Identifier extraFrameAttribute ("imgHasExtraFrame");
const juce::Identifier thumbAttribute ("thumb");
const juce::Identifier imgFramesAttribute ("imgFrames");
const juce::Identifier borderAttribute ("border");

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and the clamp keeps the
// cast within int.
int roundHalfAwayFromZero (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    x = juce::jlimit (-1.0e9, 1.0e9, x);
    return (int) (x < 0.0 ? x - 0.5 : x + 0.5);
}

// Rotary is the fallback for any text other than the two lever names.
int styleFromText (const juce::String& text) noexcept
{
    if (text == "Vertical")
        return ImgSwitch::vertical;
    if (text == "Horizontal")
        return ImgSwitch::horizontal;
    return ImgSwitch::rotary;
}

constexpr int switchPlaceholderSize = 60;
} // namespace

ImgSwitch::ImgSwitch (const juce::ValueTree& element, Skin& skin)
    : juce::Slider (readText (element, SkinAttributes::name))
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setRange (0.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);

    style = rotary;
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    repaint();

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    const auto position = readPosition (element);
    // Sets the position only; stripChanged supplies the size from the strip's frame.
    setBounds (position.x, position.y, getWidth(), getHeight());

    if (! loadStripFromSkin (element, skin))
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgSwitchPlaceholder), switchPlaceholderSize, switchPlaceholderSize);

    // Must come before the border is read, since the style decides which of its two numbers
    // belongs to the minimum end.
    if (element.hasProperty (styleAttribute))
        setStyle (styleFromText (readText (element, styleAttribute)));

    if (element.hasProperty (noDragAttribute))
        noDrag = readBool (element, noDragAttribute);

    if (element.hasProperty (extraFrameAttribute))
        imgHasExtraFrame = readBool (element, extraFrameAttribute);

    if (element.hasProperty (thumbAttribute))
    {
        // Limited in both directions so that the margin sums made from it later stay far from
        // integer overflow.
        const int newThumb = juce::jlimit (-SkinLimits::maxComponentSize, SkinLimits::maxComponentSize,
                                           readInt (element, thumbAttribute));
        if (newThumb != thumbSize)
        {
            thumbSize = newThumb;
            recomputeProportionMapping();
        }
    }

    if (element.hasProperty (imgFramesAttribute))
    {
        const auto range = parseIntRange (readText (element, imgFramesAttribute));
        if (range != imgFrames)
        {
            imgFrames = range;
            computeFrameRange();
        }
    }

    if (element.hasProperty (borderAttribute))
    {
        // A missing second number reads as an empty string, which juce::StringArray returns for an
        // index past its end.
        const auto tokens = juce::StringArray::fromTokens (readText (element, borderAttribute), ";", {});
        const auto limit = [] (int v) { return juce::jlimit (-SkinLimits::maxComponentSize, SkinLimits::maxComponentSize, v); };
        const int first = limit (parseLeadingInteger (tokens[0]));
        const int second = limit (parseLeadingInteger (tokens[1]));

        // Written in screen order; kept as (minimum end, maximum end). Vertical levers have
        // their minimum at the bottom.
        const bool isHorizontal = style == horizontal;
        // The left slot holds the minimum end and the right slot the maximum end, whatever the
        // style. "10;20" is kept as left 10, right 20 for a horizontal lever, and as left 20,
        // right 10 otherwise, because the first number is then the top.
        const juce::BorderSize<int> newBorder (0, isHorizontal ? first : second, 0, isHorizontal ? second : first);

        if (newBorder != border)
        {
            border = newBorder;
            recomputeProportionMapping();
        }
    }

    // setStyle does not refresh the mapping, and the style decides whether frame width or height
    // is measured. This call covers an element whose handle size and border caused no refresh of
    // their own.
    recomputeProportionMapping();

    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);
}

ImgSwitch::~ImgSwitch()
{
    // Timer callbacks stop before anything is torn down, and a gesture still open from an
    // unfinished drag is closed. The look-and-feel is a member, so the slider has to let go of it
    // before it is destroyed.
    stopTimer();

    gesture.end();

    setLookAndFeel (nullptr);
}

void ImgSwitch::setStyle (int newStyle)
{
    style = newStyle;

    if (style == rotary)
        setSliderStyle (juce::Slider::RotaryVerticalDrag);
    else if (style == vertical)
        setSliderStyle (juce::Slider::LinearVertical);
    else if (style == horizontal)
        setSliderStyle (juce::Slider::LinearHorizontal);

    repaint();
}

//==============================================================================
void ImgSwitch::recomputeProportionMapping()
{
    // With no strip there is no frame length to measure against, so the mapping is left as it was.
    if (strip.isEmpty())
        return;

    const int length = style == horizontal ? strip.frameWidth : strip.frameHeight;
    const int half = thumbSize / 2;
    // The handle's centre can travel only between the margins, less half a handle at each end.
    // Example: a horizontal frame of 100, borders 10 and 20 and a handle of 20 give ends of 20 and
    // 70, so the offset is 0.2 and the scale 1 / (0.7 - 0.2) = 2.
    const int lowEnd = border.getLeft() + half;
    const int highEnd = length - border.getRight() - half;

    if (length > 0 && highEnd > lowEnd)
    {
        proportionOffset = (double) lowEnd / (double) length;
        proportionScale = 1.0 / ((double) highEnd / (double) length - proportionOffset);
    }
    else
    {
        // Margins and handle leave no room: the whole length, rather than an infinite or
        // reversed scale.
        proportionOffset = 0.0;
        proportionScale = 1.0;
    }

    // Lets juce::Slider redo its layout.
    sendLookAndFeelChange();
}

// With offset 0.2, scale 2 and a range of 0 to 4, proportion 0.45 gives 0.25 * 2 * 4 = 2.
// Positions over a margin fall outside the range and are limited to the nearer end value.
double ImgSwitch::proportionOfLengthToValue (double proportion)
{
    const double low = getMinimum();
    const double high = getMaximum();
    return juce::jlimit (low, high, (proportion - proportionOffset) * proportionScale * (high - low) + low);
}

// Inverse of proportionOfLengthToValue, and the two must change together: in the same example,
// value 2 gives 2 / (4 * 2) + 0.2 = 0.45.
double ImgSwitch::valueToProportionOfLength (double value)
{
    const double low = getMinimum();
    const double high = getMaximum();
    return SkinLimits::divideOrZero (value - low, (high - low) * proportionScale) + proportionOffset;
}

// Converts the configured frames, counted from 1, to indices from 0 that stay within the strip.
// Equal ends mean the whole strip. With 10 frames, 3 to 7 becomes 2 to 6; with 5 frames, 3 to 9
// becomes 2 to 4.
void ImgSwitch::computeFrameRange()
{
    const int n = strip.numFrames;
    const int lo = imgFrames.getStart();
    const int hi = imgFrames.getEnd();
    int first = 0;
    int last = juce::jmax (n - 1, 0);

    if (lo != hi)
    {
        first = lo - 1 < 0 ? 0 : juce::jmax (juce::jmin (n, lo) - 1, 0);
        const int top = juce::jmax (lo, hi);
        const int g = top - 1 < 0 ? 0 : juce::jmin (n, top) - 1;
        last = juce::jmax (first, g);
    }

    // The end is inclusive here, unlike the usual reading of juce::Range: getLength() is the
    // number of steps between first and last frame, one less than the number of frames.
    frameRange = juce::Range<int> (first, last);
    // The frame on show may lie outside the new range, so it is picked again from the value.
    updateFrame();
}

// Spreads the values evenly over the frame range: with values 0 to 3 and frames 0 to 30, value 1
// shows frame 10. The value is limited first, which lets pageFrame ask for one step past either
// end.
int ImgSwitch::rotaryFrameForValue (double value) const
{
    const double low = getMinimum();
    const double high = getMaximum();
    const double proportion = SkinLimits::divideOrZero (juce::jlimit (low, high, value) - low, high - low);
    return frameRange.getStart() + roundHalfAwayFromZero (proportion * (double) frameRange.getLength());
}

void ImgSwitch::updateFrame()
{
    const int n = strip.numFrames;
    const double low = getMinimum();
    const double high = getMaximum();
    int f = 0;

    if (style == rotary)
    {
        f = rotaryFrameForValue (getValue());
    }
    else if (imgHasExtraFrame && ! isEnabled())
    {
        // The last frame is the picture of a disabled lever and does not depend on the value.
        // Rotary switches never get here.
        setFrame (n - 1);
        return;
    }
    else
    {
        // Index of the last frame that stands for a value. A strip of 6 with an extra frame uses 0
        // to 4 for values and keeps 5 for the disabled state.
        const int usable = imgHasExtraFrame ? n - 2 : n - 1;
        f = roundHalfAwayFromZero (SkinLimits::divideOrZero (getValue() - low, high - low) * (double) usable);
    }

    // The limit also covers strips too short for the sum above: one frame counted as extra makes
    // usable -1, and the result is brought back to 0.
    setFrame (juce::jlimit (0, juce::jmax (n - 1, 0), f));
}

//==============================================================================
bool ImgSwitch::isSteppingWithinRange() const noexcept
{
    // A range of a single frame does not count, which also keeps pageFrame from dividing by a
    // length of zero.
    return style == rotary && frameRange.getStart() != frameRange.getEnd();
}

int ImgSwitch::getPreviousFrame() const
{
    if (! isSteppingWithinRange())
        return ImageStripComponent::getPreviousFrame();

    // Stops at the ends of the range, so stepping cannot reach frames of the strip that lie
    // outside it.
    return juce::jlimit (frameRange.getStart(), frameRange.getEnd(), getFrame() - 1);
}

int ImgSwitch::getNextFrame() const
{
    if (! isSteppingWithinRange())
        return ImageStripComponent::getNextFrame();

    return juce::jlimit (frameRange.getStart(), frameRange.getEnd(), getFrame() + 1);
}

// Steps by one whole value instead of one frame: the current frame is turned back into the nearest
// value, moved, and turned into a frame again. With values 0 to 3 over frames 0 to 30, frame 12 is
// value 1.2, rounded to 1; the next page is value 2, frame 20. Call it only when
// isSteppingWithinRange() is true.
int ImgSwitch::pageFrame (int valueStep) const
{
    const double low = getMinimum();
    const double high = getMaximum();
    const float fraction = (float) (getFrame() - frameRange.getStart()) / (float) frameRange.getLength();
    const int value = roundHalfAwayFromZero (low + (double) fraction * (high - low));
    return rotaryFrameForValue ((double) (value + valueStep));
}

int ImgSwitch::getPreviousPageFrame() const
{
    if (! isSteppingWithinRange())
        return ImageStripComponent::getPreviousPageFrame();

    return pageFrame (-1);
}

int ImgSwitch::getNextPageFrame() const
{
    if (! isSteppingWithinRange())
        return ImageStripComponent::getNextPageFrame();

    return pageFrame (1);
}

//==============================================================================
void ImgSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    pressTaken = true;
    juce::Slider::mouseDown (e);
}

void ImgSwitch::mouseDrag (const juce::MouseEvent& e)
{
    // noDrag affects levers only, and only their dragging: the press itself still goes to
    // juce::Slider. A rotary switch ignores the setting.
    if (noDrag && style != rotary)
        return;

    if (isLeftToEditor (e) || ! isEnabled())
        return;

    juce::Slider::mouseDrag (e);
}

void ImgSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Cleared on each release, so a later release cannot be mistaken for the end of this press.
    const bool taken = std::exchange (pressTaken, false);

    // A release with Shift or another button held still ends what the press began.
    if (! taken && isLeftToEditor (e))
        return;

    // A rotary switch turns when dragged; a click steps it one value, up in its upper half and
    // down in its lower half, where its up and down marks are. A click is a release where the
    // press was, however long it was held. The step lies inside the gesture the press opened.
    if (taken && style == rotary && ! isLeftToEditor (e) && isEnabled() && e.getDistanceFromDragStart() < 4)
        stepValue (e.getMouseDownY() < getHeight() / 2 ? 1 : -1);

    // Has to stay last: it leads to stoppedDragging, which ends the gesture, and the click's step
    // must be written before that.
    juce::Slider::mouseUp (e);
}

void ImgSwitch::stepValue (int steps)
{
    // A continuous range has an interval of 0, which would make the step do nothing, so 1 is used.
    const double step = getInterval() > 0.0 ? getInterval() : 1.0;
    const double target = juce::jlimit (getMinimum(), getMaximum(), getValue() + step * (double) steps);

    // At an end of the range the limited target equals the current value, and no change is sent.
    if (target != getValue())
        setValue (target, juce::sendNotificationSync);
}

void ImgSwitch::enablementChanged()
{
    // Without the extra frame, a disabled switch shows the same picture as an enabled one.
    if (imgHasExtraFrame)
    {
        updateFrame();
        repaint();
    }
}

void ImgSwitch::paint (juce::Graphics& g)
{
    drawFrame (g);
}

//==============================================================================
void ImgSwitch::startedDragging()
{
    gesture.beginIfIdle (getParameter (0));
}

void ImgSwitch::stoppedDragging()
{
    gesture.end();
}

void ImgSwitch::valueChanged()
{
    // Done before the check below, so the picture follows the value even when the change is not
    // passed on to a parameter.
    updateFrame();

    if (isUpdatingFromParameter())
        return;

    if (auto* p = getParameter (0))
    {
        p->setIntValue ((int) juce::jlimit (-2.0e9, 2.0e9, getValue()), true);

        // A value the parameter does not take (past a one-value range) is not left on show.
        if ((double) p->getIntValue() != getValue())
        {
            // This correction is silent, so valueChanged does not run again and the frame must be
            // refreshed by hand. Example: a parameter whose only value is 3 has the range 3 to 4;
            // a step to 4 is refused and the switch returns to 3.
            setValue ((double) p->getIntValue(), juce::dontSendNotification);
            updateFrame();
        }

        notifyListeners();
    }
}

//==============================================================================
void ImgSwitch::stripChanged()
{
    // An empty strip keeps the current bounds, so the component does not collapse to nothing.
    if (! strip.isEmpty())
        setBounds (getX(), getY(), clampComponentSize (strip.frameWidth), clampComponentSize (strip.frameHeight));

    recomputeProportionMapping();
    // Also picks the frame anew, because the frame count may have changed with the strip.
    computeFrameRange();
    repaint();
}

void ImgSwitch::frameChanged()
{
    repaint();
}

//==============================================================================
bool ImgSwitch::acceptsParameter (Parameter* parameter)
{
    // Values are read and written through getIntValue and setIntValue, so other kinds of parameter
    // are refused.
    return dynamic_cast<IntParameter*> (parameter) != nullptr;
}

void ImgSwitch::parameterAdded (Parameter* parameter)
{
    // Only the first parameter sets the range, as it is the one valueChanged writes.
    if (parameter != getParameter (0))
        return;

    if (auto* intParameter = dynamic_cast<IntParameter*> (parameter))
    {
        const int low = intParameter->getMin();
        // A range of one value still needs two ends; its value shows the range's first frame.
        const int high = juce::jmax (intParameter->getMax(), low + 1);
        // The interval of 1 keeps the value whole and is also the step a click makes in stepValue.
        setRange ((double) low, (double) high, 1.0);
    }
}

void ImgSwitch::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // The silent set bypasses valueChanged, so nothing is written back, and updateFrame has to be
    // called here for the picture to follow.
    setValue ((double) parameter->getIntValue(), juce::dontSendNotification);
    updateFrame();
}
