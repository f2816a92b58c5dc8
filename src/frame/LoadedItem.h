#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

// What is loaded for one preset type, as one fact: the item's place ("Source/Name", empty when
// the load came from no listed item) and its name as the preset bar shows it, and the
// generation of the load. Every load of the type moves the generation on: a browser's, a step's,
// Init and Reload, a host's restore, a save's adoption, each item of a rewrite and what it puts
// back, a Cancel; for patterns also a pattern loaded into the selected slot and another slot
// chosen (on any thread: the generation moves after the slot changed, and is read before it). What spans a read or a write with no lock held (a step reading its neighbour,
// a save adopted after its file is written, an edit the audio thread noted for the message
// thread) keeps the generation it began at and acts only while it is still the same: a load of
// equal values is another load all the same.
struct LoadedItem
{
    juce::String location;
    juce::String name;
    std::uint64_t generation = 0;
};
