#pragma once

#include "widgets/AnimatedComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class Skin;

// A film strip: every frame of a widget stacked top to bottom in one image, each frame as wide
// as the image. The frame count is part of the image's entry name ("knob_64.png" holds 64).
// Copies share the pixels as juce::Image does.
// Either the image is valid and numFrames >= 1 with frames at least one pixel high, or all four
// fields are empty.
class ImageStrip
{
public:
    ImageStrip() = default;

    // Reads the entry name from the property `key` of `element` (missing: empty), takes the frame
    // count from the name and the image from the skin.
    ImageStrip (Skin& skin, const juce::ValueTree& element, const juce::Identifier& key);

    virtual ~ImageStrip() = default;

    ImageStrip (const ImageStrip&) = default;
    ImageStrip& operator= (const ImageStrip&) = default;

    // Replaces the strip. False, changing nothing, when the image shares the current pixels and
    // the count is the current one; true otherwise (also when it only emptied an empty strip).
    // A null image, a count below 1, or a count above the image's height (frames of no height)
    // leave the strip empty.
    bool setImage (const juce::Image& newImage, int newNumFrames);

    // The frame count encoded in an entry name, at least 1: the number after the last underscore
    // of the base name, when the base name ends in a digit. Only a backslash separates folders.
    static int parseFrameCount (const juce::String& entryName);

    bool isEmpty() const noexcept { return numFrames < 1; }

    // Source rectangle of a frame, the index clamped to the strip; empty for an empty strip.
    juce::Rectangle<int> getFrameBounds (int frame) const noexcept;

    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;
    int numFrames = 0;
};

// A widget that takes several named strips from attributes of its skin element.
class ImageStrippable
{
public:
    virtual ~ImageStrippable() = default;

    // Copies the strip (a temporary) into the member that belongs to the key, through
    // ImageStrip::setImage.
    virtual void setImageStrip (const juce::Identifier& key, const ImageStrip& strip) = 0;

    // When the element has the property `key`, builds its strip and hands it to setImageStrip;
    // otherwise does nothing.
    void loadImageStrip (Skin& skin, const juce::ValueTree& element, const juce::Identifier& key);
};

// The animated frame holder whose frames are the frames of one strip. Not a component itself:
// the widget that mixes it in draws it with drawFrame from its paint.
//
// A widget that derives from this must call stopTimer() first thing in its own destructor, so
// no tick reaches a half-destroyed widget.
class ImageStripComponent : public AnimatedComponent
{
public:
    ImageStripComponent() = default;
    ~ImageStripComponent() override;

    void setFrameFromValue (float x) override;
    bool setFrame (int frame) override;
    int getFrame() const override { return currentFrame; }
    int getNumFrames() const override { return strip.numFrames; }

    // Called by loadStripFromSkin after the strip changed; widgets resize to one frame here.
    virtual void stripChanged() {}
    // Called whenever currentFrame took a new value; widgets repaint here.
    virtual void frameChanged() {}

    // Shows the frame at proportion x (clamped to [0, 1], NaN as 0) of the strip; halves go up.
    bool setFrameFromProportion (float x);

    // Draws the frame to show (the blink frame while a blink is on) at the origin, one frame in
    // size. Nothing for an empty strip.
    void drawFrame (juce::Graphics& g);

    // The same into any area, with high-quality resampling, so a strip drawn at another size
    // (a strip made at twice the size drawn at 1x, a GUI scale) stays smooth, and never takes
    // rows of the neighbouring frames.
    void drawFrame (juce::Graphics& g, juce::Rectangle<float> area);

    // Loads the "img" strip of a widget's element. True only when the strip changed and now
    // holds a valid image; false tells the widget to show its placeholder icon.
    bool loadStripFromSkin (const juce::ValueTree& element, Skin& skin);

    // The frame drawFrame shows, clamped to the strip: the blink frame while a blink is on.
    int getFrameToDraw() const;

    ImageStrip strip;
    int currentFrame = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (ImageStripComponent)
};
