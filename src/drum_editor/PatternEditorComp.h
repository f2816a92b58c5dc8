#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "drum_editor/PatternEditorRandomizerKnob.h"
#include "drum_editor/PatternEditorStyle.h"
#include "drum_editor/PatternEditorTapButton.h"
#include "frame/PatternEditing.h"
#include "parameters/Parameter.h"
#include "sequencer/Pattern.h"
#include "sequencer/Randomizer.h"

class DrumMachine;
class DrumMachineParameterManager;
class Panel;

// The step-sequencer pattern editor: a label column, a mute/solo column and a horizontally
// scrolling grid of 16 visible steps with the global-accent row on top and the seven
// instrument rows below. It edits the steps of the one pattern the drum-machine editor hands it
// and shows the instance's pattern editing (settings, commands, row selection, randomizer), which
// acts with or without this view; it holds the randomizer's eight amount knobs and the eight tap
// pads (placed by the editor).
// Message thread only; steps are written with atomic stores because the audio thread plays them.
class PatternEditorComp : public juce::Component,
                          public juce::ScrollBar::Listener,
                          public Parameter::Listener,
                          private PatternEditing::Listener
{
public:
    static constexpr int numInstrumentRows = 7;
    static constexpr int numRows = 8;
    static constexpr int accentRow = 7;
    static constexpr int visibleSteps = 16;

    // Parameter indices the view follows or sets; the pattern's settings and commands between
    // "Pattern Name" and "Pattern Paste" are PatternEditing's.
    enum ParameterIds
    {
        drawVelocityModeIndex = 289,
        drawArticulationModeIndex = 290,
        patternNameIndex = PatternEditing::patternName,
        patternCopyIndex = 339,
        patternPasteIndex = 340
    };

    //==============================================================================
    // The scroll bar: only a thumb outline, filled while hovered or dragged.
    class ScrollBarLF : public juce::LookAndFeel_V2
    {
    public:
        explicit ScrollBarLF (PatternEditorComp& o) : owner (o) {}

        bool areScrollbarButtonsVisible() override { return false; }
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
        juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }
        int getDefaultScrollbarWidth() override { return 10; }
        int getScrollbarButtonSize (juce::ScrollBar&) override { return 12; }
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    private:
        PatternEditorComp& owner;
    };

    //==============================================================================
    // The seven instrument rows of steps.
    class Tracks : public juce::Component
    {
    public:
        explicit Tracks (PatternEditorComp& owner);

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override { lookAndFeelChanged(); }

        // Recomputes drawValue from the velocity and articulation modes.
        void updateDrawValue();

        // Cell and column rectangles in this component, grown to cover their outlines.
        juce::Rectangle<int> getCellArea (int column, int displayRow) const;
        juce::Rectangle<int> getColumnArea (int column) const;

        PatternEditorComp& owner;
        float stepWidth = 0.0f, rowHeight = 0.0f;
        int hoverColumn = -1, hoverTrack = -1;
        int pressTrack = -1, lastColumn = -1;
        std::atomic<int> paintValue { 0 };
        std::atomic<int> drawValue { 3 };
        int velocityMode = 1;
        int articulationMode = 0;
        bool painting = false;
        std::array<int, numInstrumentRows> rowTable { { 0, 1, 2, 3, 4, 5, 6 } };
        std::array<std::unique_ptr<juce::Drawable>, 4> icons;

    private:
        juce::Colour iconColour;
        int trackAt (float y) const noexcept;
        int columnAt (float x) const noexcept;
        void setHover (int column, int track);
        void applyPaint();
    };

    // The global-accent row.
    class GlobalAccentTrack : public juce::Component
    {
    public:
        explicit GlobalAccentTrack (PatternEditorComp& owner);

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        juce::Rectangle<int> getColumnArea (int column) const;

        PatternEditorComp& owner;
        float stepWidth = 0.0f;
        int hoverColumn = -1, lastColumn = -1;
        std::atomic<int> paintValue { 0 };

    private:
        int columnAt (float x) const noexcept;
        void setHoverColumn (int column);
        void applyPaint();
    };

    // Instrument names; clicking selects rows.
    class TracksLabels : public juce::Component
    {
    public:
        explicit TracksLabels (PatternEditorComp& owner);

        void resized() override;
        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        PatternEditorComp& owner;
        float rowHeight = 0.0f;
        int hoverTrack = -1;
        std::array<int, numInstrumentRows> rowTable { { 0, 1, 2, 3, 4, 5, 6 } };

    private:
        int trackAt (float y) const noexcept;
    };

    // "Global Acc": selects the accent row.
    class GlobalAccentLabel : public juce::Component
    {
    public:
        explicit GlobalAccentLabel (PatternEditorComp& owner);

        void paint (juce::Graphics&) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }
        void mouseDown (const juce::MouseEvent&) override;

        PatternEditorComp& owner;
    };

    // Mute ("M") and solo ("S") switches of the seven instruments.
    class MuteAndSoloGrid : public juce::Component,
                            public Parameter::Listener
    {
    public:
        MuteAndSoloGrid (PatternEditorComp& owner, DrumMachineParameterManager* manager);
        ~MuteAndSoloGrid() override;

        void resized() override;
        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

        void parameterChanged (Parameter*) override { repaint(); }

        // The mute (column 0) or solo (column 1) parameter of an instrument; null when missing.
        Parameter* getSwitch (int column, int instrument) const;

        PatternEditorComp& owner;
        DrumMachineParameterManager* parameterManager;
        float cellWidth = 0.0f, cellHeight = 0.0f;
        juce::Point<int> hoverCell { -1, -1 }; // x column, y display row
        juce::Point<int> pressCell { -1, -1 };
        bool paintState = false;
        std::array<int, numInstrumentRows> rowTable { { 0, 1, 2, 3, 4, 5, 6 } };

    private:
        juce::Point<int> cellAt (juce::Point<float> position) const noexcept;
        juce::Array<Parameter*> registered;
    };

    //==============================================================================
    explicit PatternEditorComp (DrumMachine& engine);
    ~PatternEditorComp() override;

    // Callbacks of the drum-machine editor.
    std::function<void()> onSelectionChanged;
    // The pattern was edited through its parameters, a command or the randomizer.
    std::function<void()> onPatternEdited;

    // The edited pattern (null: nothing to edit); enables the view exactly when there is one.
    void setPattern (Pattern* pattern);
    Pattern* getPattern() const noexcept { return currentPattern; }

    // Written by the drum-machine editor before the first layout.
    float tracksAreaHeight = 200.0f;
    // The editor's pattern-editor layout unit (text height before scaling).
    float layoutUnit = 15.0f;
    juce::Typeface::Ptr typeface;

    // The step of this pattern that is playing, -1 when none; repaints only the two columns.
    // While the page follows the playhead, a step off the shown page turns the page to it,
    // unless the user scrolled away from the playhead (until it comes back into view or
    // playing starts again).
    void setPlayStep (int step);
    void setPageFollowsPlayhead (bool follow);
    int getFirstShownColumn() const;
    bool isColumnShown (int column) const;
    // Where the bar numbers are drawn: between the accent row and the instrument rows, over no step.
    juce::Rectangle<float> getBarNumberStrip() const;
    int getPlayStep() const noexcept { return playStep; }

    // Row order: false bass drum on top, true bass drum at the bottom.
    void setTracksOrder (bool bdOnBottom);
    bool isBdOnBottom() const noexcept { return bdOnBottom; }

    void updateContentSize();
    void selectRow (int row, bool exclusive);
    const juce::SparseSet<int>& getSelectedRows() const noexcept { return editing.getSelectedRows(); }
    int getClipboardCount() const noexcept { return editing.getClipboardCount(); }

    // The track under the mouse in the step rows, the accent row, a knob or a pad (-1 none).
    void setHoverTrack (int track);
    int getHoverTrack() const noexcept { return hoverTrack; }

    // Places the view over its placeholder and the knobs and pads in theirs (any may be null).
    void placeInSkin (Panel* editorPlaceholder, Panel* tracksPlaceholder, Panel* knobsPlaceholder,
                      Panel* padsPlaceholder, int gridColumns);

    // The bar numbers the grid shows: (column, number) pairs.
    juce::Array<std::pair<int, int>> getBarNumbers() const;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    // A look-and-feel inherited from new parents gives the copied colours too.
    void parentHierarchyChanged() override { lookAndFeelChanged(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void parameterChanged (Parameter*) override;

    //==============================================================================
    // Layout, open for the children and for tests.
    float thinLine = 1.0f, beatLine = 2.0f, barLine = 3.0f;
    float rowHeight = 20.0f, stepWidth = 20.0f, textHeight = 15.0f;
    juce::Rectangle<float> accentLabelArea, labelsArea, accentArea, tracksArea, muteSoloArea;

    DrumMachine& engine;
    DrumMachineParameterManager* parameterManager = nullptr;
    PatternEditing& editing;
    Randomizer& randomizer;

    juce::Viewport tracksViewport, accentViewport;
    GlobalAccentLabel accentLabel { *this };
    GlobalAccentTrack accentTrack { *this };
    TracksLabels trackLabels { *this };
    Tracks tracks { *this };
    std::unique_ptr<MuteAndSoloGrid> muteSolo;
    juce::ScrollBar scrollBar { false };

    std::array<std::unique_ptr<PatternEditorRandomizerKnob>, numRows> randomizerKnobs;
    std::array<std::unique_ptr<PatternEditorTapButton>, numRows> tapButtons;

    // A tap on a row (0..6 an instrument, 7 the accent row) for the engine's tap recording.
    void requestTap (int row, bool accent);

    juce::Font getTextFont (float height) const;
    Parameter* getParameter (int index) const;

private:
    void repaintHoverRow (int track);
    void showPageOf (int column);
    void paintBarNumbers (juce::Graphics&);
    void setParameterInt (int index, int value);
    void listenTo (int index);
    void patternEdited (bool relayout) override;
    void rowSelectionChanged() override;

    ScrollBarLF scrollBarLookAndFeel { *this };
    Pattern* currentPattern = nullptr;
    bool bdOnBottom = false;
    int playStep = -1;
    bool pageFollowsPlayhead = false, scrolledAway = false, scrollingItself = false;
    int hoverTrack = -1;
    juce::Array<Parameter*> registered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditorComp)
};
