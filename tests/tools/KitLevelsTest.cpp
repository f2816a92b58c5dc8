// The kit level measure of tools/kitlevels, and the factory kits it guards: switching kits
// must not make a drum jump or vanish, and every snare keeps its snares.

#include "../../tools/kitlevels/KitLevels.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace brumvelt_kitlevels;

namespace
{
const char* const codes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };

// A sine of the given frequency and amplitude in both channels from `from` to `to` seconds,
// silence elsewhere.
std::vector<std::vector<double>> tone (double rate, double seconds, double frequency, double amplitude,
                                       double from = 0.0, double to = 1.0e9)
{
    const int n = (int) std::lround (rate * seconds);
    std::vector<double> c ((size_t) n, 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        if (t >= from && t < to)
            c[(size_t) i] = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t);
    }
    return { c, c };
}

std::string describe (const Table& table)
{
    std::ostringstream s;
    for (size_t k = 0; k < table.kits.size(); ++k)
    {
        s << table.kits[k] << ":";
        for (const auto& l : table.levels[k])
            s << " " << juce::String (l.rmsDb, 1);
        s << "\n";
    }
    return s.str();
}
} // namespace

TEST (KitLevelsMeasure, SinesAndBurstsReadAsTheWeightingStandardSays)
{
    struct Case
    {
        double rate, frequency, amplitude, from, to;
        double rmsDb, loudnessLufs, tolerance;
    };
    // A full-scale 997 Hz sine reads -3.01 dB RMS and, in both channels, 0 LUFS; a quiet one
    // follows it; 200 ms of sound in a 400 ms window gives half the power; the weighting
    // lifts high tones (its shelf adds about 4 dB against the 0.7 dB it gives 997 Hz).
    const Case cases[] = {
        { 48000.0, 997.0, 1.0, 0.0, 1e9, -3.01, 0.0, 0.05 },
        { 44100.0, 997.0, 1.0, 0.0, 1e9, -3.01, 0.0, 0.05 },
        { 96000.0, 997.0, 1.0, 0.0, 1e9, -3.01, 0.0, 0.05 },
        { 48000.0, 997.0, 0.1, 0.0, 1e9, -23.01, -20.0, 0.05 },
        { 48000.0, 997.0, 1.0, 0.3, 0.5, -6.02, -3.01, 0.05 },
        { 48000.0, 8000.0, 1.0, 0.0, 1e9, -3.01, 3.5, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.frequency) + " Hz sine, from " + juce::String (c.from));
        const auto level = measure (tone (c.rate, 1.5, c.frequency, c.amplitude, c.from, c.to), c.rate);
        EXPECT_NEAR (level.rmsDb, c.rmsDb, 0.05);
        EXPECT_NEAR (level.loudnessLufs, c.loudnessLufs, c.tolerance);
    }

    // One channel alone reads 3 dB under both.
    auto left = tone (48000.0, 1.0, 997.0, 1.0);
    std::fill (left[1].begin(), left[1].end(), 0.0);
    EXPECT_NEAR (measure (left, 48000.0).loudnessLufs, -3.01, 0.05);

    // Silence reads as the floor, not as a failure.
    EXPECT_EQ (measure (tone (48000.0, 1.0, 997.0, 0.0), 48000.0).rmsDb, -200.0);

    // The weighting's high-pass takes most of a 30 Hz tone.
    EXPECT_LT (measure (tone (48000.0, 1.5, 30.0, 1.0), 48000.0).loudnessLufs, -6.0);

    // The split: a low sine is nearly all below 1 kHz, a high one above.
    EXPECT_LT (measure (tone (48000.0, 1.0, 200.0, 0.5), 48000.0).highOverLowDb, -40.0);
    EXPECT_GT (measure (tone (48000.0, 1.0, 5000.0, 0.5), 48000.0).highOverLowDb, 40.0);
}

TEST (KitLevelsMeasure, WeightingFiltersAt48kHzHaveThePublishedCoefficients)
{
    const auto shelf = kWeightingShelf (48000.0);
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-9);

    const auto highPass = kWeightingHighPass (48000.0);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-9);
}

// Every factory kit, loaded over the factory default state as the browser loads it, keeps
// each voice within 4 dB of the same voice in every other kit (loudest 400 ms RMS at
// velocity 127, 48 kHz), and every snare's noise stays well above its body.
TEST (KitLevels, EveryFactoryKitKeepsEachVoiceWithinFourDecibelsAcrossTheKits)
{
    testing_support::TempFolder root;
    const Settings settings;
    const auto kits = factoryKits (root.get(), settings);
    ASSERT_GE (kits.size(), 9u);

    const auto table = measureKits (kits, root.get(), settings);
    EXPECT_TRUE (table.failures.isEmpty()) << table.failures.joinIntoString (", ");
    ASSERT_EQ (table.kits.size(), kits.size());
    SCOPED_TRACE (describe (table));

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
    {
        const auto spread = table.spreadOf (i, false);
        EXPECT_LE (spread.spread, 4.0) << codes[i] << ": " << table.kits[(size_t) spread.quietest] << " to "
                                       << table.kits[(size_t) spread.loudest];
        // A voice that does not sound would make any spread meaningless.
        for (size_t k = 0; k < table.kits.size(); ++k)
            EXPECT_GT (table.levels[k][(size_t) i].rmsDb, -45.0) << codes[i] << " in " << table.kits[k];
    }

    // A snare without its noise reads about -18 dB here (a body alone); one whose snares
    // are barely there about 0 dB.
    for (size_t k = 0; k < table.kits.size(); ++k)
        EXPECT_GT (table.levels[k][BRUMVELT::SD].highOverLowDb, 6.0) << table.kits[k];
}

// A kit file measures as the kit it holds; one that is no preset is reported, not measured.
TEST (KitLevels, KitFilesLoadLikePackagedKitsAndBadOnesAreReported)
{
    testing_support::TempFolder root;
    Settings settings;
    settings.seconds = 0.5;

    const auto quiet = root / "Quiet Snare.bv2dmk";
    ASSERT_TRUE (quiet.replaceWithText ("<Preset><Parameters><param name=\"SD Snappy\" value=\"0\"/></Parameters></Preset>"));
    const auto broken = root / "Broken.bv2dmk";
    ASSERT_TRUE (broken.replaceWithText ("<Preset><Parameters>"));

    const auto table = measureKits ({ { "- Init -", {} }, { "Quiet Snare", quiet }, { "Broken", broken } },
                                    root.get(), settings);
    ASSERT_EQ (table.kits.size(), 2u);
    EXPECT_EQ (table.failures, juce::StringArray ("Broken"));

    // Only the snare moves: it loses its snares; every other voice reads the same.
    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
        if (i == BRUMVELT::SD)
            EXPECT_LT (table.levels[1][(size_t) i].rmsDb, table.levels[0][(size_t) i].rmsDb - 6.0);
        else
            EXPECT_NEAR (table.levels[1][(size_t) i].rmsDb, table.levels[0][(size_t) i].rmsDb, 0.05) << codes[i];
    EXPECT_LT (table.levels[1][BRUMVELT::SD].highOverLowDb, 0.0);
}
