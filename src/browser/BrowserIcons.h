#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The browser's own vector icons, drawn for it as SVG text in opaque black (no fill attribute),
// so owners recolour them by exact-colour replacement.
namespace BrowserIcons
{
enum class Id
{
    factorySource,  // a factory hall with a chimney (0 0 512 512)
    userSource,     // a person (0 0 448 512)
    pinnedToggle,   // a push pin (0 0 384 512)
    favouriteToggle,// a heart (0 0 512 512)
    resizerGrip,    // three dots in a column (0 0 128 512)
    trashCan,       // a bin with its lid (0 0 448 512)
    checkMark,      // a tick (0 0 512 512)
    cross,          // an x (0 0 320 512)
    pen,            // a pencil (0 0 512 512)
    caretDown,      // a triangle pointing down (0 0 320 512)
    caretRight,     // a triangle pointing right (0 0 256 512)
    switchOn,       // a switch with its knob at the right (0 0 576 512)
    switchOff       // a switch with its knob at the left (0 0 576 512)
};

const char* getSvgText (Id id) noexcept;

// A new drawable of the icon (never null: the texts always parse).
std::unique_ptr<juce::Drawable> create (Id id);

// A copy of the drawable with black replaced by the colour.
std::unique_ptr<juce::Drawable> createRecoloured (Id id, juce::Colour colour);
} // namespace BrowserIcons
