#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The theme's two icons, drawn for this project as single SVG paths in opaque black (no fill
// attribute): a push pin in the view box 0 0 384 512 and a heart in 0 0 512 512.
namespace ThemeIcons
{
extern const char* const pinSvg;
extern const int pinSvgSize;
extern const char* const heartSvg;
extern const int heartSvgSize;

// A drawable of the SVG text, or null when the text is not an SVG document.
std::unique_ptr<juce::Drawable> createFromSvgText (const char* text, int numBytes);

std::unique_ptr<juce::Drawable> createPinIcon();
std::unique_ptr<juce::Drawable> createHeartIcon();
} // namespace ThemeIcons
