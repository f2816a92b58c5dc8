/*
 * Turns a skin element into a linear fader that draws just a thumb image and drives its first
 * bound parameter. The constructor applies the element's attributes, sizes the component from the
 * thumb and the element, then binds. User input runs from the mouse handlers through juce::Slider
 * to valueChanged, which writes the parameter; changes from the parameter return through
 * updateFromParameter, which stays silent so that nothing is written back. The range and
 * integerMode are set together in parameterAdded, and reading, writing and frame counting all
 * branch on that mode. A drag opens the change gesture and its end closes it.
 */
#include "widgets/ImgSlider.h"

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
const juce::Identifier dragOnlyAttribute ("dragOnly");
const juce::Identifier thumbAttribute ("thumb");
const juce::Identifier styleAttribute ("style");

int roundHalfAwayFromZero (float x) noexcept
{
    // NaN passes through a clamp unchanged and has no defined conversion to int, so it is caught
    // first; the clamp then keeps large values within int.
    if (std::isnan (x))
        return 0;
    x = juce::jlimit (-1.0e9f, 1.0e9f, x);
    return (int) (x < 0.0f ? x - 0.5f : x + 0.5f);
}

constexpr int sliderPlaceholderSize = 60;
} // namespace

//==============================================================================
void ImgSlider::LF::drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                                const juce::Slider::SliderStyle, juce::Slider&)
{
}

// Centres the thumb on sliderPos along the track: with an image 20 pixels wide and a position of
// 50, the radius is 10 and drawing starts at 40. Across the track the image starts at the edge of
// the area given.
void ImgSlider::LF::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int, int, float sliderPos, float, float,
                                           const juce::Slider::SliderStyle sliderStyle, juce::Slider& slider)
{
    if (owner.thumbImage.isNull() || g.getClipBounds().isEmpty())
        return;

    const int r = getSliderThumbRadius (slider);
    // Limited before the cast so that an extreme position neither overflows int nor does so when
    // the radius is subtracted.
    const int pos = (int) juce::jlimit (-1.0e6f, 1.0e6f, sliderPos);

    if (sliderStyle == juce::Slider::LinearHorizontal)
        g.drawImageAt (owner.thumbImage, pos - r, y);
    else if (sliderStyle == juce::Slider::LinearVertical)
        g.drawImageAt (owner.thumbImage, x, pos - r);
}

int ImgSlider::LF::getSliderThumbRadius (juce::Slider&)
{
    if (owner.thumbImage.isNull())
        return 0;

    // Integer division, so a thumb 21 pixels long gives a radius of 10. The drawing code uses the
    // same radius, which keeps the thumb aligned with the inset track.
    return owner.getSliderStyle() == juce::Slider::LinearHorizontal ? owner.thumbImage.getWidth() / 2
                                                                    : owner.thumbImage.getHeight() / 2;
}

//==============================================================================
ImgSlider::ImgSlider (const juce::ValueTree& element, Skin& skin)
    : juce::Slider (readText (element, SkinAttributes::name))
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setStyle (vertical);
    setRange (0.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);

    setSliderSnapsToMousePosition (! readBool (element, dragOnlyAttribute));

    // The image must be known before the sizing below, which takes the fader's thickness from it.
    // The look-and-feel change makes juce::Slider ask for the thumb radius again.
    if (element.hasProperty (thumbAttribute))
    {
        const auto image = skin.getImage (readText (element, thumbAttribute));
        if (image != thumbImage)
        {
            thumbImage = image;
            sendLookAndFeelChange();
            repaint();
        }
    }

    if (element.hasProperty (styleAttribute))
        setStyle (readText (element, styleAttribute) == "Horizontal" ? horizontal : vertical);

    const auto position = readPosition (element);
    // Places the component only; the size is settled below, once style and thumb are known.
    setBounds (position.x, position.y, getWidth(), getHeight());

    const int thumbWidth = clampComponentSize (thumbImage.getWidth());
    const int thumbHeight = clampComponentSize (thumbImage.getHeight());

    // The element gives the length along the track and the thumb gives the thickness, so a
    // horizontal fader ignores the element's height and a vertical one its width.
    if (style == horizontal)
        setSize (readSize (element, SkinAttributes::w), thumbHeight);
    else
        setSize (thumbWidth, readSize (element, SkinAttributes::h));

    // Without a thumb or a length one side is 0, and the placeholder icon stands in.
    if (getWidth() < 1 || getHeight() < 1)
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgSliderPlaceholder), sliderPlaceholderSize, sliderPlaceholderSize);

    bindFromSkin (element, skin.getParameterManager());

    if (&getLookAndFeel() != &lookAndFeel)
        setLookAndFeel (&lookAndFeel);

    createContainer (element, *this);
}

ImgSlider::~ImgSlider()
{
    // The timer stops first so that no callback reaches a partly destroyed slider; ending the
    // gesture then closes one left open when the fader is deleted during a drag.
    stopTimer();

    gesture.end();

    // Never left referring to the look-and-feel that goes with this object.
    setLookAndFeel (nullptr);
}

void ImgSlider::setStyle (int newStyle)
{
    style = newStyle;

    if (style == vertical)
        setSliderStyle (juce::Slider::LinearVertical);
    else if (style == horizontal)
        setSliderStyle (juce::Slider::LinearHorizontal);

    repaint();
}

//==============================================================================
void ImgSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    pressTaken = true;
    juce::Slider::mouseDown (e);
}

void ImgSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Tested for each drag event, so a drag can pause halfway through a taken press. The gesture
    // stays open meanwhile and closes on release.
    if (isLeftToEditor (e))
        return;

    juce::Slider::mouseDrag (e);
}

void ImgSlider::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so a press counts for one release only.
    const bool taken = std::exchange (pressTaken, false);

    // A release with Shift or another button held still ends what the press began.
    if (! taken && isLeftToEditor (e))
        return;

    juce::Slider::mouseUp (e);
}

void ImgSlider::paint (juce::Graphics& g)
{
    if (thumbImage.isValid())
        juce::Slider::paint (g);
}

//==============================================================================
void ImgSlider::startedDragging()
{
    gesture.beginIfIdle (getParameter (0));
}

void ImgSlider::stoppedDragging()
{
    gesture.end();
}

void ImgSlider::valueChanged()
{
    // A change made while the parameter is updating the slider must not be written back to that
    // parameter.
    if (isUpdatingFromParameter())
        return;

    if (auto* p = getParameter (0))
    {
        if (integerMode)
        {
            // Example: a parameter whose only value is 3 gets the slider range 3 to 4. Dragging to
            // 4 leaves the parameter at 3, so the slider is put back to 3, silently to avoid a
            // second round through here.
            p->setIntValue ((int) juce::jlimit (-2.0e9, 2.0e9, getValue()), true);

            // A value the parameter does not take (past a one-value range) is not left on show.
            if ((double) p->getIntValue() != getValue())
                setValue ((double) p->getIntValue(), juce::dontSendNotification);
        }
        else
            p->setNormalisedValue ((float) getValue(), true);

        // Comes after the correction above, so listeners find slider and parameter already in
        // agreement.
        notifyListeners();
    }
}

//==============================================================================
bool ImgSlider::acceptsParameter (Parameter* parameter)
{
    // A null pointer is refused as well, since dynamic_cast of null yields null.
    return dynamic_cast<FloatParameter*> (parameter) != nullptr
        || dynamic_cast<IntParameter*> (parameter) != nullptr
        || dynamic_cast<BoolParameter*> (parameter) != nullptr;
}

void ImgSlider::parameterAdded (Parameter* parameter)
{
    // The slider writes only the first parameter, so only its kind and range count.
    if (parameter != getParameter (0))
        return;

    if (auto* intParameter = dynamic_cast<IntParameter*> (parameter))
    {
        const int low = intParameter->getMin();
        // A range of one value still needs two ends; the parameter clamps what lies past its own.
        const int high = juce::jmax (intParameter->getMax(), low + 1);
        // The interval of 1 makes the slider snap to whole values. integerMode has to change along
        // with the range, because the same slider value is read as a whole number in one mode and
        // as a proportion in the other.
        setRange ((double) low, (double) high, 1.0);
        integerMode = true;
    }
    else if (dynamic_cast<BoolParameter*> (parameter) != nullptr)
    {
        setRange (0.0, 1.0, 1.0);
        integerMode = true;
    }
    else
    {
        setRange (0.0, 1.0, 0.0);
        integerMode = false;
    }
}

void ImgSlider::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // Set without notification, so valueChanged does not run and the value is not sent back.
    const double value = integerMode ? (double) parameter->getIntValue() : (double) parameter->getNormalisedValue();
    setValue (value, juce::dontSendNotification);
}

//==============================================================================
int ImgSlider::getNumFrames() const
{
    // Both ends count: a range of 3 to 7 has 5 frames.
    if (integerMode)
        return (int) juce::jlimit (1.0, 1.0e9, getMaximum() - getMinimum() + 1.0);

    const int extent = getSliderStyle() == juce::Slider::LinearHorizontal ? getWidth() : getHeight();
    // At least one frame, so that getFrame never multiplies by a negative count before the
    // component has a size.
    return juce::jmax (extent, 1);
}

int ImgSlider::getFrame() const
{
    if (integerMode)
        return (int) juce::jlimit (-1.0e9, 1.0e9, getValue() - getMinimum());

    const auto proportion = SkinLimits::divideOrZero (getValue() - getMinimum(), getMaximum() - getMinimum());
    // Inverse of setFrame: a vertical fader 101 pixels high at value 0.5 gives 100 * 0.5, frame
    // 50.
    return roundHalfAwayFromZero ((float) (getNumFrames() - 1) * (float) proportion);
}

bool ImgSlider::setFrame (int frame)
{
    double value = getMinimum();

    if (integerMode)
    {
        value = getMinimum() + (double) frame;
    }
    else
    {
        const int frames = getNumFrames();
        // A single frame would divide by zero, so the value stays at the minimum. With 101 frames,
        // frame 25 gives 25 / 100, or 0.25 of the range.
        if (frames > 1)
            value = (double) ((float) frame / (float) (frames - 1)) * (getMaximum() - getMinimum()) + getMinimum();
    }

    // The frame is not limited here; juce::Slider constrains the value to its range. Since the
    // change notifies, it also reaches the parameter through valueChanged.
    setValue (value, juce::sendNotificationAsync);
    return true;
}
