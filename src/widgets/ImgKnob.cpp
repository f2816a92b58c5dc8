/*
 * Turns slider movement into parameter writes and shows the value as a frame of a film strip. A
 * drag opens a gesture, valueChanged() picks the frame and writes the parameter, and the end of
 * the drag closes the gesture. In the other direction updateFromParameter() sets the slider
 * silently and picks the frame itself. The slider's range equals that of a normalised parameter,
 * so values pass between them without conversion.
 */
#include "widgets/ImgKnob.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EditorClick.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"

namespace
{

constexpr int knobPlaceholderSize = 60;
} // namespace

ImgKnob::ImgKnob (const juce::ValueTree& element, Skin& skin)
    : juce::Slider (readText (element, SkinAttributes::name))
{
    initialiseSlider();

    const auto position = readPosition (element);
    // Sets just the corner; stripChanged() later gives the knob the size of one frame and keeps
    // this corner.
    setBounds (position.x, position.y, getWidth(), getHeight());

    if (! loadStripFromSkin (element, skin))
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgKnobPlaceholder), knobPlaceholderSize, knobPlaceholderSize);

    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);
}

ImgKnob::ImgKnob()
{
    initialiseSlider();
}

ImgKnob::~ImgKnob()
{
    stopTimer();

    // A knob that goes in the middle of a drag still closes the gesture it opened, so the
    // host does not keep the parameter "touched".
    gesture.end();
}

void ImgKnob::initialiseSlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // An interval of 0 means continuous values, so the slider does not snap to the strip's frames.
    setRange (0.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);
}

//==============================================================================
void ImgKnob::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    pressTaken = true;
    juce::Slider::mouseDown (e);
}

void ImgKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    juce::Slider::mouseDrag (e);
}

void ImgKnob::mouseUp (const juce::MouseEvent& e)
{
    // The flag is cleared on every release, whether or not the slider gets it, so it cannot leak
    // into the next press.
    const bool taken = std::exchange (pressTaken, false);

    // A release with Shift or another button held still ends what the press began.
    if (! taken && isLeftToEditor (e))
        return;

    juce::Slider::mouseUp (e);
}

void ImgKnob::paint (juce::Graphics& g)
{
    drawFrame (g);
}

//==============================================================================
void ImgKnob::startedDragging()
{
    // The slider calls this before it changes the value of a drag, so the writes in valueChanged()
    // fall inside the gesture.
    gesture.beginIfIdle (getParameter (0));
}

void ImgKnob::stoppedDragging()
{
    gesture.end();
}

void ImgKnob::valueChanged()
{
    // Comes before the early return, so the frame follows the value even when nothing is written.
    showFrameOfValue();

    // Showing a parameter's value never writes it back.
    if (isUpdatingFromParameter())
        return;

    if (auto* p = getParameter (0))
    {
        p->setNormalisedValue ((float) getValue(), true);
        notifyListeners();
    }
}

void ImgKnob::showFrameOfValue()
{
    const auto range = getRange();
    const auto proportion = SkinLimits::divideOrZero (getValue() - range.getStart(), range.getLength());
    setFrameFromProportion ((float) proportion);
}

//==============================================================================
bool ImgKnob::setFrame (int frame)
{
    double value = 0.0;

    // A strip of one frame has no steps: its only frame is the value 0.
    if (strip.numFrames > 1)
    {
        const int last = strip.numFrames - 1;
        // Frame 25 of 101 becomes 25 / 100 = 0.25. Going through the slider's value lets
        // valueChanged() select the frame and write the parameter.
        value = (double) ((float) juce::jlimit (0, last, frame) / (float) last);
    }

    setValue (value, juce::sendNotificationAsync);
    return true;
}

int ImgKnob::getPageStep() const
{
    // A page is a tenth of the strip, rounded down: 64 frames give steps of 6.
    return (int) (0.1f * (float) getNumFrames());
}

int ImgKnob::getPreviousPageFrame() const
{
    // jmax keeps the upper limit at 0 for a strip without frames, as jlimit needs ordered limits.
    return juce::jlimit (0, juce::jmax (getNumFrames() - 1, 0), getFrame() - getPageStep());
}

int ImgKnob::getNextPageFrame() const
{
    return juce::jlimit (0, juce::jmax (getNumFrames() - 1, 0), getFrame() + getPageStep());
}

void ImgKnob::stripChanged()
{
    if (! strip.isEmpty())
        setBounds (getX(), getY(), clampComponentSize (strip.frameWidth), clampComponentSize (strip.frameHeight));

    repaint();
}

void ImgKnob::frameChanged()
{
    repaint();
}

//==============================================================================
bool ImgKnob::acceptsParameter (Parameter* parameter)
{
    // A null pointer is refused too, since the cast of null gives null.
    return dynamic_cast<FloatParameter*> (parameter) != nullptr;
}

void ImgKnob::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // Without a notification valueChanged() does not run, so the frame has to be selected
    // explicitly afterwards.
    setValue ((double) parameter->getNormalisedValue(), juce::dontSendNotification);
    showFrameOfValue();
}
