/*
 * Cuts a vertically stacked image into frames and keeps track of which one a widget shows. A skin
 * element's entry name supplies both the image and the frame count, and setImage turns them into
 * frame sizes or an empty strip. ImageStripComponent moves currentFrame by index or by proportion
 * and calls frameChanged only when it took a new value. Drawing picks its frame separately through
 * getFrameToDraw, so a blink can show another frame without disturbing currentFrame.
 */
#include "widgets/ImageStrip.h"

#include "widgets/AttributeReaders.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

#include <cmath>

//==============================================================================
ImageStrip::ImageStrip (Skin& skin, const juce::ValueTree& element, const juce::Identifier& key)
{
    const auto entryName = element.getProperty (key).toString();
    setImage (skin.getImage (entryName), parseFrameCount (entryName));
}

bool ImageStrip::setImage (const juce::Image& newImage, int newNumFrames)
{
    // Two null images count as the same pixels.
    if (newImage == image && newNumFrames == numFrames)
        return false;

    // A count above the height would make frames of no height: nothing of it can be shown.
    if (newImage.isValid() && newNumFrames > 0 && newImage.getHeight() / newNumFrames > 0)
    {
        image = newImage;
        numFrames = newNumFrames;
        frameWidth = newImage.getWidth();
        // Integer division: an image 100 pixels high with 3 frames gives frames of 33, and the
        // last row is never shown.
        frameHeight = newImage.getHeight() / newNumFrames;
    }
    else
    {
        image = {};
        numFrames = 0;
        frameWidth = 0;
        frameHeight = 0;
    }

    return true;
}

int ImageStrip::parseFrameCount (const juce::String& entryName)
{
    // "knobs\knob_64.png" gives the base name "knob_64" and so 64, whereas "knob_64x.png" ends in
    // a letter and gives 1. A dot counts as the start of the extension only after the first
    // character of the base name, so dots in folder names do no harm.
    const int start = entryName.lastIndexOfChar ('\\') + 1;
    const int dot = entryName.lastIndexOfChar ('.');
    const auto baseName = dot > start ? entryName.substring (start, dot) : entryName.substring (start);

    if (baseName.isEmpty() || ! juce::CharacterFunctions::isDigit (baseName.getLastCharacter()))
        return 1;

    const int underscore = baseName.lastIndexOfChar ('_');

    if (underscore < 0)
        return 1;

    // Keeps the result usable as a divisor: "knob_0.png" gives 1.
    return juce::jmax (1, parseLeadingInteger (baseName.substring (underscore + 1)));
}

juce::Rectangle<int> ImageStrip::getFrameBounds (int frame) const noexcept
{
    if (isEmpty())
        return {};

    const auto f = juce::jlimit (0, numFrames - 1, frame);
    return { 0, f * frameHeight, frameWidth, frameHeight };
}

//==============================================================================
void ImageStrippable::loadImageStrip (Skin& skin, const juce::ValueTree& element, const juce::Identifier& key)
{
    // Without this check a missing attribute would build an empty strip and replace the one the
    // widget already holds.
    if (! element.hasProperty (key))
        return;

    setImageStrip (key, ImageStrip (skin, element, key));
}

//==============================================================================
ImageStripComponent::~ImageStripComponent()
{
    stopTimer();
}

void ImageStripComponent::setFrameFromValue (float x)
{
    setFrameFromProportion (x);
}

bool ImageStripComponent::setFrame (int frame)
{
    // With an empty strip the upper limit is 0, not -1, so the only frame is 0.
    const int c = frame < 0 ? 0 : juce::jmin (frame, juce::jmax (strip.numFrames - 1, 0));

    if (c == currentFrame)
        return false;

    // Stored before the callback, so an override of frameChanged that reads currentFrame sees the
    // new value.
    currentFrame = c;
    frameChanged();
    return true;
}

bool ImageStripComponent::setFrameFromProportion (float x)
{
    int frame = 0;

    if (! strip.isEmpty())
    {
        // NaN is tested first because it would pass through jlimit unchanged, and converting it to
        // int is undefined.
        const float p = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
        // With 64 frames, 0.5 gives floor (31.5 + 0.5) = 32, and 1.0 gives 63, the last frame.
        frame = (int) std::floor ((float) (strip.numFrames - 1) * p + 0.5f);
    }

    frame = juce::jlimit (0, juce::jmax (strip.numFrames - 1, 0), frame);

    if (frame == currentFrame)
        return false;

    currentFrame = frame;
    frameChanged();
    return true;
}

int ImageStripComponent::getFrameToDraw() const
{
    const int frame = (mode == modeBlink && blinkOn) ? blinkFrame : currentFrame;
    // Replacing the strip does not reset currentFrame, so after a change to fewer frames the index
    // can lie past the end until the next setFrame; blinkFrame is held to the same range here.
    return juce::jlimit (0, juce::jmax (getNumFrames() - 1, 0), frame);
}

void ImageStripComponent::drawFrame (juce::Graphics& g)
{
    if (strip.isEmpty())
        return;

    const auto source = strip.getFrameBounds (getFrameToDraw());

    // Unscaled here; under a scaled editor the resampling stays smooth.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (strip.image, 0, 0, strip.frameWidth, strip.frameHeight,
                 source.getX(), source.getY(), source.getWidth(), source.getHeight(), false);
}

void ImageStripComponent::drawFrame (juce::Graphics& g, juce::Rectangle<float> area)
{
    // One sum tests all four edges, since a NaN or infinity in one of them makes the sum
    // non-finite.
    if (strip.isEmpty() || area.isEmpty() || ! std::isfinite (area.getX() + area.getY() + area.getRight() + area.getBottom()))
        return;

    const auto source = strip.getFrameBounds (getFrameToDraw());

    // The frame as an image of its own, so the filter clamps at its edges and never mixes in
    // the rows of the frames above and below.
    const auto frameImage = strip.image.getClippedImage (source);

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Scale comes before translation: a 60 pixel frame in an area 30 wide at x = 10 is halved,
    // then moved by 10. The other order would halve the offset too.
    g.drawImageTransformed (frameImage,
                            juce::AffineTransform::scale (area.getWidth() / (float) source.getWidth(),
                                                          area.getHeight() / (float) source.getHeight())
                                .translated (area.getX(), area.getY()),
                            false);
}

bool ImageStripComponent::loadStripFromSkin (const juce::ValueTree& element, Skin& skin)
{
    if (! element.hasProperty (SkinAttributes::img))
        return false;

    const auto entryName = element.getProperty (SkinAttributes::img).toString();
    const int count = ImageStrip::parseFrameCount (entryName);

    if (! strip.setImage (skin.getImage (entryName), count))
        return false;

    // Also reached when the skin gives no image: the parsed count is at least 1 while an empty
    // strip holds 0, so setImage reports a change. Overrides must therefore cope with an empty
    // strip.
    stripChanged();
    return ! strip.isEmpty();
}
