#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/LabelContainer.h"

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

// The "LinearScale" decoration: tick marks along one edge of a widget, value texts beside
// them, an optional plate behind the widget and an optional caption under everything.
class LinearScaleContainer : public ContainedComponent::Container
{
public:
    LinearScaleContainer (const juce::ValueTree& containerElement, juce::Component& widget);
    ~LinearScaleContainer() override;

    juce::BorderSize<int> getInsets() const override;
    void layoutDecorations() override;
    void paintDecorations (juce::Graphics&) override;
    void updateLabelVisibility() override;

    bool hasLabelText() const { return label.getText().isNotEmpty(); }
    float getLabelHeight() const;

    int getNumTicks() const noexcept { return numTicks; }
    bool isTickMajor (int i) const noexcept { return i >= 0 && i < numTicks && tickIsMajor[(size_t) i]; }
    bool hasMajorTickMarks() const noexcept { return hasMajorTicks; }
    const juce::StringArray& getValues() const noexcept { return values; }
    int getPosition() const noexcept { return position; }
    juce::Rectangle<float> getTickArea() const noexcept { return tickArea; }
    juce::Rectangle<float> getValuesArea() const noexcept { return valuesArea; }
    juce::Rectangle<float> getLabelArea() const noexcept { return labelArea; }
    juce::Label& getLabel() noexcept { return label; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    // The plate's colour: its own, or (when that is fully transparent) the text colour a
    // third of the way to white.
    juce::Colour getBackgroundFill() const;

    // The most value texts a scale takes from a skin.
    static constexpr int maxValues = 256;

private:
    LabelContainer::LF lf;
    juce::BorderSize<int> insets;
    juce::Colour textColour { 0xff000000 };
    int position = juce::Justification::bottom;
    int padding[4] {}; // top, left, bottom, right
    juce::StringArray values;
    float maxValueWidth = 0.0f;
    juce::Rectangle<float> valuesArea;
    std::array<bool, 32> tickIsMajor {};
    int numTicks = 0;
    bool hasMajorTicks = false;
    juce::Rectangle<float> tickArea;
    int backgroundInset[4] {}; // top, left, bottom, right
    bool backgroundVisible = false;
    juce::Colour backgroundColour { 0x00000000 };
    juce::Label label;
    int labelLines = 0;
    float labelTextWidth = 0.0f;
    juce::Rectangle<float> labelArea;
    juce::Font valueFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearScaleContainer)
};

// The "CircularScale" decoration: ticks radiating around a round knob on a symmetric arc,
// texts at the arc's ends and above the knob, and an optional caption under everything.
class CircularScaleContainer : public ContainedComponent::Container
{
public:
    CircularScaleContainer (const juce::ValueTree& containerElement, juce::Component& widget);
    ~CircularScaleContainer() override;

    juce::BorderSize<int> getInsets() const override;
    void layoutDecorations() override;
    void paintDecorations (juce::Graphics&) override;
    void updateLabelVisibility() override;

    bool hasLabelText() const { return label.getText().isNotEmpty(); }

    int getNumTicks() const noexcept { return numTicks; }
    bool isTickMajor (int i) const noexcept { return i >= 0 && i < numTicks && tickIsMajor[(size_t) i]; }
    float getStartAngle() const noexcept { return startAngle; }
    // Degrees of tick i, 0 straight up, clockwise.
    float getTickAngle (int i) const;
    // The outer end of tick i, in container coordinates.
    juce::Point<float> getTickEnd (int i) const;
    juce::Point<float> getCentre() const noexcept { return centre; }
    float getDialDiameter() const noexcept { return dialDiameter; }
    juce::Rectangle<float> getMinArea() const noexcept { return minArea; }
    juce::Rectangle<float> getMidArea() const noexcept { return midArea; }
    juce::Rectangle<float> getMaxArea() const noexcept { return maxArea; }
    juce::Rectangle<float> getLabelArea() const noexcept { return labelArea; }
    juce::Label& getLabel() noexcept { return label; }

private:
    LabelContainer::LF lf;
    juce::BorderSize<int> insets;
    float dialDiameter = 0.0f;
    juce::Point<float> centre;
    juce::String minText, midText, maxText;
    juce::Rectangle<float> midArea, minArea, maxArea;
    std::array<bool, 32> tickIsMajor {};
    int numTicks = 0;
    float startAngle = -150.0f;
    juce::Label label;
    int labelLines = 0;
    juce::Rectangle<float> labelArea;
    juce::Font valueFont;
    juce::Colour textColour { 0xff000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CircularScaleContainer)
};
