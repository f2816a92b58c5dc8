#pragma once

#include "widgets/ImageStrip.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <memory>

class Skin;

// Holds the keyboard state of a keyboard built from a skin without a parameter manager; a base so that it exists before the keyboard base that plays into it.
struct ImgKeyboardOwnState
{
    std::unique_ptr<juce::MidiKeyboardState> ownState;
};

// An on-screen piano keyboard whose keys are drawn from the skin's film strips. Each key with
// an image picks its frame from its own pressed state and the states of a few neighbours, so
// key edges can change when a neighbour goes down; black keys may get a shadow image. Plays
// into the instance's keyboard state and binds no parameter. Keys without an image keep JUCE's
// drawing and geometry.
class ImgKeyboard : private ImgKeyboardOwnState,
                    public juce::MidiKeyboardComponent
{
public:
    class Key : public ImageStripComponent
    {
    public:
        Key (ImgKeyboard& owner, int note);
        ~Key() override;

        // Recomputes the frame when changedNote is this key or one of its neighbours; false
        // when the key has no image or is not affected.
        bool updateFrame (int changedNote);
        // Draws the current frame at (x, y).
        void draw (juce::Graphics& g) const;

        bool hasImage() const noexcept { return ! strip.isEmpty(); }

        const int note;
        bool down = false;
        int left = 0;
        int right = 0;
        int pressedOffset = 0;
        int x = 0;
        int y = 0;

    private:
        ImgKeyboard& keyboard;

        JUCE_DECLARE_NON_COPYABLE (Key)
    };

    ImgKeyboard (juce::MidiKeyboardState& state, const juce::String& name);
    ImgKeyboard (const juce::ValueTree& element, Skin& skin);
    ~ImgKeyboard() override;

    // Sets a key's drawn state and updates the frames of the keys it affects.
    void setKeyDown (int note, bool down);
    bool isKeyDown (int note) const noexcept;

    Key& getKey (int note) const { return *keys[(size_t) juce::jlimit (0, 127, note)]; }
    int getHeldNote() const noexcept { return heldNote; }
    const ImageStrip& getShadowStrip() const noexcept { return shadowStrip; }
    juce::MidiKeyboardState& getKeyboardState() const noexcept { return keyboardState; }

    // Reads the state now, as the timer does every 50 ms.
    void followKeyboardState();

    // juce::Component
    void paintOverChildren (juce::Graphics&) override;

    // juce::KeyboardComponentBase / juce::MidiKeyboardComponent
    juce::Range<float> getKeyPosition (int midiNoteNumber, float keyWidth) const override;
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&) override;
    void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent&) override;
    void timerCallback() override;

    static bool isBlackNote (int note) noexcept;

private:
    std::array<std::unique_ptr<Key>, 128> keys;
    juce::MidiKeyboardState& keyboardState;
    int heldNote = -1;
    ImageStrip shadowStrip;
    int shadowOffsetX = 0;
    int shadowOffsetY = 0;

    void initialise();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgKeyboard)
};
