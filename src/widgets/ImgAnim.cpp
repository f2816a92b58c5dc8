/*
 * Two display widgets driven through frame operations: one shows a frame of a strip, the other a
 * picture from a list. ImgAnim turns its parameter's normalised value into a frame, and a changed
 * frame, strip or blink ends in a repaint. ImgPictureDisplay loads its pictures once, in the
 * constructor, and setFrame then selects among them.
 */
#include "widgets/ImgAnim.h"

#include "widgets/AttributeReaders.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

namespace
{
const juce::Identifier picturesId { "pictures" };
const juce::Identifier fileId { "file" };

constexpr int animPlaceholderSize = 60;
} // namespace

ImgAnim::ImgAnim (const juce::String& name)
    : juce::Component (name)
{
}

ImgAnim::ImgAnim (const juce::ValueTree& element, Skin& skin)
    : ImgAnim (readText (element, SkinAttributes::name))
{
    setTopLeftPosition (readPosition (element));

    if (! loadStripFromSkin (element, skin))
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgAnimPlaceholder), animPlaceholderSize, animPlaceholderSize);

    // Bound after the strip is loaded, because with an empty strip every proportion maps to frame
    // 0.
    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);
}

ImgAnim::~ImgAnim()
{
    stopTimer();
}

void ImgAnim::paint (juce::Graphics& g)
{
    drawFrame (g);
}

void ImgAnim::stripChanged()
{
    // An emptied strip keeps the old size, so the widget does not collapse to nothing.
    if (! strip.isEmpty())
        setSize (clampComponentSize (strip.frameWidth), clampComponentSize (strip.frameHeight));

    repaint();
}

void ImgAnim::frameChanged()
{
    repaint();
}

void ImgAnim::blinkToggled()
{
    repaint();
}

bool ImgAnim::acceptsParameter (Parameter*)
{
    return true;
}

void ImgAnim::updateFromParameter (Parameter* parameter)
{
    if (parameter != nullptr)
        setFrameFromProportion (parameter->getNormalisedValue());
}

//==============================================================================
ImgPictureDisplay::ImgPictureDisplay (const juce::ValueTree& element, Skin& skin)
{
    const auto position = readPosition (element);
    const auto size = readSizeWH (element);
    setBounds (position.x, position.y, size.x, size.y);

    // Only the pictures that load count, so the indices have no holes.
    for (const auto& child : element.getChildWithName (picturesId))
    {
        // If the second of three pictures fails to load, the third gets index 1 and getNumFrames
        // returns 2.
        const auto picture = skin.getImage (readText (child, fileId));
        if (picture.isValid())
            pictures.add (picture);
    }
}

ImgPictureDisplay::~ImgPictureDisplay()
{
    stopTimer();
}

bool ImgPictureDisplay::setFrame (int n)
{
    if (pictures.isEmpty())
        return false;

    // Unlike the strip's setFrame, this repaints and returns true even when the index stays the
    // same.
    currentPicture = juce::jlimit (0, pictures.size() - 1, n);
    repaint();
    return true;
}

void ImgPictureDisplay::paint (juce::Graphics& g)
{
    if (juce::isPositiveAndBelow (currentPicture, pictures.size()))
    {
        g.drawImageAt (pictures.getReference (currentPicture), 0, 0);
        return;
    }

    // fillAll restores the previous colour afterwards, so the frame is drawn in the context's
    // current colour, not in this grey.
    g.fillAll (juce::Colour (0xff808080u));
    g.drawRect (getLocalBounds(), 1);
}
