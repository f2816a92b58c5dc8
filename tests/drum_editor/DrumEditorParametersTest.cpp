// The editor names the parameters it reacts to by index: each name must be the one the
// product's parameter table gives that index, and each run must start and end where the
// table's parameters of that kind do.
#include "drum_editor/DrumEditorParameters.h"

#include "parameters/DrumMachineParameterManager.h"

#include <gtest/gtest.h>

namespace
{
namespace Params = DrumEditorParameters;

// Needs no editor, skin or processor: the names come straight from a parameter manager. GoogleTest
// makes a new fixture for each test, so each one builds its own table.
class DrumEditorParameterNames : public ::testing::Test
{
protected:
    void SetUp() override { manager.buildParameters(); }

    // The tests also use this for an index with no parameter, where they expect an empty name.
    juce::String nameOf (int index) const { return manager.getName (index); }

    // Built without an owner, and its parameters exist only once SetUp has called buildParameters.
    BrumveltParameterManager manager { nullptr };
};

// Catches a constant that no longer fits the table, for instance after a parameter is inserted and
// later ones move up by one. Arrays of indices are sampled here, except the effect switches: the
// loop at the end checks all ten against the manager's own order.
TEST_F (DrumEditorParameterNames, SingleIndicesNameTheTablesParameters)
{
    // The names on the right are written out by hand rather than read from the table, so a shift
    // in either side shows up as a mismatch.
    const std::pair<int, const char*> cases[] = {
        { Params::triggerRoutes[0], "Trigger 1 Route" },
        { Params::triggerRoutes[2], "Trigger 3 Route" },
        { Params::bandSolos[0], "Master MB Comp B1 Solo" },
        { Params::bandSolos[1], "Master MB Comp B2 Solo" },
        { Params::bandSolos[2], "Master MB Comp B3 Solo" },
        { Params::stripRoute, "Route" },
        { Params::chainOrders[0], "Bus 1 FX Chain Order" },
        { Params::chainOrders[1], "Bus 2 FX Chain Order" },
        { Params::effectActives[0], "Dist. Active" },
        { Params::effectActives[6], "B.Crusher Active" },
        { Params::effectActives[9], "Filter Active" },
        { Params::delayRateSync, "Delay Rate Sync" },
        { Params::dynamicsModes[0], "Dyn 1 Mode" },
        { Params::dynamicsModes[1], "Dyn 2 Mode" },
        { Params::filterModType, "Filter Mod Type" },
        { Params::filterLfoRateSync, "Filter LFO Rate Sync" },
        { Params::intSeq, "Int Seq" },
        { Params::enableMidiOut, "Enable Midi Out" },
        { Params::tracksOrder, "Seq Tracks Order" },
        { Params::viewMode, "View Mode" },
        { Params::hostLink, "Host Link" },
        { Params::sequencerMode, "Sequencer Mode" },
        { Params::patternFollow, "Pattern Follow" },
        { Params::selectedInsertBuses[0], "Selected Insert Bus 1" },
        { Params::selectedInsertBuses[1], "Selected Insert Bus 2" },
        { Params::selectedStrip, "Selected Instrument Strip" },
        { Params::selectedDrumMapInstrument, "Selected Instrument Drum Map" },
        { Params::selectedPattern, "Selected Pattern" },
        { Params::patternEditMode, "Pattern Edit Mode" },
        { Params::patternAttributesEditMode, "Pattern Attributes Edit Mode" },
        { Params::drawVelocityMode, "Pattern Draw Velocity Mode" },
        { Params::drawArticulationMode, "Pattern Draw Articulation Mode" },
        { Params::bus1SetupActive, "Bus 1 Setup Active" },
        { Params::drumMapMidiLearn, "Drum Map Midi Learn" },
        { Params::drumMapFirstNote, "Drum Map First Note" },
        { Params::patternName, "Pattern Name" },
        { Params::exportPattern, "Export Pattern" },
        { Params::savePattern, "Save Pattern" },
        { Params::prevPattern, "Prev Pattern" },
        { Params::nextPattern, "Next Pattern" },
        { Params::randomizeDrawNext, "Pattern Randomize Draw Next" },
        { Params::randomizeDrawPrev, "Pattern Randomize Draw Prev" },
    };

    // The checks are non-fatal and print the index, so one run lists every constant that is off.
    for (const auto& [index, name] : cases)
        EXPECT_EQ (nameOf (index), name) << index;

    // Every effect's switch, in the order of the effect types.
    for (int e = 0; e < 10; ++e)
        EXPECT_EQ (manager.getEffectSwitch (e)->getIndex(), Params::effectActives[e]) << e;
}

// A run is half-open: first belongs to it and end is one past its last parameter. Checking the
// names on both sides of that edge catches a run that is one too short or too long.
TEST_F (DrumEditorParameterNames, RunsStartAndEndAtTheTablesParameters)
{
    struct Case
    {
        Params::IndexRun run;
        const char* first;
        const char* last;
        const char* next; // the table's parameter after the run, empty at a gap
    };

    // Neighbouring runs check each other. The run ending at "Peak EQ 2 Gain" is followed by
    // "Compressor Active", which is where stripCompressor must begin, and "Compressor Ratio" is
    // followed by "Route", the parameter stripRoute names in the test above.
    const Case cases[] = {
        { Params::stripFilterEQ, "Filter/EQ Active", "Peak EQ 2 Gain", "Compressor Active" },
        { Params::stripCompressor, "Compressor Active", "Compressor Ratio", "Route" },
        { Params::viewButtons, "Select Synth View", "Select Master Bus View", "Sequencer Start/Stop" },
        { Params::patternButtons, "Select Pattern 1", "Select Pattern 12", "Select Bank A" },
        { Params::bankButtons, "Select Bank A", "Select Bank D", "Pattern Name" },
        { Params::patternSettings, "Pattern Scale Rate", "Pattern Sub Step End Volume", "Copy Track" },
        { Params::randomizeAllowed, "Pattern Randomize Normal", "Pattern Randomize Sub Step 4", "Select BassDrum Strip" },
        { Params::stripButtons, "Select BassDrum Strip", "Select Cymbal Strip", "Select BassDrum Drum Map" },
        { Params::drumMapButtons, "Select BassDrum Drum Map", "Select Cymbal Drum Map", "" },
        { Params::instrumentPresetNames, "Bass Drum Preset", "Cymbal Preset", "" },
    };

    for (const auto& c : cases)
    {
        // Adds the run's first name to each failure message below, since the comparisons alone
        // wouldn't tell which run they belong to.
        SCOPED_TRACE (c.first);
        EXPECT_EQ (nameOf (c.run.first), c.first);
        // With a half-open run the last member sits at end - 1. For patternButtons that is "Select
        // Pattern 12", and end itself is already "Select Bank A".
        EXPECT_EQ (nameOf (c.run.end - 1), c.last);
        // An empty expected name means that the index right after the run has no parameter.
        EXPECT_EQ (nameOf (c.run.end), c.next);

        // The names at the two ends can't show a hole between them, so each index inside the run
        // must have a parameter too.
        for (int i = c.run.first; i < c.run.end; ++i)
            EXPECT_NE (manager.getParameter (i), nullptr) << i;
    }

    // Pins the border inside the run: the entry at offset numRandomizeVelocities must be the first
    // articulation switch. Offsets count from 0, so exactly that many entries come before it. A
    // velocity switch added to the table without raising the constant would fail here.
    EXPECT_EQ (nameOf (Params::randomizeAllowed[Params::numRandomizeVelocities]), "Pattern Randomize No Articulation");
}
} // namespace
