#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label whose text is drawn on one line, neither wrapped nor squeezed, when its
// look-and-feel knows how (else it paints as a plain label).
class HardLabel : public juce::Label
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawHardLabel (juce::Graphics&, juce::Label&) = 0;
    };

    using juce::Label::Label;

    void paint (juce::Graphics& g) override
    {
        if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
            lf->drawHardLabel (g, *this);
        else
            juce::Label::paint (g);
    }
};
