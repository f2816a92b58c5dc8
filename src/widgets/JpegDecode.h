#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// JPEG images from a skin are decoded here rather than by the image format classes: their
// decoder lets the JPEG library carry on after a fatal error, which it must never do, so a
// damaged file could take the program down. Here every error ends the decode cleanly.
namespace JpegDecode
{
// True when the data starts with a JPEG start-of-image marker followed by another marker,
// exactly the test the image formats use to pick their JPEG decoder.
bool isJpeg (const void* data, size_t size) noexcept;

// An opaque RGB image, or a null one when the data is damaged, cut short, of a colour
// layout this cannot show, or of dimensions beyond the skin image limits (checked from the
// header, before any pixel memory is taken). Greyscale, YCbCr, RGB, CMYK and YCCK files
// are read; pixels equal those of the image formats' decoder wherever that one succeeds.
juce::Image decode (const void* data, size_t size) noexcept;
} // namespace JpegDecode
