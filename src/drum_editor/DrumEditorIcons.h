#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The editor's own button icons: single-path SVG drawings in black, recoloured by their users.
namespace DrumEditorIcons
{
enum class Id
{
    cross,
    chevronLeft,
    chevronRight,
    swapArrows
};

const char* getSvgText (Id id) noexcept;
// Never null: the texts always parse.
std::unique_ptr<juce::Drawable> create (Id id);

// The product's logo for the about window, drawn here: the name in the display face in
// white over a row of sixteen steps, every fourth one lit red. About 786 x 206 units.
std::unique_ptr<juce::Drawable> createAboutLogo (const juce::String& productName);
} // namespace DrumEditorIcons
