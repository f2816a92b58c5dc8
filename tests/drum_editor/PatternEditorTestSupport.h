#pragma once

// A pattern editor on a real engine and pattern, laid out at the factory skin's design size,
// with the product's colours, and synthetic mouse events for its parts.
#include "drum_editor/PatternEditorComp.h"
#include "frame/Brumvelt.h"
#include "parameters/DrumMachineParameterManager.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <memory>

namespace pattern_editor_test
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p, now, 1, false);
}

const juce::ModifierKeys leftButton = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys rightButton = juce::ModifierKeys::rightButtonModifier;
const juce::ModifierKeys ctrlClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys shiftClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// A see-through component on top of a window that records the areas the window repaints.
struct RepaintProbe : juce::Component
{
    RepaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        painted = painted.getUnion (g.getClipBounds());
        ++paints;
    }
    juce::Rectangle<int> painted;
    int paints = 0;
};

// The product's colours on the toolkit's look-and-feel.
struct ProductLook : DefaultLookAndFeel
{
    ProductLook() { PatternEditorStyle::writeProductColours (*this); }
};

struct ViewFixture
{
    explicit ViewFixture (Brumvelt& e, int width = 752, int height = 232, float tracksHeight = 200.0f) : engine (e)
    {
        holder.setLookAndFeel (&look);
        holder.setSize (width + 500, height + 400);
        // The pattern parameters edit the selected pattern (0) while the internal sequencer is
        // on; the instance acts on them once it listens (a bare engine has not begun to).
        engine.listenToAllParameters();
        engine.getParameterManager().getParameter (273)->setBoolValue (true, true);
        view = std::make_unique<PatternEditorComp> (engine);
        view->tracksAreaHeight = tracksHeight;
        holder.addAndMakeVisible (*view);
        view->setBounds (0, 0, width, height);
        for (int row = 0; row < PatternEditorComp::numRows; ++row)
        {
            holder.addAndMakeVisible (*view->randomizerKnobs[(size_t) row]);
            holder.addAndMakeVisible (*view->tapButtons[(size_t) row]);
        }
        view->setPattern (&pattern());
    }

    ~ViewFixture()
    {
        view.reset();
        holder.setLookAndFeel (nullptr);
    }

    Pattern& pattern() { return engine.getPatternBank().pattern (0); }
    Parameter& parameter (int index) { return *engine.getParameterManager().getParameter (index); }

    // The centre of a step cell in the tracks' own coordinates (display row, column).
    juce::Point<float> cell (int column, int displayRow) const
    {
        return { ((float) column + 0.5f) * view->tracks.stepWidth, ((float) displayRow + 0.5f) * view->tracks.rowHeight };
    }

    juce::Point<float> accentCell (int column) const
    {
        return { ((float) column + 0.5f) * view->accentTrack.stepWidth, (float) view->accentTrack.getHeight() * 0.5f };
    }

    void clickStep (int track, int column, juce::ModifierKeys mods = leftButton)
    {
        auto& t = view->tracks;
        const int row = t.rowTable[(size_t) track];
        t.mouseDown (mouseAt (t, cell (column, row), mods));
    }

    // Scrolls the grid so that the given column is the first one shown.
    void scrollTo (int column) { view->scrollBar.setCurrentRangeStart (column * (double) view->tracks.stepWidth, juce::sendNotificationSync); }

    Brumvelt& engine;
    ProductLook look;
    juce::Component holder;
    std::unique_ptr<PatternEditorComp> view;
};
} // namespace pattern_editor_test
