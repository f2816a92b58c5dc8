#include <gtest/gtest.h>

#include "SequencerTestSupport.h"

using namespace seqtest;

namespace
{
enum class Drive { LiveFree, LiveHostLink, HostNote };

struct DriftCase
{
    int sampleRate;
    Drive drive;
};

std::ostream& operator<< (std::ostream& os, const DriftCase& c)
{
    return os << c.sampleRate << (c.drive == Drive::LiveFree ? " live" : c.drive == Drive::LiveHostLink ? " live+link" : " host");
}

// First sample at or after step k when step 0 is at sample 0: ceil(k * samplesPerStep), with
// samplesPerStep = sampleRate * 60 / (133.7 * 24) held as the exact fraction
// sampleRate * 600 / (1337 * 24).
juce::int64 stepSample (juce::int64 k, juce::int64 sampleRate)
{
    const juce::int64 num = k * sampleRate * 600;
    const juce::int64 den = 1337 * 24;
    return (num + den - 1) / den;
}

class SequencerDrift : public ::testing::TestWithParam<DriftCase> {};

// 10,000 loops of a two-step "1/64" triplet pattern at 133.7 bpm: every note lands on the
// sample its step's position gives, however long the pattern has been looping.
TEST_P (SequencerDrift, TenThousandLoopsStayOnTheGrid)
{
    const auto c = GetParam();
    Rig r ((double) c.sampleRate, 133.7);
    auto& p = r.seq.getBank().pattern (0);
    p.setLength (2);
    p.setRate (0);
    p.setModifier (2);
    p.track (0).setStep (0, 1);
    p.track (0).setStep (1, 3);

    juce::int64 origin = 0;
    switch (c.drive)
    {
        case Drive::LiveFree: r.hostPlay (0.0); break;
        case Drive::LiveHostLink: r.seq.setHostLink (true); r.hostPlay (0.0); break;
        case Drive::HostNote:
            r.seq.setMode (StepSequencer::Host);
            origin = 777;
            r.sendAt (origin, juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100));
            break;
    }

    constexpr juce::int64 loops = 10000;
    constexpr juce::int64 steps = loops * 2;
    juce::int64 k = 0, mismatches = 0, firstBad = -1, firstBadAt = 0;

    r.keepOutput = false;
    r.onNoteOn = [&] (juce::int64 sample, const juce::MidiMessage& m)
    {
        const auto expected = origin + stepSample (k, c.sampleRate);
        if (sample != expected || m.getVelocity() != (k % 2 == 0 ? 64 : 96))
        {
            if (mismatches++ == 0)
            {
                firstBad = k;
                firstBadAt = sample - expected;
            }
        }
        ++k;
    };

    r.render (origin + stepSample (steps, c.sampleRate) - 1, 441);

    EXPECT_EQ (k, steps);
    EXPECT_EQ (mismatches, 0) << "first wrong step " << firstBad << " off by " << firstBadAt << " samples";
}

INSTANTIATE_TEST_SUITE_P (RatesAndModes, SequencerDrift,
    ::testing::Values (DriftCase { 44100, Drive::LiveFree }, DriftCase { 48000, Drive::LiveFree },
                       DriftCase { 44100, Drive::LiveHostLink }, DriftCase { 48000, Drive::LiveHostLink },
                       DriftCase { 44100, Drive::HostNote }, DriftCase { 48000, Drive::HostNote }));

// Alternating between two patterns at every pattern end keeps the grid: the new pattern's
// first step comes on the sample where the old pattern's next step would have.
TEST (SequencerDriftSwitching, AlternatingPatternsStayOnTheGrid)
{
    Rig r (48000.0, 133.7);
    auto& bank = r.seq.getBank();
    for (int index : { 0, 1 })
    {
        auto& p = bank.pattern (index);
        p.setLength (3);
        p.setRate (0);
        p.setModifier (2);
        for (int i = 0; i < 3; ++i)
            p.track (index).setStep (i, 1);
    }

    r.hostPlay (0.0);
    juce::int64 k = 0, mismatches = 0;
    r.keepOutput = false;
    r.onNoteOn = [&] (juce::int64 sample, const juce::MidiMessage& m)
    {
        const bool secondPattern = (k / 3) % 2 == 1;
        if (sample != stepSample (k, 48000) || m.getNoteNumber() != (secondPattern ? SD : BD))
            ++mismatches;
        ++k;
        // Ask for the other pattern while the current one plays.
        r.seq.requestPattern (secondPattern ? 0 : 1);
    };

    r.render (stepSample (3 * 2000, 48000) - 1, 333);
    EXPECT_EQ (k, 3 * 2000);
    EXPECT_EQ (mismatches, 0);
}

// Tempo changes at block boundaries: each step lands where the position, integrated over the
// tempo segments, reaches it.
TEST (SequencerDriftTempo, StepsFollowTempoChangesExactly)
{
    Rig r (44100.0, 120.0);
    auto& p = r.seq.getBank().pattern (0);
    for (int i = 0; i < 16; ++i)
        p.track (0).setStep (i, 1);

    std::vector<juce::int64> ons;
    r.keepOutput = false;
    r.onNoteOn = [&] (juce::int64 sample, const juce::MidiMessage&) { ons.push_back (sample); };
    r.seq.requestStartStop();

    const double tempos[] = { 120.0, 133.7, 97.3, 174.0, 120.0 };
    const juce::int64 segment = 100000;
    for (double t : tempos)
    {
        r.tempo = t;
        r.render (segment, 500);
    }

    // Expected: walk the segments with long double arithmetic.
    std::vector<juce::int64> expected;
    long double beatsAtSegmentStart = 0;
    juce::int64 k = 0;
    for (int s = 0; s < 5; ++s)
    {
        const long double samplesPerBeat = 44100.0L * 60.0L / (long double) tempos[s];
        for (;; ++k)
        {
            const long double point = (long double) k * 0.25L;
            const long double at = (long double) (s * segment) + (point - beatsAtSegmentStart) * samplesPerBeat;
            const auto sample = (juce::int64) std::ceil (at - 1.0e-7L);
            if (sample >= (s + 1) * segment)
                break;
            expected.push_back (sample);
        }
        beatsAtSegmentStart += (long double) segment / samplesPerBeat;
    }

    EXPECT_EQ (ons, expected);
}
} // namespace

namespace
{
// A host whose reported position wobbles by less than a sample around the true one: with
// Host Link every step still sounds exactly once, within a sample of its place.
TEST (SequencerDriftJitter, HostPositionJitterNeverRepeatsAStep)
{
    Rig r (44100.0, 120.0);
    r.seq.setHostLink (true);
    auto& p = r.seq.getBank().pattern (0);
    p.setRate (0);
    for (int i = 0; i < 16; ++i)
        p.track (0).setStep (i, 1);

    std::vector<juce::int64> ons;
    r.keepOutput = false;
    r.onNoteOn = [&] (juce::int64 sample, const juce::MidiMessage&) { ons.push_back (sample); };

    juce::Random jitter (7);
    const double beatsPerSample = 120.0 / (60.0 * 44100.0);
    StepSequencer::TransportInfo info;
    info.bpm = 120.0;
    info.isPlaying = true;
    juce::MidiBuffer in, out;
    const int block = 64; // small blocks: many blocks start right on a step
    for (juce::int64 now = 0; now < 44100 * 4; now += block)
    {
        info.ppqPosition = (double) now * beatsPerSample + (jitter.nextDouble() - 0.5) * 1.6 * beatsPerSample;
        out.clear();
        r.seq.processBlock (block, info, in, out);
        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                ons.push_back (now + meta.samplePosition);
    }

    // 1/64 at 120 bpm: 16 steps per beat, 1378.125 samples apart; 8 beats in 4 s (step 128
    // falls on the last sample and may come a sample early).
    ASSERT_GE (ons.size(), 128u);
    ASSERT_LE (ons.size(), 129u);
    for (size_t k = 0; k < ons.size(); ++k)
        EXPECT_NEAR ((double) ons[k], std::ceil ((double) k * 1378.125), 1.0) << k;
}
} // namespace
