// The gate feed hands runs of samples to an effect and takes the gate's steps per run; every
// decision and the gate's state after each host block must be those of the plain per-sample
// steps (detect the input, work, offer the output, decay), at every block size.
#include "engine/effects/GateFeed.h"
#include "dsp/SampleRateConstants.h"
#include "SeededRandom.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Offer = SignalActivityGate::OutputOffer;

// A ringing one-pole per channel: its output stays loud a while after the input falls quiet.
struct Ringer
{
    double feedback;
    double state[2] {};
    // Stores and returns the input plus the fed-back last output. Feedback 0 passes the input
    // through, while 0.5 turns a single 1 into 1, 0.5, 0.25 and so on.
    double step (int channel, double x) noexcept { return state[channel] = x + feedback * state[channel]; }
};

// The audio and worked have one entry per sample, but levels gets two and open one per host block,
// so both renderers must note the gate at the same block ends.
struct Trace
{
    std::vector<double> left, right;
    std::vector<char> worked;              // per sample: 1 if the effect ran on it
    std::vector<double> levels;            // both levels after each host block
    std::vector<char> open;                // the gate after each host block
};

void noteGate (Trace& t, const SignalActivityGate& gate)
{
    t.levels.push_back (gate.getLevel (0));
    t.levels.push_back (gate.getLevel (1));
    t.open.push_back ((char) gate.isActive());
}

// The reference. A sample is worked on if the gate is open or either input is loud, so the loud
// sample that opens the gate is itself processed. Otherwise the output is zero and neither the
// gate nor the ringer moves on. The signals are taken by value because they are overwritten in
// place.
Trace perSample (const SampleRateConstants& rc, std::vector<double> left, std::vector<double> right,
                 double feedback, Offer offer, int block)
{
    SignalActivityGate gate (rc);
    Ringer ringer { feedback };
    Trace t;
    t.worked.assign (left.size(), 0);
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (gate.isActive() || SignalActivityGate::isLoud (left[i]) || SignalActivityGate::isLoud (right[i]))
        {
            gate.detect (0, left[i]);
            gate.detect (1, right[i]);
            left[i] = ringer.step (0, left[i]);
            right[i] = ringer.step (1, right[i]);
            t.worked[i] = 1;
            // The offer decides whether the output is detected before or after the decay. Only one
            // of the two branches runs, so the gate advances once per worked sample.
            if (offer == Offer::afterDecay)
                gate.advance();
            gate.detect (0, left[i]);
            gate.detect (1, right[i]);
            if (offer == Offer::beforeDecay)
                gate.advance();
        }
        else
            left[i] = right[i] = 0.0;
        // The second condition covers a short last block: 88200 samples in blocks of 512 give 172
        // full blocks and one of 136, so 173 notes.
        if ((i + 1) % (size_t) block == 0 || i + 1 == left.size())
            noteGate (t, gate);
    }
    t.left = std::move (left);
    t.right = std::move (right);
    return t;
}

// Here the feed decides which runs are cleared and which are worked on. The gate and ringer live
// outside the block loop, so a hold or a ringing tail carries on into the next block.
template <Offer offer>
Trace throughFeed (const SampleRateConstants& rc, std::vector<double> left, std::vector<double> right,
                   double feedback, int block)
{
    SignalActivityGate gate (rc);
    Ringer ringer { feedback };
    Trace t;
    t.worked.assign (left.size(), 0);
    const int total = (int) left.size();
    for (int from = 0; from < total; from += block)
    {
        double* l = left.data() + from;
        double* r = right.data() + from;
        const int n = std::min (block, total - from);
        effects::gatefeed::process<offer> (
            gate, l, r, n, [] (double x) { return x; },
            [l, r] (int start, int count)
            {
                for (int k = start; k < start + count; ++k)
                    l[k] = r[k] = 0.0;
            },
            [&, l, r, from] (int start, int count)
            {
                for (int k = start; k < start + count; ++k)
                {
                    l[k] = ringer.step (0, l[k]);
                    r[k] = ringer.step (1, r[k]);
                    // The run's start counts from the host block, so from is added to find the
                    // place in the whole signal: sample 3 of the second 512-sample block is entry
                    // 515.
                    t.worked[(size_t) (from + k)] = 1;
                }
            });
        noteGate (t, gate);
    }
    t.left = std::move (left);
    t.right = std::move (right);
    return t;
}

struct Case
{
    const char* name;
    double feedback;
    // Fills both channels; the gate holds about 0.6 s, so the signals run past it.
    std::function<void (std::vector<double>&, std::vector<double>&, SeededRandom&)> fill;
};

// Replaces the samples rather than adding to them, stops before the end position and cuts the
// range to the vector's size.
void burst (std::vector<double>& x, SeededRandom& rng, size_t from, size_t to, double gain)
{
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        x[i] = gain * (2.0 * rng.unit() - 1.0);
}
} // namespace

TEST (GateFeed, RunsMatchThePerSampleGateAtEveryBlockSize)
{
    // Half the threshold, for noise meant not to count as loud by itself. Being constexpr, it can
    // be used by the lambdas below without a capture.
    constexpr double quiet = 0.5 * SignalActivityGate::threshold;
    const Case cases[] {
        { "loud bursts with silences longer than the hold", 0.0,
          [] (auto& l, auto& r, auto& rng)
          {
              burst (l, rng, 100, 3000, 0.5);
              burst (r, rng, 100, 3000, 0.5);
              // The 57000 silent samples since the first burst last about 1.3 s at 44.1 kHz, well
              // past the hold.
              burst (l, rng, 60000, 61000, 0.5);
          } },
        { "one channel only, the other quiet noise", 0.0,
          [] (auto& l, auto& r, auto& rng)
          {
              burst (r, rng, 0, r.size(), quiet);
              burst (l, rng, 5000, 5200, 0.2);
          } },
        { "single clicks near the end of the hold", 0.0,
          [] (auto& l, auto& r, auto&)
          {
              // The gap from 10 to 28000 lasts about 0.63 s at 44.1 kHz, close to the hold, but
              // only 0.29 s at 96 kHz. Even positions get 0.3 and odd ones -0.3, so the neighbours
              // at 62000 and 62001 have opposite signs.
              for (size_t i : { 10, 28000, 29500, 31000, 33000, 62000, 62001 })
                  l[i] = i % 2 == 0 ? 0.3 : -0.3;
              r[40000] = 1e-4;
          } },
        { "ringing output keeps the gate open after the input stops", 0.9995,
          [] (auto& l, auto& r, auto& rng)
          {
              // At feedback 0.9995 the ringing takes about 1386 samples to halve, so a burst of
              // 100 samples is heard long after it ends.
              burst (l, rng, 2000, 2100, 0.5);
              burst (r, rng, 2050, 2060, 0.5);
          } },
        { "quiet input with a ringing output near the threshold", 0.99,
          [] (auto& l, auto& r, auto& rng)
          {
              // Feedback 0.99 can build a steady input up to 100 times its size, so the ringer can
              // be loud while its input is not.
              burst (l, rng, 0, l.size(), quiet);
              burst (r, rng, 0, r.size(), quiet);
              l[30000] = 0.01;
          } },
    };
    for (const double rate : { 44100.0, 96000.0 })
    {
        const SampleRateConstants rc (rate);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate));
            // Seeded anew for each case, so a signal does not depend on the cases before it.
            SeededRandom rng (7);
            std::vector<double> left (2 * (size_t) rate, 0.0), right (left.size(), 0.0);
            c.fill (left, right, rng);
            for (const Offer offer : { Offer::beforeDecay, Offer::afterDecay })
                for (const int block : { 1, 7, 64, 512, (int) left.size() })
                {
                    SCOPED_TRACE ("offer after the decay " + std::to_string (offer == Offer::afterDecay) + ", block "
                                  + std::to_string (block));
                    const Trace expected = perSample (rc, left, right, c.feedback, offer, block);
                    const Trace got = offer == Offer::beforeDecay
                                        ? throughFeed<Offer::beforeDecay> (rc, left, right, c.feedback, block)
                                        : throughFeed<Offer::afterDecay> (rc, left, right, c.feedback, block);
                    // Compares the decisions themselves, since a wrongly skipped silent sample
                    // could leave the audio unchanged.
                    EXPECT_EQ (got.worked, expected.worked);
                    EXPECT_TRUE (sameBits (got.left, expected.left) && sameBits (got.right, expected.right));
                    EXPECT_TRUE (sameBits (got.levels, expected.levels));
                    EXPECT_EQ (got.open, expected.open);
                }
        }
    }
}
