#pragma once

#include <juce_graphics/juce_graphics.h>

// The factory skin's colours. The skin builder draws the skin with them, and the product's
// editor gives its dialogs, menus and browsers the same colours through its GUI theme, so
// that no window opened over the instrument is lighter than the instrument.
namespace ProductPalette
{
constexpr juce::uint32 chassis = 0xff17191c;
constexpr juce::uint32 panel = 0xff202327;
constexpr juce::uint32 panelLight = 0xff2a2e33;
constexpr juce::uint32 well = 0xff111315;
constexpr juce::uint32 edge = 0xff3a3f46;
constexpr juce::uint32 text = 0xffe3e5e8;
constexpr juce::uint32 textDim = 0xff9aa0a8;
constexpr juce::uint32 lcd = 0xff0b0d0c;
constexpr juce::uint32 lcdText = 0xffffb347;
constexpr juce::uint32 sequencer = 0xffff8a2a;
constexpr juce::uint32 bus1 = 0xff38c8e0;
constexpr juce::uint32 bus2 = 0xffa0e048;
constexpr juce::uint32 master = 0xfff2c14e;
constexpr juce::uint32 green = 0xff4fe06a;
constexpr juce::uint32 amber = 0xffffb02e;
constexpr juce::uint32 red = 0xffff4a3a;

// The GUI theme's 30 colours (the slots of GlobalGuiTheme) in the skin's colours: text, edge,
// warning, separator, accent, button text, confirming button, button, button outline, window,
// frame, white, field, field outline, dimmed text, scroll thumb, dimmed text, the tag chips'
// off / on / text while live and while not, list page, list text, selected text, selected row,
// selected row under the mouse, list lines, icons.
constexpr juce::uint32 themeColours[30] = {
    text, edge, red, edge, sequencer, text, 0xffc4641c, panelLight, well, panel,
    0xff000000, 0xffffffff, well, edge, textDim, 0xff6a7078, textDim, panelLight, sequencer, text,
    edge, 0xff6a7078, text, panelLight, text, 0xffffffff, 0xff5a3a22, 0xffb8621f, edge, textDim,
};
} // namespace ProductPalette
