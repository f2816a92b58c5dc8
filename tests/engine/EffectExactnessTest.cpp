// Output of the EQ, Chorus, Filter, Delay and Dynamics inserts: each case walks
// one effect through seeded parameter changes, signals (silence, noise, mono, one-sided,
// sines, clicks) and block sizes, with long stretches in which the smoothers settle, and
// compares every output sample with a recording of it. The reference scenes reach only one
// setting of each effect; these cases reach the other modes, rates and the settled and idle
// paths.
#include "engine/effects/InsertChorus.h"
#include "engine/effects/InsertDelay.h"
#include "engine/effects/InsertDynamics.h"
#include "engine/effects/InsertEQ.h"
#include "engine/effects/InsertFilter.h"
#include "support/RecordedOutput.h"

#include "SeededRandom.h"
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

// One parameter row and the range its random readings come from.
struct Row
{
    // Decides which field of the reading is drawn at random; randomReading derives the others from
    // it, so that they agree with each other.
    enum Kind { Value, Normalised, Item, Switch };
    int row;
    Kind kind;
    double lo = 0.0, hi = 1.0;   // Value: the value range; Item: the last item
};

// Draws one reading for a row. The number and order of draws are part of the recordings: one more
// or one fewer shifts the random values that follow in the case. Value rows need hi above lo and
// Item rows need hi of at least 1, since both divide by the range.
ParameterReading randomReading (int firstId, const Row& p, SeededRandom& rng)
{
    double value = 0.0, normalised = 0.0;
    int item = 0;
    // Drawn for all kinds, although Item and Switch rows do not use it.
    const bool atMarks = rng.unit() < 0.3;   // ends and middles: unity gains, zero offsets
    switch (p.kind)
    {
        case Row::Value:
            // At the marks, below (3) picks the low end, the middle or the high end: a range of
            // -24 to 24 gives -24, 0 or 24. A plain random draw would hardly ever hit 0 exactly.
            value = atMarks ? p.lo + (p.hi - p.lo) * 0.5 * rng.below (3) : p.lo + (p.hi - p.lo) * rng.unit();
            normalised = (value - p.lo) / (p.hi - p.lo);
            item = (int) value;
            break;
        case Row::Normalised:
            normalised = atMarks ? 0.5 * rng.below (3) : rng.unit();
            value = normalised;
            break;
        case Row::Item:
            // The upper end is inclusive, hence the + 1: hi = 3 allows the items 0 to 3.
            item = rng.below ((int) p.hi + 1);
            value = item;
            normalised = item / p.hi;
            break;
        case Row::Switch:
            item = rng.below (2);
            value = normalised = item;
            break;
    }
    auto r = ParameterReading::make (firstId + p.row, value, normalised, item, normalised > 0.5);
    r.row = p.row;
    return r;
}

// One recorded run. The seed fixes all random choices in it, and having its own seed keeps a case
// independent of those before it in the table.
struct Case
{
    const char* name;
    int type;
    double rate;
    uint64_t seed;
};

// The EQ and Dynamics classes are handed the type because each serves two insert types, while the
// other three have one each. Both Dynamics types go through the default branch.
std::unique_ptr<InsertEffect> makeEffect (int type, const SampleRateConstants& rc)
{
    switch (type)
    {
        case InsertEQ1: case InsertEQ2: return std::make_unique<effects::InsertEQ> (rc, type);
        case InsertChorus: return std::make_unique<effects::InsertChorus> (rc);
        case InsertFilter: return std::make_unique<effects::InsertFilter> (rc);
        case InsertDelay: return std::make_unique<effects::InsertDelay> (rc);
        default: return std::make_unique<effects::InsertDynamics> (rc, type);
    }
}

// Lists the rows an effect is driven with. Order and ranges both feed the random sequence, so
// changing either one changes the signal path of the whole case and no longer fits its recording.
std::vector<Row> rowsOf (int type)
{
    using R = Row;
    switch (type)
    {
        case InsertEQ1: case InsertEQ2:
        {
            std::vector<Row> rows { { 1, R::Item, 0, 1 }, { 11, R::Item, 0, 1 } };
            for (int b = 0; b < 4; ++b)
            {
                // Row 11 holds the High band's mode, so the regular step of three breaks there:
                // the bands start at rows 2, 5, 8 and 12.
                const int first = b == 3 ? 12 : 2 + 3 * b;
                rows.push_back ({ first, R::Value, -30.0, 30.0 });
                // The top of 23000 Hz lies above half the sample rate in the slower cases, 11025
                // Hz at 22.05 kHz, so the frequency limits are reached too.
                rows.push_back ({ first + 1, R::Value, 10.0, 23000.0 });
                rows.push_back ({ first + 2, R::Value, 0.0, 4.0 });
            }
            return rows;
        }
        case InsertChorus:
            return { { 1, R::Normalised }, { 2, R::Normalised }, { 3, R::Normalised }, { 4, R::Normalised },
                     { 5, R::Normalised }, { 6, R::Normalised }, { 7, R::Value, 0.0, 2000.0 },
                     { 8, R::Value, 200.0, 30000.0 }, { 9, R::Value, -24.0, 24.0 }, { 10, R::Normalised } };
        case InsertFilter:
            return { { 1, R::Item, 0, 3 }, { 2, R::Value, 2.0, 24000.0 }, { 3, R::Normalised }, { 4, R::Item, 0, 1 },
                     { 5, R::Normalised }, { 6, R::Item, 0, 7 }, { 7, R::Item, 0, 7 }, { 8, R::Item, 0, 7 },
                     { 9, R::Value, 0.0, 200.0 }, { 10, R::Value, 0.0, 200.0 }, { 11, R::Value, 0.0, 2000.0 },
                     { 12, R::Value, 0.01, 20.0 }, { 13, R::Item, 0, 3 }, { 14, R::Item, 0, 10 },
                     { 15, R::Item, 0, 5 }, { 16, R::Normalised } };
        case InsertDelay:
            return { { 1, R::Normalised }, { 2, R::Value, 20.0, 22000.0 }, { 3, R::Normalised }, { 4, R::Item, 0, 3 },
                     { 5, R::Normalised }, { 6, R::Value, 1.0, 3000.0 }, { 7, R::Item, 0, 3 }, { 8, R::Item, 0, 3 },
                     { 9, R::Normalised } };
        default:
            return { { 1, R::Item, 0, 1 }, { 2, R::Item, 0, 2 }, { 3, R::Value, -48.0, 0.0 }, { 4, R::Value, 1.0, 40.0 },
                     { 5, R::Switch }, { 6, R::Item, 0, 6 }, { 7, R::Value, 0.1, 100.0 }, { 8, R::Value, 0.0, 100.0 },
                     { 9, R::Value, 1.0, 1000.0 }, { 10, R::Value, -24.0, 24.0 }, { 11, R::Normalised },
                     { 12, R::Item, 0, 7 }, { 13, R::Item, 0, 7 }, { 14, R::Item, 0, 7 }, { 15, R::Value, 0.0, 100.0 },
                     { 16, R::Value, 0.0, 100.0 }, { 17, R::Value, 0.0, 1000.0 }, { 18, R::Normalised },
                     { 19, R::Normalised } };
    }
}

// Fills a segment with one kind of signal.
void fillSignal (std::vector<double>& l, std::vector<double>& r, SeededRandom& rng)
{
    const int kind = rng.below (7);
    // The level falls anywhere from 1 down to 0.00001, that is 0 to -100 dB, and one segment in
    // five is four times louder. Quiet segments bring the idle paths into play, loud ones the
    // upper range.
    const double amplitude = std::pow (10.0, -5.0 * rng.unit()) * (rng.unit() < 0.2 ? 4.0 : 1.0);
    // Multiplying two random numbers favours low frequencies. The factors 1.3e-4 and 1.1e-4 below
    // turn hz into radians per sample, near 2 pi / 44100 = 1.42e-4, so hz is approximate and the
    // two channels drift against each other.
    const double hz = 20.0 + 8000.0 * rng.unit() * rng.unit();
    for (size_t i = 0; i < l.size(); ++i)
    {
        double a = 0.0, b = 0.0;
        switch (kind)
        {
            case 0: break;                                                         // silence
            case 1: a = rng.unit() - 0.5; b = rng.unit() - 0.5; break;             // stereo noise
            case 2: a = b = rng.unit() - 0.5; break;                               // mono
            case 3: a = rng.unit() - 0.5; break;                                   // left only
            case 4: a = std::sin (hz * 1.3e-4 * (double) i); b = std::cos (hz * 1.1e-4 * (double) i); break;
            // Negative zeros are mixed in here and in the right-only signal, and they keep their
            // sign through the scaling. They compare equal to zero but have different bits, so the
            // effects meet both forms.
            case 5: a = b = (i % 4000 == 0) ? 1.0 : (i % 4000 == 7 ? -0.0 : 0.0); break;   // clicks
            default: b = -(rng.unit() - 0.5); a = i % 2 == 0 ? -0.0 : 0.0; break;       // right only
        }
        l[i] = amplitude * a;
        r[i] = amplitude * b;
    }
}

// Runs one case from a fresh effect to its full recording. The constants are declared before the
// effect and so outlive it.
RecordedOutput runCase (const Case& c)
{
    SampleRateConstants rc (c.rate);
    auto effect = makeEffect (c.type, rc);
    effect->prepare (rc, 4096);
    effect->reset();
    const int firstId = getInsertEffectFirstId (c.type);
    const auto rows = rowsOf (c.type);
    SeededRandom rng (c.seed);
    RecordedOutput output;
    // The key buffer matches the 4096 given to prepare, and no block drawn below is longer than
    // that.
    std::vector<double> l, r, side (4096);

    for (int segment = 0; segment < 24; ++segment)
    {
        // The first segment sets all rows, so no default is left in play. Later segments change
        // about three in ten, which mixes moving and settled parameters.
        for (const auto& p : rows)
            if (segment == 0 || rng.unit() < 0.3)
                effect->parameterChanged (randomReading (firstId, p, rng));
        if (rng.unit() < 0.3)
            effect->setTempo (20.0 + 400.0 * rng.unit());
        // Halfway through, the state is cleared while the parameters stay as they are, so the
        // second half also covers a reset in use.
        if (segment == 12)
            effect->reset();

        // Long stretches let the smoothers come to rest.
        const int length = rng.unit() < 0.35 ? 20000 + rng.below (30000) : 1 + rng.below (3000);
        l.assign ((size_t) length, 0.0);
        r.assign ((size_t) length, 0.0);
        fillSignal (l, r, rng);
        const int maxBlock = rng.unit() < 0.5 ? 512 : 1 + rng.below (4096);
        double ppq = 100.0 * rng.unit();
        for (int start = 0; start < length;)
        {
            // A block has at least one sample, so the loop always advances, and the last one is
            // cut to what remains of the segment.
            const int n = std::min (length - start, 1 + rng.below (maxBlock));
            if (rng.unit() < 0.1)
                effect->instrumentTriggered (rng.below (7));
            if (rng.unit() < 0.5)
                effect->syncToPosition (ppq);
            // The position moves 0.01 quarter notes per sample, far faster than a real tempo: 120
            // bpm at 48 kHz is about 0.00004. A sync therefore usually means a jump, not a smooth
            // continuation.
            ppq += 0.01 * n;
            // The key has to be copied before process, which overwrites l and r. Scaling each
            // sample by 4 or 0.25 makes it differ from the input, so the two cannot be mixed up
            // unnoticed.
            for (int i = 0; i < n; ++i)
                side[(size_t) i] = l[(size_t) (start + i)] * (rng.unit() < 0.5 ? 4.0 : 0.25);
            effect->setSidechain (side.data());
            effect->process (l.data() + start, r.data() + start, n);
            start += n;
        }
        for (int i = 0; i < length; ++i)
        {
            output.add (l[(size_t) i]);
            output.add (r[(size_t) i]);
        }
    }
    return output;
}

// Names must stay unique because they select the recording, hence the suffix b where effect and
// rate occur twice.
const Case cases[] {
    { "EQ1 44.1k", InsertEQ1, 44100.0, 1 },
    { "EQ2 48k", InsertEQ2, 48000.0, 2 },
    { "EQ1 96k", InsertEQ1, 96000.0, 3 },
    { "Chorus 22.05k", InsertChorus, 22050.0, 4 },
    { "Chorus 48k", InsertChorus, 48000.0, 5 },
    { "Chorus 192k", InsertChorus, 192000.0, 6 },
    { "Filter 44.1k", InsertFilter, 44100.0, 7 },
    { "Filter 48k", InsertFilter, 48000.0, 8 },
    { "Filter 96k", InsertFilter, 96000.0, 9 },
    { "Delay 44.1k", InsertDelay, 44100.0, 10 },
    { "Delay 48k", InsertDelay, 48000.0, 11 },
    { "Delay 96k", InsertDelay, 96000.0, 12 },
    { "Dynamics1 44.1k", InsertDynamics1, 44100.0, 13 },
    { "Dynamics2 48k", InsertDynamics2, 48000.0, 14 },
    { "Dynamics1 96k", InsertDynamics1, 96000.0, 15 },
    { "EQ2 44.1k b", InsertEQ2, 44100.0, 16 },
    { "EQ1 48k b", InsertEQ1, 48000.0, 17 },
    { "Chorus 44.1k", InsertChorus, 44100.0, 18 },
    { "Chorus 48k b", InsertChorus, 48000.0, 19 },
    { "Filter 48k b", InsertFilter, 48000.0, 20 },
    { "Filter 192k", InsertFilter, 192000.0, 21 },
    { "Delay 48k b", InsertDelay, 48000.0, 22 },
    { "Delay 22.05k", InsertDelay, 22050.0, 23 },
    { "Dynamics2 44.1k", InsertDynamics2, 44100.0, 24 },
    { "Dynamics1 48k b", InsertDynamics1, 48000.0, 25 },
    { "EQ2 96k b", InsertEQ2, 96000.0, 26 },
    { "EQ1 22.05k", InsertEQ1, 22050.0, 27 },
    { "EQ2 192k", InsertEQ2, 192000.0, 28 },
};
} // namespace

TEST (EffectExactness, OutputsMatchTheRecordings)
{
    for (const auto& c : cases)
    {
        // Spaces become hyphens, so "EQ1 48k b" looks for effect-EQ1-48k-b.
        std::string name = std::string ("effect-") + c.name;
        for (auto& ch : name)
            if (ch == ' ')
                ch = '-';
        // A mismatch does not stop the loop, so one run reports all the cases that differ.
        EXPECT_TRUE (matchesRecording (runCase (c), name)) << c.name;
    }
}
