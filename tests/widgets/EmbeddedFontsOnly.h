#pragma once

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"

// Text of every font resolves to the embedded faces, and colours come from the Light theme,
// while a test lives, whatever ran before: pictures then do not depend on the machine.
class EmbeddedFontsOnly
{
public:
    EmbeddedFontsOnly()
    {
        theme->setLightColours();
        lookAndFeel.updateColoursFromTheme();
        juce::Typeface::clearTypefaceCache();
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    ~EmbeddedFontsOnly()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    juce::SharedResourcePointer<GlobalGuiTheme> theme;
    DefaultLookAndFeel lookAndFeel;
};
