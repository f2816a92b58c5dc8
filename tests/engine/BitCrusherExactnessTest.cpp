// The bit crusher and the resampler over settings, rates and paths that the reference scenes
// do not reach, against recordings of their output.
#include "engine/Resampler.h"
#include "engine/effects/InsertBitCrusher.h"
#include "support/RecordedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Callers fill one of the three values and leave the others at zero or false. Row 1 becomes id 204
// and row 9 id 212.
ParameterReading exactCrusherReading (int row, double normalised, int intValue = 0, bool on = false)
{
    auto r = ParameterReading::make (203 + row, 0.0, normalised, intValue, on);
    r.row = row;
    return r;
}

// Fields stand in the order of rows 1 to 9, and the sets below are filled by position, so moving a
// field changes the meaning of every set. Bits travel as an integer, the two switches as flags and
// the rest as normalised values.
struct Settings
{
    int bits;
    double dither;
    bool antiAlias;
    double deviation, frequency, jitter;
    bool shiftOn;
    double shift, wet;
};

// Sends all nine rows each time, so a second call replaces the whole first set.
void apply (effects::InsertBitCrusher& b, const Settings& s)
{
    b.parameterChanged (exactCrusherReading (1, 0.0, s.bits));
    b.parameterChanged (exactCrusherReading (2, s.dither));
    b.parameterChanged (exactCrusherReading (3, 0.0, 0, s.antiAlias));
    b.parameterChanged (exactCrusherReading (4, s.deviation));
    b.parameterChanged (exactCrusherReading (5, s.frequency));
    b.parameterChanged (exactCrusherReading (6, s.jitter));
    b.parameterChanged (exactCrusherReading (7, 0.0, 0, s.shiftOn));
    b.parameterChanged (exactCrusherReading (8, s.shift));
    b.parameterChanged (exactCrusherReading (9, s.wet));
}

enum class Input { Music, Gaps, NonFinite };

// Noise and a sine with a changing level, values past full scale and below the input floor;
// Gaps adds a silence long enough for the gate to close and open again.
std::vector<double> makeInput (int channel, Input kind, uint32_t seed)
{
    std::mt19937 rng (seed + (uint32_t) channel);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    const int n = kind == Input::Gaps ? 44000 : 6000;
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double level = 0.2 + 0.9 * std::abs (std::sin (i * 0.0007 + channel));
        x[(size_t) i] = level * (0.6 * std::sin (i * (0.03 + 0.01 * channel)) + 0.5 * u (rng));
    }
    for (int i = 1000; i < 1040; ++i)
        x[(size_t) i] *= 3.0;
    for (int i = 1500; i < 1510; ++i)
        x[(size_t) i] = 1.0e-8 * u (rng);
    // The silence covers samples 3000 to 39999, about 0.84 s at 44.1 kHz. Only the left channel
    // carries 1e-6 at samples 20001 to 20099, so the two channels differ there.
    if (kind == Input::Gaps)
        for (int i = 3000; i < 40000; ++i)
            x[(size_t) i] = (channel == 0 && i > 20000 && i < 20100) ? 1.0e-6 : 0.0;
    if (kind == Input::NonFinite)
    {
        x[2000] = std::numeric_limits<double>::quiet_NaN();
        x[3000] = channel == 0 ? std::numeric_limits<double>::infinity() : -1.0e300;
    }
    return x;
}

struct CrusherCase
{
    double rate;
    Settings first, second;   // the second set arrives halfway
    Input input;
    uint32_t seed;
};

const Settings clean { 16, 0.0, false, 0.5, 1.0, 0.0, false, 0.0, 1.0 };
const Settings scene { 9, 0.3, true, 0.5, 0.45, 0.0, true, 0.2, 0.8 };
const Settings rough { 3, 1.0, true, 0.9, 0.15, 0.8, true, 0.6, 1.0 };
const Settings slow { 1, 0.5, false, 0.2, 0.0, 1.0, true, 0.0, 0.5 };
const Settings mid { 12, 0.0, true, 0.1, 0.6, 0.3, false, 0.9, 0.0 };
const Settings full { 16, 1.0, true, 1.0, 1.0, 1.0, true, 1.0, 0.9 };
// Top frequency without jitter: a new step every sample at fraction 1.
const Settings crushed { 4, 0.2, true, 0.3, 1.0, 0.0, true, 0.5, 1.0 };
// Differs from clean only in its jitter.
const Settings jittery { 16, 0.0, false, 0.5, 1.0, 0.4, false, 0.0, 1.0 };

// The first set arrives before prepare and the second between two blocks of the running stream, so
// the recordings cover both. The crusher works in place: l and r hold the input before a block and
// its output afterwards.
RecordedOutput renderCrusher (const CrusherCase& k)
{
    SampleRateConstants rc (k.rate);
    effects::InsertBitCrusher b (rc);
    b.setSeed (k.seed);
    apply (b, k.first);
    b.prepare (rc, 512);
    auto l = makeInput (0, k.input, k.seed), r = makeInput (1, k.input, k.seed);
    const size_t n = l.size();
    RecordedOutput d;
    bool switched = false;
    // Block lengths run 1, 8, 57, 400, 397 and so on, so state must carry across uneven
    // boundaries. Changing the formula also moves the arrival of the second set. Inputs of 6000
    // samples switch at sample 3069, the first block start from 3000 on, so the values planted at
    // 2000 and 3000 still meet the first set.
    for (size_t s = 0, block = 1; s < n; s += block, block = block * 7 % 601 + 1)
    {
        block = std::min (block, n - s);
        if (! switched && s >= n / 2)
        {
            apply (b, k.second);
            switched = true;
        }
        b.process (l.data() + s, r.data() + s, (int) block);
    }
    for (size_t i = 0; i < n; ++i)
    {
        d.add (l[i]);
        d.add (r[i]);
    }
    return d;
}
} // namespace

TEST (BitCrusherExactness, OutputsMatchTheRecordings)
{
    const CrusherCase cases[] = {
        { 44100.0, clean, clean, Input::Music, 1 },
        { 44100.0, scene, rough, Input::Music, 2 },
        { 44100.0, rough, slow, Input::Gaps, 3 },
        { 44100.0, mid, full, Input::Music, 4 },
        { 44100.0, full, scene, Input::NonFinite, 5 },
        { 48000.0, scene, scene, Input::Music, 6 },
        { 48000.0, rough, mid, Input::Gaps, 7 },
        { 48000.0, slow, full, Input::Music, 8 },
        { 48000.0, clean, rough, Input::NonFinite, 9 },
        { 96000.0, full, slow, Input::Music, 10 },
        { 88200.0, scene, clean, Input::Music, 11 },
        { 22050.0, rough, scene, Input::Music, 12 },
        { 32000.0, mid, rough, Input::Gaps, 13 },
        { 192000.0, scene, full, Input::Music, 14 },
        { 44100.0, crushed, jittery, Input::Music, 15 },
        { 44100.0, jittery, crushed, Input::Music, 16 },
        { 48000.0, crushed, mid, Input::Gaps, 17 },
        { 96000.0, jittery, clean, Input::Music, 18 },
    };
    // The position in the list names the recording: seed 1 is bit-crusher-0 and seed 18 is
    // bit-crusher-17. New cases belong at the end, as an insertion would pair every later case
    // with another case's recording.
    int index = 0;
    for (const auto& k : cases)
        EXPECT_TRUE (matchesRecording (renderCrusher (k), "bit-crusher-" + std::to_string (index++))) << k.rate << " seed " << k.seed;
}

TEST (ResamplerExactness, OutputsMatchTheRecordings)
{
    struct Case { int from, to; };
    const Case cases[] = {
        { 48000, 44100 }, { 44100, 48000 }, { 96000, 44100 },
        { 44100, 96000 }, { 22050, 44100 }, { 44100, 22050 },
        { 44100, 44100 }, { 88200, 44100 }, { 32000, 44100 },
        { 44100, 192000 }, { 0, 48000 },
    };
    for (const auto& k : cases)
    {
        auto r = Resampler::create (k.from, k.to);
        // Opposite directions, such as 48000 to 44100 and 44100 to 48000, have the same sum and so
        // get the same noise.
        std::mt19937 rng ((uint32_t) (k.from + k.to));
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        RecordedOutput d;
        double out[16];
        for (int i = 0; i < 20000; ++i)
        {
            // Step 12000 falls inside a noisy stretch (12000 % 5000 = 2000), so the reset comes
            // while signal is running.
            if (i == 12000)
                r->reset();
            // Now and then the bookkeeping alone, which leaves the history as it is.
            const int n = i % 97 == 5 ? r->skip() : r->process (i % 5000 < 4000 ? u (rng) : 0.0, out);
            // The count is recorded for every step, skips included. Samples follow only after
            // process, since skip is given no buffer to fill.
            d.addExact (n);
            if (i % 97 != 5)
                for (int j = 0; j < n; ++j)
                    d.add (out[j]);
        }
        EXPECT_TRUE (matchesRecording (d, "resampler-" + std::to_string (k.from) + "-" + std::to_string (k.to)));
    }
}

TEST (BitCrusherExactness, TablesMatchTheRecordings)
{
    // Built once per process and shared by every instance.
    auto recorded = [] (const std::vector<double>& t)
    {
        RecordedOutput d;
        d.add (t.data(), (int) t.size());
        return d;
    };
    EXPECT_TRUE (matchesRecording (recorded (effects::InsertBitCrusher::stepResidualTable()), "bit-crusher-step-residual-table"));
    // The taps are recorded tap by tap: tap j of phase p at [p + phases * j].
    using Crusher = effects::InsertBitCrusher;
    // Rows are stored phase by phase, so tap j of phase p sits at p * taps + j. The loops turn
    // that round: tap 1 of phase 0 moves from index 1 to index phases.
    const auto& rows = Crusher::interpolationRows();
    std::vector<double> byTap (rows.size());
    for (int p = 0; p < Crusher::phases; ++p)
        for (int j = 0; j < Crusher::taps; ++j)
            byTap[(size_t) (p + Crusher::phases * j)] = rows[(size_t) (p * Crusher::taps + j)];
    EXPECT_TRUE (matchesRecording (recorded (byTap), "bit-crusher-interpolation-table"));
}

// The recordings catch what they must: a small deviation anywhere in a long stream, and
// nothing below the bound.
TEST (RecordedOutputComparison, FindsDeviationsAboveTheBoundOnly)
{
    const auto table = effects::InsertBitCrusher::stepResidualTable();
    // Ends the test on a short table, since size() - 1 would wrap round on an empty one and the
    // indices below would leave the table.
    ASSERT_GT (table.size(), 1000u);
    struct Case { size_t at; double change; bool matches; };
    // A change of 5e-7 must pass and one of 3e-5 must fail, so the bound is pinned between the
    // two.
    const Case cases[] {
        { 0, 0.0, true },
        { 1, 5e-7, true },                  // -126 dB
        { table.size() / 3 + 1, 3e-5, false },   // -90 dB, between stored points
        { table.size() - 1, 1e-4, false },
        { table.size() / 2, std::nan (""), false },
    };
    for (const auto& c : cases)
    {
        auto changed = table;
        changed[c.at] = std::isnan (c.change) ? c.change : changed[c.at] + c.change;
        RecordedOutput output;
        output.add (changed.data(), (int) changed.size());
        EXPECT_EQ (compareWithRecording (output, "bit-crusher-step-residual-table").ok, c.matches) << c.at << " " << c.change;
    }
    RecordedOutput shorter;
    shorter.add (table.data(), (int) table.size() - 1);
    EXPECT_FALSE (compareWithRecording (shorter, "bit-crusher-step-residual-table").ok);
    // An unknown name must give a failed result too, so a mistyped recording cannot pass.
    EXPECT_FALSE (compareWithRecording (shorter, "no-such-recording").ok);
}
