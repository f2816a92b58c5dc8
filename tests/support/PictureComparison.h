#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of components compared with committed reference images.
namespace testing_support
{
// The component and its children drawn by JUCE's software renderer.
juce::Image renderComponent (juce::Component& component);

bool writePng (const juce::Image& image, const juce::File& file);

struct PixelComparison
{
    int differingPixels = 0;
    int largestDifference = 0;
    juce::Rectangle<int> area; // around every differing pixel
};

// Pixels of two pictures of the same size whose largest channel difference exceeds the
// tolerance; pixels inside skipped are not compared.
PixelComparison comparePixels (const juce::Image& a, const juce::Image& b, int tolerance,
                               juce::Rectangle<int> skipped = {});

// Checks the picture against its reference file as a test expectation. With rewrite set the
// reference is written instead. A differing picture is saved in the temporary folder under
// actualName for a look, and the failure names it.
void expectLikeReference (const juce::Image& picture, const juce::File& reference, bool rewrite,
                          const juce::String& actualName, int tolerance = 8);
} // namespace testing_support
