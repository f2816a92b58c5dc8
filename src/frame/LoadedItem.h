#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

// What is loaded for one preset type, as one fact: the item's place ("Source/Name", empty when
// the load came from no listed item) and its name as the preset bar shows it, and the
// generation of the load.
//
// Two facts, moved by different events:
// - What is loaded into the type moves the generation on. Every load does: a browser's, a
//   step's, Init and Reload, a host's restore, a save's adoption, each item of a rewrite and what
//   it puts back, a Cancel. For patterns every load into a slot of the bank, whichever slot:
//   a pattern loaded, stepped to, reloaded, dropped or imported, a pattern save adopted, a scene
//   (which loads all of them) and a scene save adopted.
// - Which pattern slot is selected (slot, the pattern type only; -1 for the others) moves
//   nothing of that: choosing a slot (a click, a host or automation setting "Selected Pattern",
//   Host mode with "Pattern Follow" following a host's note) is no load. The pattern type's place
//   and name are those of the selected slot's pattern, so they change with it.
//
// What spans a read or a write with no lock held (a step reading its neighbour, a save adopted
// after its file is written, an edit the audio thread noted for the message thread) keeps the
// generation it began at, and a pattern step the slot too, and acts only while it is still the
// same load (isSameLoad): a load of equal values is another load all the same.
struct LoadedItem
{
    juce::String location;
    juce::String name;
    std::uint64_t generation = 0;
    int slot = -1;

    bool isSameLoad (const LoadedItem& other) const noexcept { return generation == other.generation && slot == other.slot; }
};
