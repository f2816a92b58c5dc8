#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// PNG images from a skin are decoded here, straight into the image's own pixels: the image
// formats' decoder reads every image into a scratch copy, clears the image, then converts
// pixel by pixel, and its error handling cannot recover. Every error here ends the decode
// cleanly with a null image.
namespace PngDecode
{
// Pixels equal those of the image formats' PNG decoder: 16-bit samples cut to 8, palettes,
// low bit depths and grey expanded to RGB, ARGB (premultiplied) when the file has an alpha
// channel or a transparent colour, RGB otherwise.
//
// For data that PngCheck passed: the chunk checksums and the zlib checksum were verified
// there, so they are not computed again.
juce::Image decodeChecked (const void* data, size_t size) noexcept;

// Any data: checked whole by PngCheck first (a null image when it fails), with the image data
// inflated only once (by the check) for a file the check's fast pass takes.
juce::Image decode (const void* data, size_t size) noexcept;

// As decode, but a file of the common kind (8-bit RGB or RGBA, not interlaced, no transparent
// colour) that passes the check becomes an image of its size and format whose pixels are
// decoded from a copy of the file when first drawn, read or copied: a skin's images of views
// not shown cost only their files. The pixels are those decode gives.
juce::Image decodeOnFirstUse (const void* data, size_t size) noexcept;

// False only for an image from decodeOnFirstUse whose pixels were not needed yet.
bool isDecoded (const juce::Image& image) noexcept;
} // namespace PngDecode
