#pragma once

#include <atomic>
#include <juce_core/juce_core.h>

// Tempo-sync note values "64/1" to "1/64" with their rates in cycles per beat.
namespace TempoSync
{
constexpr int numNoteValues = 13;
juce::String tempoSyncNoteValueName (int index);
double tempoSyncCyclesPerBeat (int index);
} // namespace TempoSync

using TempoSync::tempoSyncCyclesPerBeat;
using TempoSync::tempoSyncNoteValueName;

// A note value with a full (0), dotted (1) or triplet (2) modifier and their product.
struct TempoSyncValue
{
    // pair = { note value index, modifier }; true when either part changed.
    bool update (const int pair[2]);

    int noteValue = 14;
    int modifier = 4;
    double rate = 0.0;
    double factor = 0.0;
    std::atomic<double> product { 0.0 };
};
