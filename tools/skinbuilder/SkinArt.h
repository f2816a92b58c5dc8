#pragma once

#include "SkinModel.h"

// Drawings the skins are made of, at any scale. Everything is drawn by the software
// renderer with the embedded typefaces, so the same call gives the same pixels anywhere.
namespace SkinBuilder::Art
{
juce::Font font (bool bold, float height);
// Lets the typefaces go before JUCE shuts down.
void releaseFonts();

struct Palette
{
    juce::Colour back, backDark, line, accent, text;
};

Palette lightPalette();
Palette darkPalette();

// A panel background: gradient, grid of the given step, optional title at the top left.
juce::Image background (const Scale& s, int w, int h, const Palette& p, int gridStep, const juce::String& title = {});

// A knob film strip of frames stacked top to bottom; frame i points at i / (frames - 1) of its travel.
juce::Image knobStrip (const Scale& s, int size, int frames, const Palette& p);

// A push button strip: frame 0 up, frame 1 down (more frames repeat the cycle).
juce::Image buttonStrip (const Scale& s, int w, int h, int frames, const Palette& p, const juce::String& label);

// A vertical switch strip: one frame per position.
juce::Image switchStrip (const Scale& s, int w, int h, int frames, const Palette& p);

// A slider thumb (one frame).
juce::Image sliderThumb (const Scale& s, int w, int h, const Palette& p);

// An image of exactly this size in pixels (not scaled), filled with one colour.
juce::Image plain (int w, int h, juce::Colour c);
} // namespace SkinBuilder::Art
