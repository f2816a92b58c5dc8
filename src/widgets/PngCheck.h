#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// PNG data from a skin is checked completely before it reaches the image decoder: the
// decoder cannot recover from any error it meets in a file (it jumps into a stack frame
// that has already returned), so nothing it could reject may ever be handed to it. The
// check is stricter than the decoder where that costs nothing: every chunk's CRC, the
// critical chunks in their places, and the image data inflating to exactly the size the
// header asks for.
namespace PngCheck
{
enum class Result
{
    valid,
    notPng,                 // no PNG signature
    cutShort,               // a chunk runs past the end of the data, or IEND never comes
    badChunkType,           // a chunk type that is not four letters
    badCrc,
    chunkTooLarge,          // beyond what the decoder accepts for one chunk
    badHeader,              // IHDR missing, not first, of the wrong length or impossible values
    badOrder,               // a critical chunk repeated or out of its place
    unknownCriticalChunk,   // a chunk the decoder must understand but does not know
    badPalette,             // PLTE missing for a palette image or of an impossible length
    noImageData,            // IEND before any IDAT
    badImageData,           // damaged zlib data, or more of it after the stream's end
    tooLittleImageData,     // the stream ends before every scanline is complete
    tooMuchImageData,       // the stream holds more than the scanlines the header asks for
    badFilter,              // a scanline's filter type beyond 4
    badEnd                  // IEND with data
};

// True when the image decoders would hand this data to their PNG decoder: they look at
// bytes 1 to 3 only ("PNG"), so this is looser than the full signature.
bool isTakenAsPng (const void* data, size_t size) noexcept;

// The whole file checked, chunk by chunk, and every scanline's filter type looked at. A
// sound file's image data is inflated whole (up to 64 MiB) by a fast inflater; anything
// that fails there is checked again with the image data inflated in small steps, which
// names the fault.
Result check (const void* data, size_t size) noexcept;

inline bool isValid (const void* data, size_t size) noexcept { return check (data, size) == Result::valid; }

// A file's image data, inflated (filter bytes included), and where its first IDAT chunk starts.
struct Inflated
{
    std::unique_ptr<std::uint8_t[]> bytes;
    size_t size = 0, prefixBytes = 0;
};

// The fast pass of check alone: true, with the image data inflated, only when it finds the
// file valid; false leaves the verdict to check. Without keepBytes the data is inflated into
// this thread's scratch (as check does) and only the sizes are given back.
bool inflateIfValid (const void* data, size_t size, Inflated& inflated, bool keepBytes = true) noexcept;

// Frees the scratch the checks of this thread reuse.
void releaseScratch() noexcept;
} // namespace PngCheck
