#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The toolkit's own vector icons, kept as SVG text in the program. Every icon is drawn
// in opaque black (no fill attribute) so owners can recolour it by exact-colour
// replacement (juce::Drawable::replaceColour).
namespace EmbeddedIcons
{
enum class Id
{
    folder,         // file browser: a folder (view box 0 0 512 512)
    document,       // file browser: a page with a folded corner (0 0 384 512)
    comboArrow,     // combo box: solid triangle pointing down (0 0 320 512)
    closeCross,     // window close button: a cross (0 0 320 512)
    goUpArrow,      // file browser: arrow pointing up (0 0 448 512)
    triangleLeft,   // solid triangle pointing left (0 0 256 512)
    triangleRight,  // solid triangle pointing right (0 0 256 512)

    // Placeholders of widgets that have nothing of the skin to show.
    enumDisplayPlaceholder,  // a list (0 0 448 512)
    imgAnimPlaceholder,      // a strip of film (0 0 512 512)
    imgButtonPlaceholder,    // a round push button (0 0 512 512)
    imgKnobPlaceholder,      // a knob with its pointer (0 0 512 512)
    imgMixerPlaceholder,     // three faders (0 0 448 512)
    imgSliderPlaceholder,    // a horizontal fader (0 0 512 512)
    imgSwitchPlaceholder,    // a toggle switch (0 0 512 512)
    includePlaceholder       // a frame within a frame (0 0 512 512)
};

// The SVG text (UTF-8) and its length in bytes.
const char* getSvgText (Id id) noexcept;
int getSvgSize (Id id) noexcept;

// A new drawable of the icon (never null: the texts always parse).
std::unique_ptr<juce::Drawable> create (Id id);

} // namespace EmbeddedIcons
