// The randomizer knobs and tap pads: their geometry, their labels and bindings, the tap
// requests a pad makes and what the engine does with them, and their placement in the skin.
#include "PatternEditorTestSupport.h"

#include "frame/PluginAudioProcessor.h"
#include "widgets/Panel.h"
#include "widgets/Skin.h"

#include <cmath>

using namespace pattern_editor_test;

namespace
{
// A skin without entries, for building bare panels.
class BarePanelSkin : public Skin
{
public:
    // Each lookup below answers with an empty value, so a panel built on this skin gets no
    // picture, text or description from it and its bounds are the ones a test sets.
    BarePanelSkin() : Skin (nullptr) {}
    juce::Image getImage (const juce::String&) override { return {}; }
    bool hasEntry (const juce::String&) override { return false; }
    juce::String readEntryAsString (const juce::String&) override { return {}; }
    juce::ValueTree loadDescriptionTree (const juce::String&) override { return {}; }
    void readEntry (const juce::String&, juce::MemoryBlock&) override {}
};

// One outer pad size with the rectangles expected from it, all in the pad's own coordinates.
struct PadGeometryCase
{
    int width, height;
    juce::Rectangle<int> label, accentHalf, normalHalf, accentIndicator, normalIndicator;
};

TEST (PatternEditorPads, PadGeometry)
{
    // The label starts at 72 % of the height: 104 gives 74.88, so 75. The halves split what lies
    // above, and the upper one takes an odd pixel (75 becomes 38 and 37). The indicators are
    // centred across the width, the accent one at the top edge and the normal one ending where the
    // label starts (58 + 14 = 72). Sizes too small for this must give empty rectangles, not
    // negative ones.
    const PadGeometryCase cases[] = {
        { 40, 100, { 0, 72, 40, 28 }, { 0, 0, 40, 36 }, { 0, 36, 40, 36 }, { 12, 0, 16, 14 }, { 12, 58, 16, 14 } },
        { 74, 104, { 0, 75, 74, 29 }, { 0, 0, 74, 38 }, { 0, 38, 74, 37 }, { 21, 0, 32, 15 }, { 21, 60, 32, 15 } },
        { 10, 3, { 0, 2, 10, 1 }, { 0, 0, 10, 1 }, { 0, 1, 10, 1 }, { 3, 0, 4, 0 }, { 3, 2, 4, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    Brumvelt engine;
    PatternEditorComp view (engine);
    auto& pad = *view.tapButtons[1];

    for (const auto& c : cases)
    {
        // JUCE calls resized() inside setSize, but only when the size changes. The 0 x 0 case
        // therefore comes after a non-empty one; a new component already has that size and would
        // not be laid out.
        pad.setSize (c.width, c.height);
        EXPECT_EQ (pad.label.getBounds(), c.label) << c.width << "x" << c.height;
        EXPECT_EQ (pad.accentHalf, c.accentHalf) << c.width << "x" << c.height;
        EXPECT_EQ (pad.normalHalf, c.normalHalf) << c.width << "x" << c.height;
        EXPECT_EQ (pad.accentIndicator, c.accentIndicator) << c.width << "x" << c.height;
        EXPECT_EQ (pad.normalIndicator, c.normalIndicator) << c.width << "x" << c.height;
        // The two halves together cover this area, which ends at the label's top edge.
        EXPECT_EQ (pad.padArea, juce::Rectangle<int> (0, 0, c.width, c.label.getY()));
    }
}

TEST (PatternEditorPads, KnobGeometryAndAngles)
{
    Brumvelt engine;
    PatternEditorComp view (engine);
    auto& knob = *view.randomizerKnobs[3];
    knob.setSize (50, 50);
    EXPECT_EQ (knob.knob.getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 16, 50, 20)); // 20 high, centred 1 below the middle

    // The angle runs linearly over 290 degrees, -145 + 290 * value, with the value first held to
    // 0..1: 2.0 gives 145, not 435.
    struct { double value; float degrees; } angles[] = { { 0.0, -145.0f }, { 0.5, 0.0f }, { 1.0, 145.0f }, { -1.0, -145.0f }, { 2.0, 145.0f } };
    for (const auto& a : angles)
        EXPECT_NEAR (juce::radiansToDegrees (PatternEditorRandomizerKnob::Knob::angleForValue (a.value)), a.degrees, 1e-3f) << a.value;
}

TEST (PatternEditorPads, LabelsAndBindingsFollowTheRows)
{
    Brumvelt engine;
    PatternEditorComp view (engine);
    const char* codes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY", "GA" };
    // Indexed by row. The accent row's parameter does not follow the other seven, so 32 + row
    // would be wrong for row 7.
    const int amounts[] = { 32, 33, 34, 35, 36, 37, 38, 341 };

    for (int row = 0; row < 8; ++row)
    {
        auto& knob = *view.randomizerKnobs[(size_t) row];
        auto& pad = *view.tapButtons[(size_t) row];
        EXPECT_EQ (knob.row, row);
        EXPECT_EQ (pad.row, row);
        EXPECT_EQ (knob.label.getText(), codes[row]);
        EXPECT_EQ (pad.label.getText(), codes[row]);
        // Both start as true, so the check below passes only if the call really reports false. The
        // label lies across the knob and would otherwise take the clicks meant for it.
        bool self = true, children = true;
        knob.label.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);

        // Turning the knob writes its row's amount.
        auto* amount = engine.getParameterManager().getParameter (amounts[row]);
        // The synchronous notification runs the listeners before setValue returns, so the
        // parameter can be read at once without a message loop.
        knob.knob.setValue (0.25, juce::sendNotificationSync);
        EXPECT_NEAR (amount->getNormalisedValue(), 0.25f, 1e-4f) << codes[row];
    }
}

TEST (PatternEditorPads, HoveringAKnobOrPadMarksItsRow)
{
    Brumvelt engine;
    ViewFixture f (engine);
    auto& pad = *f.view->tapButtons[5];
    pad.setSize (40, 100);
    // The handlers are called directly with made-up events, so no window or real pointer is
    // involved. The hovered row is kept in the view, the exact point in the pad.
    pad.mouseMove (mouseAt (pad, { 20.0f, 10.0f }));
    EXPECT_EQ (f.view->getHoverTrack(), 5);
    EXPECT_EQ (pad.hoverPoint, juce::Point<int> (20, 10));
    pad.mouseExit (mouseAt (pad, { -1.0f, -1.0f }));
    // -1 stands for no hovered row.
    EXPECT_EQ (f.view->getHoverTrack(), -1);
    EXPECT_EQ (pad.hoverPoint, juce::Point<int> (-1, -1));

    auto& knob = *f.view->randomizerKnobs[7];
    knob.setSize (40, 40);
    knob.mouseMove (mouseAt (knob, { 20.0f, 20.0f }));
    EXPECT_EQ (f.view->getHoverTrack(), 7);
    knob.mouseExit (mouseAt (knob, { -1.0f, -1.0f }));
    EXPECT_EQ (f.view->getHoverTrack(), -1);
}

// A processor with the recording stand-in core, its internal sequencer on.
class TapRequests : public ::testing::Test
{
protected:
    TapRequests()
    {
        engine.getParameterManager().setText (273, "on");
        processor.prepareToPlay (48000.0, 64);
        buffer.setSize (processor.getTotalNumOutputChannels(), 64);
        view = std::make_unique<PatternEditorComp> (engine);
        // A pad without a size has empty halves; at 40 x 100 they meet at y = 36 and the label
        // starts at 72.
        for (auto& pad : view->tapButtons)
            pad->setSize (40, 100);
    }

    // The view works on the processor's engine and has to be gone before the processor is.
    ~TapRequests() override { view.reset(); }

    // Runs one block on the calling thread, so its triggers are recorded when this returns. The
    // MIDI buffer is empty, so no trigger can come from a note.
    void runBlock()
    {
        juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // Keep this order: engine refers into the processor, and core is obtained through engine.
    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    StandInCore& core = engine.useStandInCore();
    juce::AudioBuffer<float> buffer;
    std::unique_ptr<PatternEditorComp> view;
};

struct TapCase
{
    int row;
    float y;
    int expectedInstrument; // -1 no trigger
    double velocity;
};

TEST_F (TapRequests, APadHalfRequestsATapThatTheEngineTakesWhileTapRecording)
{
    const TapCase cases[] = {
        { 1, 10.0f, 1, 1.0 },  // the upper half of "SD": accented
        { 1, 50.0f, 1, 0.5 },  // the lower half: normal
        { 0, 35.0f, 0, 1.0 },  // the last row of the upper half
        { 6, 36.0f, 6, 0.5 },  // the first row of the lower half
        { 3, 80.0f, -1, 0.0 }, // the label is no pad
    };

    engine.getStepSequencer().setTapRecording (true);

    for (const auto& c : cases)
    {
        auto& pad = *view->tapButtons[(size_t) c.row];
        // Leaves only this case's triggers to count.
        core.clearRecord();
        pad.mouseDown (mouseAt (pad, { 20.0f, c.y }));
        EXPECT_EQ (pad.accentPressed, c.expectedInstrument >= 0 && c.velocity == 1.0);
        EXPECT_EQ (pad.normalPressed, c.expectedInstrument >= 0 && c.velocity == 0.5);
        // The block runs while the pad is still held: the press makes the request, not the
        // release.
        runBlock();
        pad.mouseUp (mouseAt (pad, { 20.0f, c.y }));
        EXPECT_FALSE (pad.accentPressed || pad.normalPressed);

        if (c.expectedInstrument < 0)
        {
            EXPECT_EQ (core.getNumTriggers(), 0) << c.row;
            continue;
        }
        // Stops the test here, as reading trigger 0 needs a recorded one.
        ASSERT_EQ (core.getNumTriggers(), 1) << c.row << " at " << c.y;
        EXPECT_EQ (core.getTrigger (0).instrument, c.expectedInstrument);
        EXPECT_DOUBLE_EQ (core.getTrigger (0).velocity, c.velocity);
    }
}

TEST_F (TapRequests, ATapWaitsWhileRecordingIsOffAndTheNextOneReplacesIt)
{
    engine.getStepSequencer().setTapRecording (false);
    auto& sd = *view->tapButtons[1];
    auto& ch = *view->tapButtons[4];
    sd.mouseDown (mouseAt (sd, { 20.0f, 10.0f }));
    runBlock();
    EXPECT_EQ (core.getNumTriggers(), 0);

    // Pressed before recording goes on, so the request has to outlast that switch. The lower half
    // gives 0.5; had the first tap been kept, instrument 1 at 1.0 would show up.
    ch.mouseDown (mouseAt (ch, { 20.0f, 60.0f }));
    engine.getStepSequencer().setTapRecording (true);
    runBlock();
    ASSERT_EQ (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).instrument, 4);
    EXPECT_DOUBLE_EQ (core.getTrigger (0).velocity, 0.5);

    core.clearRecord();
    runBlock();
    EXPECT_EQ (core.getNumTriggers(), 0) << "a request is taken once";
}

TEST (PatternEditorPads, PlacementInTheSkinPlaceholders)
{
    Brumvelt engine;
    PatternEditorComp view (engine);
    BarePanelSkin skin;
    const juce::ValueTree element ("Panel");
    Panel parent (element, skin), editorPlaceholder (element, skin), tracksPlaceholder (element, skin), knobs (element, skin),
        pads (element, skin);
    parent.setBounds (0, 0, 1124, 312);
    parent.addChildComponent (editorPlaceholder);
    editorPlaceholder.setBounds (12, 72, 752, 232);
    editorPlaceholder.addChildComponent (tracksPlaceholder);
    tracksPlaceholder.setBounds (0, 0, 752, 200);
    knobs.setBounds (0, 20, 196, 96);
    pads.setBounds (12, 20, 320, 210);

    // The view becomes a sibling of the editor placeholder with the same bounds and hides it; the
    // tracks placeholder supplies only a height. Knobs and pads become children of their own
    // panels.
    view.placeInSkin (&editorPlaceholder, &tracksPlaceholder, &knobs, &pads, 4);

    EXPECT_EQ (view.getParentComponent(), &parent);
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (12, 72, 752, 232));
    EXPECT_FLOAT_EQ (view.tracksAreaHeight, 200.0f);
    EXPECT_FALSE (editorPlaceholder.isVisible());

    // Knobs: side (196 - 30) / 4 = 41.5, the accent row's first, four to a row (halves round to even).
    const juce::Rectangle<int> knobBounds[] = { { 52, 0, 42, 42 }, { 103, 0, 42, 42 }, { 154, 0, 42, 42 },
                                                { 0, 52, 42, 42 }, { 52, 52, 42, 42 }, { 103, 52, 42, 42 },
                                                { 154, 52, 42, 42 }, { 0, 0, 42, 42 } };
    // Row r takes cell (r + 1) % 8, so row 3 opens the second line. Cells are 51.5 apart: 51.5
    // rounds to 52, 154.5 to 154.
    for (int row = 0; row < 8; ++row)
    {
        EXPECT_EQ (view.randomizerKnobs[(size_t) row]->getParentComponent(), &knobs);
        EXPECT_EQ (view.randomizerKnobs[(size_t) row]->getBounds(), knobBounds[row]) << row;
    }

    // Pads: width (320 - 30) / 4 = 72.5 and height 101.5 would need 213 of the 210 pixels, so
    // they shrink to 100 high, 71.43 wide, centred: 2.14 from the left, rows 110 apart.
    EXPECT_EQ (view.tapButtons[7]->getBounds(), juce::Rectangle<int> (2, 0, 71, 100));
    // 2.14 + 81.43 = 83.57, rounded to 84; the next steps give 165 and 246.43.
    EXPECT_EQ (view.tapButtons[0]->getBounds(), juce::Rectangle<int> (84, 0, 71, 100));
    EXPECT_EQ (view.tapButtons[1]->getBounds(), juce::Rectangle<int> (165, 0, 71, 100));
    EXPECT_EQ (view.tapButtons[3]->getBounds(), juce::Rectangle<int> (2, 110, 71, 100));
    EXPECT_EQ (view.tapButtons[6]->getBounds(), juce::Rectangle<int> (246, 110, 71, 100));

    // A placeholder tall enough keeps the full width: 1.4 times as high, 10-pixel gaps.
    pads.setSize (320, 240);
    // Placing again with only the pads' panel moves the pads and leaves the rest as placed.
    view.placeInSkin (nullptr, nullptr, nullptr, &pads, 4);
    // Halves round to even here too: 72.5 to 72, 101.5 to 102, and further on 82.5 to 82 and 247.5
    // to 248.
    EXPECT_EQ (view.tapButtons[7]->getBounds(), juce::Rectangle<int> (0, 0, 72, 102));
    EXPECT_EQ (view.tapButtons[0]->getBounds(), juce::Rectangle<int> (82, 0, 72, 102));
    EXPECT_EQ (view.tapButtons[3]->getBounds(), juce::Rectangle<int> (0, 112, 72, 102));
    EXPECT_EQ (view.tapButtons[6]->getBounds(), juce::Rectangle<int> (248, 112, 72, 102));
    // Rounding must not push a pad over the edge: the last column ends at 248 + 72 = 320, exactly
    // the panel's width.
    for (auto& pad : view.tapButtons)
        EXPECT_TRUE (pads.getLocalBounds().contains (pad->getBounds()));

    // Missing placeholders are skipped.
    PatternEditorComp other (engine);
    other.placeInSkin (nullptr, nullptr, nullptr, nullptr, 4);
    EXPECT_EQ (other.getParentComponent(), nullptr);
}
} // namespace
