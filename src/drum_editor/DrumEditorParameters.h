#pragma once

#include <juce_core/juce_core.h>

#include "parameters/DrumMachineParameterManager.h"

// The parameters the drum-machine editor reacts to and sets, by their index in the parameter
// table; each comment gives the table's name. Runs of consecutive parameters are IndexRuns.
// The drum_editor tests hold every name here against the table.
namespace DrumEditorParameters
{
// Parameter indices [first, end).
struct IndexRun
{
    int first = 0, end = 0;

    constexpr bool contains (int index) const noexcept { return index >= first && index < end; }
    constexpr int size() const noexcept { return end - first; }
    // The index of the run's n-th parameter, and the position of an index in the run.
    constexpr int operator[] (int n) const noexcept { return first + n; }
    constexpr int positionOf (int index) const noexcept { return index - first; }
    juce::Range<int> range() const noexcept { return { first, end }; }
};

using Ids = DrumMachineParameterManager::Ids;

// Triggers and master bus.
constexpr int triggerRoutes[] = { 40, 46, 52 };              // "Trigger 1 Route" ... "Trigger 3 Route"
constexpr int bandSolos[] = { 64, 72, 80 };                  // "Master MB Comp B1 Solo" ... "Master MB Comp B3 Solo"

// The selected strip's sections (proxies of the instrument selected in 284).
constexpr IndexRun stripFilterEQ { Ids::proxyFirst, 102 };   // "Filter/EQ Active" ... "Peak EQ 2 Gain"
constexpr IndexRun stripCompressor { 102, 109 };             // "Compressor Active" ... "Compressor Ratio"
constexpr int stripRoute = 109;                              // "Route"

// Insert buses and their effects.
constexpr int chainOrders[] = { Ids::bus1ChainOrderIndex, Ids::bus2ChainOrderIndex }; // "Bus 1 FX Chain Order", "Bus 2 ..."
// By InsertEffectType: "Dist. Active", "EQ 1 Active", "EQ 2 Active", "Delay Active", "Reverb Active",
// "Chorus Active", "B.Crusher Active", "Dyn 1 Active", "Dyn 2 Active", "Filter Active".
constexpr int effectActives[] = { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253 };
constexpr int delayRateSync = 176;                           // "Delay Rate Sync"
constexpr int dynamicsModes[] = { 214, 234 };                // "Dyn 1 Mode", "Dyn 2 Mode"
constexpr int filterModType = 257;                           // "Filter Mod Type"
constexpr int filterLfoRateSync = 266;                       // "Filter LFO Rate Sync"

// Global, settings and editor views.
constexpr int intSeq = Ids::intSeqIndex;                     // "Int Seq"
constexpr int enableMidiOut = Ids::enableMidiOutIndex;       // "Enable Midi Out"
constexpr int tracksOrder = 277;                             // "Seq Tracks Order"
constexpr int viewMode = 278;                                // "View Mode"
constexpr int hostLink = Ids::hostLinkIndex;                 // "Host Link"
constexpr int sequencerMode = Ids::sequencerModeIndex;       // "Sequencer Mode"
constexpr int patternFollow = 281;                           // "Pattern Follow"
constexpr int selectedInsertBuses[] = { Ids::selectedInsertBus1Index, Ids::selectedInsertBus2Index }; // "Selected Insert Bus 1", "... 2"
constexpr int selectedStrip = Ids::selectedStripIndex;       // "Selected Instrument Strip"
constexpr int selectedDrumMapInstrument = Ids::selectedDrumMapInstrumentIndex; // "Selected Instrument Drum Map"
constexpr int selectedPattern = Ids::selectedPatternIndex;   // "Selected Pattern"
constexpr int patternEditMode = 287;                         // "Pattern Edit Mode"
constexpr int patternAttributesEditMode = 288;               // "Pattern Attributes Edit Mode"
constexpr int drawVelocityMode = 289;                        // "Pattern Draw Velocity Mode"
constexpr int drawArticulationMode = 290;                    // "Pattern Draw Articulation Mode"
constexpr int bus1SetupActive = 291;                         // "Bus 1 Setup Active"
constexpr int drumMapMidiLearn = Ids::drumMapLearnIndex;     // "Drum Map Midi Learn"
constexpr int drumMapFirstNote = 293;                        // "Drum Map First Note"
constexpr IndexRun viewButtons { 294, 298 };                 // "Select Synth View" ... "Select Master Bus View"

// Pattern control.
constexpr IndexRun patternButtons { 299, 311 };              // "Select Pattern 1" ... "Select Pattern 12"
constexpr IndexRun bankButtons { 311, 315 };                 // "Select Bank A" ... "Select Bank D"
constexpr int patternName = 315;                             // "Pattern Name"
constexpr IndexRun patternSettings { 316, 327 };             // "Pattern Scale Rate" ... "Pattern Sub Step End Volume"
constexpr int exportPattern = 334;                           // "Export Pattern"
constexpr int savePattern = 335;                             // "Save Pattern"
constexpr int prevPattern = 336;                             // "Prev Pattern"
constexpr int nextPattern = 337;                             // "Next Pattern"

// Randomizer.
constexpr int randomizeDrawNext = 342;                       // "Pattern Randomize Draw Next"
constexpr int randomizeDrawPrev = 343;                       // "Pattern Randomize Draw Prev"
constexpr IndexRun randomizeAllowed { 344, 351 };            // "Pattern Randomize Normal" ... "Pattern Randomize Sub Step 4"
constexpr int numRandomizeVelocities = 2;                    // the run's first two: "Normal", "Accent"

// Strip and drum-map selection buttons, instrument preset names.
constexpr IndexRun stripButtons { 351, 358 };                // "Select BassDrum Strip" ... "Select Cymbal Strip"
constexpr IndexRun drumMapButtons { 358, 365 };              // "Select BassDrum Drum Map" ... "Select Cymbal Drum Map"
constexpr IndexRun instrumentPresetNames { Ids::instrumentPresetFirst, Ids::instrumentPresetFirst + 7 }; // "Bass Drum Preset" ...

// Values of the enum parameters above that the editor tests.
namespace Values
{
constexpr int routeMaster = 2;        // "Route", "Trigger n Route"
constexpr int rateSyncOff = 3;        // "Delay Rate Sync", "Filter LFO Rate Sync"
constexpr int dynamicsCompressor = 1; // "Dyn n Mode"
constexpr int filterModLfo = 1;       // "Filter Mod Type"
constexpr int tracksBDOnBottom = 1;   // "Seq Tracks Order"
constexpr int sequencerLive = 0;      // "Sequencer Mode"
constexpr int sequencerHost = 1;
constexpr int editModeTap = 1;        // "Pattern Edit Mode"
} // namespace Values
} // namespace DrumEditorParameters
