/*
 * Shows one image channel per parameter side by side and lets the user paint values across them
 * with a single master slider. The slider handles a mouse event first, then the mixer hears the
 * same event as its listener, finds the channel under the pointer and writes the slider's value to
 * that parameter. Values travel back through updateFromParameter(), which moves the images and
 * writes nothing. Parameters, slider channels and display channels share one index, so their order
 * must stay in step. The display row exists only while it has a strip.
 */
#include "widgets/ImgMixer.h"

#include "widgets/AttributeReaders.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/ImgAnim.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"

#include <cmath>

namespace
{
const juce::Identifier backgroundAttribute ("background");
const juce::Identifier thumbAttribute ("thumb");
const juce::Identifier borderGapsAttribute ("borderGaps");
const juce::Identifier sliderKey ("slider");
const juce::Identifier displayKey ("display");
const juce::Identifier parametersType ("parameters");

constexpr int mixerPlaceholderSize = 100;

// Gives a channel a strip; a changed strip resizes it to one frame.
void giveStrip (ImgAnim& channel, const ImageStrip& strip)
{
    if (channel.strip.setImage (strip.image, strip.numFrames))
        channel.stripChanged();
}

// Places channels of frame width fw across width w: touching both edges, or with equal gaps
// also before the first and after the last.
void placeRow (const juce::OwnedArray<ImgAnim>& channels, int fw, int w, int y, bool borderGaps)
{
    const int n = channels.size();

    if (n <= 1)
        return;

    // Four channels 20 wide in a width of 200 leave 120 free. With border gaps each gap is 120 / 5
    // = 24 and the channels start at 24, 68, 112 and 156; without them it is 120 / 3 = 40 and they
    // start at 0, 60, 120 and 180. The early return above keeps n - 1 from being zero.
    const double room = (double) w - (double) n * (double) fw;
    const double gap = borderGaps ? room / (double) (n + 1) : room / (double) (n - 1);
    double x = borderGaps ? gap : 0.0;

    for (auto* channel : channels)
    {
        // Rounds for placing but keeps x exact, so rounding errors do not add up along the row.
        channel->setTopLeftPosition ((int) std::round (x), y);
        x += (double) fw + gap;
    }
}
} // namespace

//==============================================================================
int ImgMixer::MasterSliderLF::getSliderThumbRadius (juce::Slider& slider)
{
    // The skin gives the thumb's full size, while JUCE wants the radius.
    return owner != nullptr ? owner->thumbSize / 2 : DefaultSliderLAF::getSliderThumbRadius (slider);
}

bool ImgMixer::isLeftToEditor (const juce::MouseEvent& e) noexcept
{
    // Alt and Ctrl are not tested here, because they choose how the mixer paints.
    return e.mods.isShiftDown() || e.mods.isRightButtonDown();
}

void ImgMixer::MasterSlider::mouseDown (const juce::MouseEvent& e)
{
    if (ImgMixer::isLeftToEditor (e))
        return;

    pressTaken = true;
    juce::Slider::mouseDown (e);
}

void ImgMixer::MasterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // A drag whose press was left to the editor stays ignored even if Shift is let go midway.
    if (! pressTaken || ImgMixer::isLeftToEditor (e))
        return;

    juce::Slider::mouseDrag (e);
}

void ImgMixer::MasterSlider::mouseUp (const juce::MouseEvent& e)
{
    // The release of a taken press reaches the slider whatever the modifiers then.
    if (! std::exchange (pressTaken, false))
        return;

    juce::Slider::mouseUp (e);
}

//==============================================================================
ImgMixer::ImgMixer (const juce::String& name)
    : juce::Component (name)
{
    // Set before the look and feel is attached, so that a request for the thumb radius finds
    // thumbSize.
    masterSliderLF.owner = this;

    masterSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    masterSlider.setRange (0.0, 1.0, 0.0);
    masterSlider.setValue (0.0, juce::dontSendNotification);
    masterSlider.setSliderStyle (juce::Slider::LinearVertical);

    if (&masterSlider.getLookAndFeel() != &masterSliderLF)
        masterSlider.setLookAndFeel (&masterSliderLF);

    // JUCE tells a component's listeners after the component itself, so the mixer's handlers read
    // a slider value that already reflects the event.
    masterSlider.addMouseListener (this, false);
    addChildComponent (masterSlider);

    // The slider was added invisible on purpose: setReadOnly() compares with its visibility and
    // would otherwise return before setting the mouse interception.
    setReadOnly (false);
}

ImgMixer::ImgMixer (const juce::ValueTree& element, Skin& skin)
    : ImgMixer (readText (element, SkinAttributes::name))
{
    setTopLeftPosition (readPosition (element));

    const juce::Image backgroundImage = element.hasProperty (backgroundAttribute)
                                            ? skin.getImage (readText (element, backgroundAttribute))
                                            : juce::Image();

    // A valid background sizes the mixer itself; the element's own size counts only without one.
    if (! setBackground (backgroundImage))
    {
        const auto size = readSizeWH (element);
        setSize (size.x, size.y);
    }

    const int thumb = juce::jlimit (0, SkinLimits::maxComponentSize, readInt (element, thumbAttribute));
    if (thumb != thumbSize)
    {
        thumbSize = thumb;
        // Makes the slider ask for the thumb radius again, now that it has changed.
        masterSlider.sendLookAndFeelChange();
    }

    if (element.hasProperty (borderGapsAttribute))
    {
        const bool gaps = readBool (element, borderGapsAttribute);
        if (gaps != borderGaps)
        {
            borderGaps = gaps;
            layoutChannels();
        }
    }

    if (element.hasProperty (SkinAttributes::readOnly))
        setReadOnly (readBool (element, SkinAttributes::readOnly));

    // The strips come before the channels, so that the loop below can hand them out and knows
    // whether there is a display row.
    loadImageStrip (skin, element, sliderKey);
    loadImageStrip (skin, element, displayKey);

    bindListFromSkin (element.getChildWithName (parametersType), skin.getParameterManager());

    for (int i = 0; i < getNumParameters(); ++i)
    {
        auto* channel = sliderChannels.add (new ImgAnim (juce::String()));
        giveStrip (*channel, sliderStrip);
        // Clicks go to the mixer, which paints across channels.
        channel->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (channel);

        if (displayRow)
            addDisplayChannel();
    }

    const auto content = getContentSize();
    if (content.x > 0 && content.y > 0)
    {
        setSize (content.x, content.y);
        // setSize() calls resized() only when the size really changes, but the master slider's
        // height also depends on the strip loaded since.
        resized();
    }

    layoutChannels();
    // The channels were added after the slider, so it is raised above them again to receive the
    // mouse.
    masterSlider.toFront (false);

    // The channels did not exist yet when the parameters were bound, so their current values are
    // shown here.
    for (int i = 0; i < getNumParameters(); ++i)
        if (auto* p = getParameter (i))
            showChannelValue (i, p->getNormalisedValue());

    if ((sliderChannels.isEmpty() || sliderStrip.isEmpty()) && ! background.isValid())
    {
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgMixerPlaceholder), mixerPlaceholderSize, mixerPlaceholderSize);

        // The icon only shows that the skin gave nothing to draw; the slider still moves.
        if (auto* shownIcon = getIcon())
            shownIcon->setInterceptsMouseClicks (false, false);
    }

    createContainer (element, *this);
}

ImgMixer::~ImgMixer()
{
    stopTimer();

    // A mixer that goes in the middle of a touch still closes the gesture it opened.
    gesture.end();

    masterSlider.removeMouseListener (this);
    displayChannels.clear();
    sliderChannels.clear();
    sliderStrip = {};
    displayStrip = {};
    background = {};
    // JUCE requires that no component still uses a look and feel when that object is destroyed.
    masterSlider.setLookAndFeel (nullptr);
}

//==============================================================================
juce::Point<int> ImgMixer::getContentSize() const
{
    const int n = getNumParameters();
    const int channelWidth = juce::jmax (sliderStrip.frameWidth, displayStrip.frameWidth);
    // Eight channels with slider frames 24 wide and display frames 30 wide need 8 * 30 = 240. The
    // product is taken in 64 bits and capped before the cast, so a long parameter list cannot
    // overflow int.
    const auto row = (juce::int64) n * (juce::int64) channelWidth;

    // The current size takes part in the maximum, so new content enlarges the mixer but does not
    // shrink it, apart from the final clamp.
    const int w = juce::jmax (getWidth(), background.getWidth(), clampComponentSize ((int) juce::jmin (row, (juce::int64) SkinLimits::maxComponentSize)));
    const int h = juce::jmax (getHeight(), background.getHeight(), clampComponentSize (sliderStrip.frameHeight + displayStrip.frameHeight));
    return { clampComponentSize (w), clampComponentSize (h) };
}

void ImgMixer::fitToContent()
{
    const auto content = getContentSize();

    if (content.x >= 1 && content.y >= 1)
    {
        setSize (content.x, content.y);
        resized();
    }
}

bool ImgMixer::setBackground (const juce::Image& image)
{
    // Two null images count as the same.
    if (image == background)
        return background.isValid();

    background = image;

    if (background.isValid())
    {
        const auto content = getContentSize();
        if (content.x > 0 && content.y > 0)
        {
            setSize (content.x, content.y);
            resized();
        }
    }

    repaint();
    return background.isValid();
}

void ImgMixer::setReadOnly (bool readOnly)
{
    // The slider's visibility doubles as the record of the read-only state, so no separate flag
    // has to be kept in step.
    if (masterSlider.isVisible() == ! readOnly)
        return;

    masterSlider.setVisible (! readOnly);
    // When read-only, clicks pass through the mixer and its children to whatever lies behind.
    setInterceptsMouseClicks (! readOnly, ! readOnly);
}

void ImgMixer::addDisplayChannel()
{
    auto* channel = displayChannels.add (new ImgAnim (juce::String()));
    giveStrip (*channel, displayStrip);
    channel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (channel);
}

void ImgMixer::layoutChannels()
{
    placeRow (sliderChannels, sliderStrip.frameWidth, getWidth(), 0, borderGaps);

    // The display row sits on the bottom edge: in a height of 150 with frames 20 high it starts at
    // y 130.
    if (displayRow && displayChannels.size() >= 2)
        placeRow (displayChannels, displayStrip.frameWidth, getWidth(), getHeight() - displayStrip.frameHeight, borderGaps);
}

void ImgMixer::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
}

void ImgMixer::resized()
{
    // The slider covers just the slider row, so its travel matches the height of the images.
    // Without a strip it takes the full height.
    masterSlider.setBounds (0, 0, getWidth(), sliderStrip.isEmpty() ? getHeight() : sliderStrip.frameHeight);
    layoutChannels();
}

//==============================================================================
void ImgMixer::setImageStrip (const juce::Identifier& key, const ImageStrip& newStrip)
{
    if (key == sliderKey)
    {
        if (! sliderStrip.setImage (newStrip.image, newStrip.numFrames))
            return;

        for (auto* channel : sliderChannels)
            giveStrip (*channel, sliderStrip);
    }
    else if (key == displayKey)
    {
        if (! displayStrip.setImage (newStrip.image, newStrip.numFrames))
            return;

        displayRow = ! displayStrip.isEmpty();

        if (displayRow)
        {
            // Tops the row up to one display per parameter; existing displays are kept and get the
            // new strip below.
            while (displayChannels.size() < getNumParameters())
                addDisplayChannel();

            for (auto* channel : displayChannels)
                giveStrip (*channel, displayStrip);
        }
        else
        {
            displayChannels.clear();
        }
    }
    else
    {
        return;
    }

    // Fits the size first, because the layout spreads the channels over the resulting width.
    fitToContent();
    layoutChannels();
}

//==============================================================================
void ImgMixer::showChannelValue (int index, float normalisedValue)
{
    // OwnedArray returns null for an index out of range, so the -1 that indexOf() gives for an
    // unknown parameter changes nothing.
    if (auto* channel = sliderChannels[index])
    {
        channel->setFrameFromProportion (normalisedValue);

        if (displayRow)
            if (auto* display = displayChannels[index])
                display->setFrameFromProportion (normalisedValue);
    }
}

void ImgMixer::updateFromParameter (Parameter* parameter)
{
    // Shows the value only: neither the master slider nor any parameter is touched.
    if (parameter != nullptr)
        showChannelValue (getParameters().indexOf (parameter), parameter->getNormalisedValue());
}

bool ImgMixer::setFrame (int frame)
{
    auto* first = sliderChannels[0];

    if (first == nullptr)
        return false;

    const int n = first->getNumFrames();
    // Turns the frame into a proportion, because the display strip may have a different frame
    // count. Frame 5 of 11 gives 5 / 10 = 0.5 for both rows. Only images move; no parameter is
    // written.
    const float x = n > 1 ? (float) juce::jlimit (0, n - 1, frame) / (float) (n - 1) : 0.0f;

    for (auto* channel : sliderChannels)
        channel->setFrameFromProportion (x);

    if (displayRow)
        for (auto* channel : displayChannels)
            channel->setFrameFromProportion (x);

    return true;
}

int ImgMixer::getFrame() const
{
    // The first channel speaks for all of them, as they share one strip.
    auto* first = sliderChannels[0];
    return first != nullptr ? first->currentFrame : 0;
}

int ImgMixer::getNumFrames() const
{
    auto* first = sliderChannels[0];
    return first != nullptr ? first->getNumFrames() : 0;
}

//==============================================================================
int ImgMixer::getChannelAt (float x) const
{
    const int n = getNumParameters();
    const int w = getWidth();

    if (n < 1 || w <= 0 || std::isnan (x))
        return 0;

    // Splits the width into n equal cells, whatever the gaps between the images. With 8 channels
    // in a width of 400, x 130 gives 2.6 and so channel 2, while x 400 gives 8 and is limited to
    // 7. The inner limit comes before the cast because converting a float beyond the range of int
    // is undefined.
    const float c = (float) n * x / (float) w;
    return juce::jlimit (0, n - 1, (int) juce::jlimit (-1.0f, (float) n, c));
}

void ImgMixer::setChannel (int index, float value)
{
    if (index < 0 || index >= getNumParameters())
        return;

    auto* p = getParameter (index);

    if (p == nullptr)
        return;

    // Moves the gesture to this parameter before the write, so the change belongs to the right one
    // when painting crosses channels.
    gesture.switchTo (p);

    p->setNormalisedValue (value, true);
    notifyListeners();
}

void ImgMixer::mouseDown (const juce::MouseEvent& event)
{
    if (isLeftToEditor (event))
        return;

    // The event may come from the master slider, so its position is converted to the mixer's
    // coordinates.
    const auto e = event.getEventRelativeTo (this);
    pressTaken = true;
    painting = true;

    if (getNumParameters() == 0)
        return;

    activeChannel = getChannelAt (e.position.x);

    if (e.mods.isAltDown())
    {
        auto* p = getParameter (activeChannel);
        // Alt picks up the pressed channel's own value, which a drag then copies to the other
        // channels.
        paintValue = p != nullptr ? p->getNormalisedValue() : 0.0f;
    }
    else
    {
        paintValue = (float) masterSlider.getValue();
    }

    setChannel (activeChannel, paintValue);
}

void ImgMixer::mouseDrag (const juce::MouseEvent& event)
{
    if (! pressTaken || isLeftToEditor (event) || getNumParameters() == 0)
        return;

    const auto e = event.getEventRelativeTo (this);

    // Ctrl: the pressed channel alone follows the slider, until the next press.
    if (e.mods.isCtrlDown())
    {
        // Stays off after Ctrl is released; mouseDown() is what turns painting on again.
        painting = false;

        if (activeChannel != -1)
            setChannel (activeChannel, (float) masterSlider.getValue());
    }

    if (! painting)
        return;

    const int c = getChannelAt (e.position.x);

    // While Alt is held paintValue stays as it is, so the drag draws a level line however the
    // pointer moves vertically.
    if (! e.mods.isAltDown())
        paintValue = (float) masterSlider.getValue();

    // Every channel between the last one and this one, so a fast drag leaves no gaps.
    const int step = c >= activeChannel ? 1 : -1;
    // Both ends are written: from channel 2 to 5 it sets 2, 3, 4 and 5. The exit test follows the
    // write, so a drag within one channel still updates it once.
    for (int i = activeChannel;; i += step)
    {
        setChannel (i, paintValue);
        if (i == c)
            break;
    }

    activeChannel = c;
}

void ImgMixer::mouseUp (const juce::MouseEvent&)
{
    // Whatever the modifiers at the release: the touch is over and its gesture ends.
    pressTaken = false;
    // Marks that no channel is being touched; the next press chooses one anew.
    activeChannel = -1;
    gesture.end();
}
