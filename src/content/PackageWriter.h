#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// Writes signed packages. The plug-in itself only reads packages; the build's
// packing tool and the tests make them with this.
namespace PackageWriter
{
struct Entry
{
    juce::String name;
    juce::MemoryBlock data;
};

// A ZIP archive of the entries, in the given order, deflated at this level (0 stores them).
juce::MemoryBlock buildArchive (const std::vector<Entry>& entries, int compressionLevel = 9);

// Outer archive: "hash" (the given text) and "content" (the inner archive), plus optional extra
// entries, stored: the inner archive's entries are deflated already, and a reader would inflate
// the whole of it on every load to save a few per cent.
bool writePackage (const juce::File& target, const juce::MemoryBlock& innerArchive, const juce::String& hashText,
                   const std::vector<Entry>& extraOuterEntries = {});

// Builds the inner archive, signs it with the private key text and writes the package.
bool writeSignedPackage (const juce::File& target, const std::vector<Entry>& entries, const juce::String& privateKey);

// Every visible file directly in the folder becomes an entry under its file name.
bool packFolder (const juce::File& folder, const juce::File& target, const juce::String& privateKey, juce::String& error);
} // namespace PackageWriter
