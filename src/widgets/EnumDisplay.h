#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/FrontWindow.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EnumParameter;
class Skin;

// Shows and edits one enum parameter: the current item as a frame of a film strip (frame i for
// item i) or as the item's text over an optional shadow text. The skin chooses how it edits:
// a pop-up picker with one tile per item, a click that steps to the next item, or a vertical
// drag over the display.
//
// Presses with Shift or the right button are left to the editor.
class EnumDisplay : public juce::Component,
                    public ImageStripComponent,
                    public ParameterController,
                    public FrontWindow::Callback,
                    public ContainedComponent,
                    public WidgetIcon
{
public:
    enum Mode
    {
        ComboBox = 0,
        CyclicButton = 1,
        VerticalSlider = 2
    };

    class Picker;

    // The invisible drag surface of the vertical-slider mode, covering the display.
    class FrontSlider : public juce::Slider,
                        public ParameterController
    {
    public:
        explicit FrontSlider (EnumDisplay& owner);
        ~FrontSlider() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override {}
        void parentHierarchyChanged() override;
        void parentSizeChanged() override;

        void startedDragging() override;
        void stoppedDragging() override;
        void valueChanged() override;

        bool acceptsParameter (Parameter*) override { return true; }
        void updateFromParameter (Parameter*) override;
        void parameterAdded (Parameter*) override;

        using juce::Slider::addListener;
        using juce::Slider::removeListener;

        bool isGestureOpen() const noexcept { return gesture.isOpen(); }

    private:
        EnumDisplay& owner;
        bool pressTaken = false;
        ParameterGesture gesture;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontSlider)
    };

    explicit EnumDisplay (const juce::String& name);
    EnumDisplay (const juce::ValueTree& element, Skin& skin);
    ~EnumDisplay() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void colourChanged() override;

    // AnimatedComponent / ImageStripComponent
    bool setFrame (int frame) override;
    int getFrame() const override;
    int getNumFrames() const override;
    void stripChanged() override;
    void frameChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;
    void parameterAdded (Parameter*) override;

    // FrontWindow::Callback
    void frontWindowClosed (juce::Component* window, juce::Component* clicked) override;

    // Sets the bound parameter to item `index` as one gesture and tells the controller's
    // listeners; closes the picker when asked.
    void selectValue (int index, bool closePicker);

    // Opens a new picker (replacing any open one) through the window stack above the display.
    void openPicker();

    int getMode() const noexcept { return mode; }
    Picker* getPicker() const noexcept { return picker.get(); }
    FrontSlider* getFrontSlider() const noexcept { return frontSlider.get(); }
    EnumParameter* getEnumParameter() const noexcept { return enumParameter; }
    int getTilesInRow() const noexcept { return tilesInRow; }
    bool getShowValues() const noexcept { return showValues; }
    const ImageStrip& getPickerStrip() const noexcept { return pickerStrip; }
    const juce::String& getShadowText() const noexcept { return shadowText; }
    const juce::Font& getFont() const noexcept { return font; }
    juce::Justification getJustification() const noexcept { return juce::Justification (justification); }

    // The mode a skin's "mode" text names (exact case; anything else is ComboBox).
    static int parseMode (const juce::String& text);

private:
    void initialiseColours();
    void closePickerNow();

    std::unique_ptr<Picker> picker;
    std::unique_ptr<FrontSlider> frontSlider;
    int tilesInRow = 0;
    int pickerBorder = 1;
    bool showValues = true;
    int mode = ComboBox;
    EnumParameter* enumParameter = nullptr;
    juce::String shadowText;
    int justification = 33;
    ImageStrip pickerStrip;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnumDisplay)
};

// The pop-up grid of an enum display: one tile per frame of a strip, the current value
// marked, the hovered item's text under its tile. A press on a tile chooses it.
class EnumDisplay::Picker : public juce::Component
{
public:
    // One item: its frame as an image button inside an outline `border` pixels wide.
    class Tile : public juce::Component
    {
    public:
        explicit Tile (int border);
        ~Tile() override;

        void paint (juce::Graphics&) override;

        juce::ImageButton button;
        const int border;
    };

    Picker (EnumDisplay& owner, const ImageStrip& strip, int border, int tilesInRow, bool showValues);
    ~Picker() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    void setHoverIndex (int index);

    int getNumTiles() const noexcept { return tiles.size(); }
    Tile* getTile (int index) const noexcept { return tiles[index]; }
    juce::Rectangle<int> getSelectedBounds() const noexcept { return selectedBounds; }
    int getHoverIndex() const noexcept { return hoverIndex; }
    juce::Point<int> getHoverPoint() const noexcept { return hoverPoint; }
    // Where the hover label is drawn (empty when there is none).
    juce::Rectangle<int> getHoverLabelBounds() const;

private:
    // The tile index of the component an event reached (a tile, its button), or -1.
    int tileIndexOf (juce::Component* component) const;

    EnumDisplay& owner;
    EnumParameter* enumParameter = nullptr;
    const ImageStrip* strip = nullptr;
    juce::Rectangle<int> selectedBounds;
    int hoverIndex = -1;
    juce::Point<int> hoverPoint;
    juce::OwnedArray<Tile> tiles;
    bool showValues = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Picker)
};
