#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/DefaultSliderLAF.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ImgAnim;
class Skin;

// Edits a list of parameters side by side like the faders of a mixer: one channel per bound
// parameter, each a frame of the "slider" strip (and optionally of the "display" strip below
// it). A master slider over the channel row is the pen: pressing or dragging over a channel
// writes the slider's value into it, and a fast drag fills every channel it passed. Alt copies
// the pressed channel's value onto the channels passed; Ctrl during a drag moves only the
// pressed channel. One change gesture is open at a time, on the channel written last.
class ImgMixer : public juce::Component,
                 public ImageStrippable,
                 public ParameterController,
                 public AnimatedComponent,
                 public ContainedComponent,
                 public WidgetIcon
{
public:
    class MasterSliderLF : public DefaultSliderLAF
    {
    public:
        int getSliderThumbRadius (juce::Slider&) override;
        ImgMixer* owner = nullptr;
    };

    // A vertical slider from 0 to 1; presses with Shift or the right button are left to the editor.
    class MasterSlider : public juce::Slider
    {
    public:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        bool pressTaken = false;
    };

    explicit ImgMixer (const juce::String& name = {});
    ImgMixer (const juce::ValueTree& element, Skin& skin);
    ~ImgMixer() override;

    // Stores the background, grows the mixer to its content, repaints; whether one is set.
    bool setBackground (const juce::Image& image);
    // Hides the master slider and lets clicks through (or undoes both).
    void setReadOnly (bool readOnly);
    void fitToContent();
    void layoutChannels();
    void addDisplayChannel();
    // Writes one channel's parameter inside the mixer's gesture.
    void setChannel (int index, float value);
    // Shows a normalised value in channel index.
    void showChannelValue (int index, float normalisedValue);

    // The channel under x: [0, number of bound parameters - 1].
    int getChannelAt (float x) const;

    MasterSlider& getMasterSlider() noexcept { return masterSlider; }
    const juce::OwnedArray<ImgAnim>& getSliderChannels() const noexcept { return sliderChannels; }
    const juce::OwnedArray<ImgAnim>& getDisplayChannels() const noexcept { return displayChannels; }
    int getThumbSize() const noexcept { return thumbSize; }
    bool hasDisplayRow() const noexcept { return displayRow; }
    bool hasBorderGaps() const noexcept { return borderGaps; }
    int getActiveChannel() const noexcept { return activeChannel; }
    bool isPainting() const noexcept { return painting; }
    bool isGestureOpen() const noexcept { return gesture.isOpen(); }
    const ImageStrip& getSliderStrip() const noexcept { return sliderStrip; }
    const ImageStrip& getDisplayStrip() const noexcept { return displayStrip; }

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // ImageStrippable
    void setImageStrip (const juce::Identifier& key, const ImageStrip& strip) override;

    // ParameterController
    bool acceptsParameter (Parameter*) override { return true; }
    void updateFromParameter (Parameter*) override;

    // AnimatedComponent: all channels move together; the parameters are not changed.
    bool setFrame (int frame) override;
    int getFrame() const override;
    int getNumFrames() const override;

    using ParameterController::addListener;
    using ParameterController::removeListener;

private:
    juce::Point<int> getContentSize() const;
    static bool isLeftToEditor (const juce::MouseEvent& e) noexcept;

    MasterSliderLF masterSliderLF;
    MasterSlider masterSlider;
    int activeChannel = -1;
    bool painting = false;
    float paintValue = 0.0f;
    int thumbSize = 0;
    juce::Image background;
    bool displayRow = false;
    bool borderGaps = false;
    ImageStrip sliderStrip;
    ImageStrip displayStrip;
    juce::OwnedArray<ImgAnim> sliderChannels;
    juce::OwnedArray<ImgAnim> displayChannels;
    ParameterGesture gesture;

    // A press that was taken (not left to the editor): its release ends the gesture whatever
    // the modifiers then.
    bool pressTaken = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgMixer)
};
