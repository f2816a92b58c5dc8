#pragma once

#include "widgets/AnimatedComponent.h"
#include "widgets/ContainedComponent.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// A number in fixed digit columns, like a seven-segment read-out: a sign column when the range
// has negative values, integer digits with blanks for leading zeros, a point and a fixed number
// of decimals, optionally over a "shadow" of unlit 8s. Dragging a column up or down steps that
// column; the wheel steps the last shown decimal. Its size follows from its font and digits.
//
// Presses with Shift or a button other than the left one, and presses on a disabled display,
// are left to the editor; a release still ends the gesture its own press opened.
class NumericDisplay : public juce::Component,
                       public AnimatedComponent,
                       public ParameterController,
                       public ContainedComponent
{
public:
    // Plain display: range 0 to 100 without decimals, default font.
    explicit NumericDisplay (const juce::String& name = {});
    NumericDisplay (const juce::ValueTree& element, Skin& skin);
    ~NumericDisplay() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void colourChanged() override;

    // AnimatedComponent
    void blinkToggled() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void parameterAdded (Parameter*) override;
    void updateFromParameter (Parameter*) override;

    void setRange (double a, double b, int decimals);
    // Clamps to the range; with notify, writes a changed value to the first bound parameter
    // and tells the controller's listeners. Rebuilds the text in every case.
    void setValue (double x, bool notify);
    void setFont (const juce::Font& newFont);
    void updateLayout();

    // The column (0 = leftmost digit) a press at this x steps.
    int getColumnAt (int x) const;
    // What one step of that column adds.
    double getStepOfColumn (int column) const;
    // What one wheel notch adds: one unit of the last shown decimal.
    double getWheelStep() const;

    double getValue() const noexcept { return value; }
    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    int getIntegerDigits() const noexcept { return integerDigits; }
    int getDecimals() const noexcept { return decimals; }
    int getTotalDigits() const noexcept { return totalDigits; }
    bool isContinuous() const noexcept { return continuous; }
    bool isDragging() const noexcept { return dragging; }
    int getSignEnd() const noexcept { return signEnd; }
    int getIntegerEnd() const noexcept { return integerEnd; }
    int getPointEnd() const noexcept { return pointEnd; }
    const juce::String& getValueText() const noexcept { return valueText; }
    const juce::String& getShadowText() const noexcept { return shadowText; }
    const juce::Font& getFont() const noexcept { return font; }
    // True while a change gesture opened by this display is open.
    bool isGestureOpen() const noexcept { return gesture.isOpen(); }

    // Skin numbers are bounded so the digit arithmetic stays exact.
    static constexpr int maxDecimals = 6;
    static constexpr int maxTotalDigits = 15;

private:
    void initialiseColours();
    void rebuildText();
    double roundToShownDigits (double v) const;

    juce::Font font;
    int integerDigits = 1;
    int decimals = 0;
    int totalDigits = 1;
    int topExponent = 0;
    double minimum = 0.0;
    double maximum = 100.0;
    double value = 0.0;
    bool continuous = false;
    double dragStartValue = 0.0;
    double dragStep = 0.0;
    bool dragging = false;
    int signEnd = 0;
    int integerEnd = 0;
    int pointEnd = 0;
    juce::String valueText;
    juce::String shadowText;
    juce::Justification justification { 33 };

    // The parameter whose gesture the current press opened.
    ParameterGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumericDisplay)
};
