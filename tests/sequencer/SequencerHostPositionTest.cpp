#include <gtest/gtest.h>

#include "SequencerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace seqtest;

// The sequencer against positions a host sends while it plays: corrections that move the
// position back a little, positions that jitter around the true one, and loops that a
// sequencer running ahead of the host's position (by the latency the host compensates) passes
// before the host reports them.
namespace
{
struct Event
{
    juce::int64 sample;
    int note, velocity;
    bool on;
};

std::vector<Event> eventsOf (const Rig& r)
{
    std::vector<Event> all;

    for (const auto& o : r.collected)
        if (o.msg.isNoteOn() || o.msg.isNoteOff())
            all.push_back ({ o.sample, o.msg.getNoteNumber(), o.msg.isNoteOn() ? o.msg.getVelocity() : 0, o.msg.isNoteOn() });

    return all;
}

// One block of a host's transport from sample `now`: the samples of the note-ons it sends.
void playBlock (Rig& r, int length, const StepSequencer::TransportInfo& info, juce::int64 now, std::vector<juce::int64>& noteOns)
{
    juce::MidiBuffer in, out;
    r.seq.processBlock (length, info, in, out);

    for (const auto meta : out)
        if (meta.getMessage().isNoteOn())
            noteOns.push_back (now + meta.samplePosition);
}

// A step with an articulation (or none) in a bass drum row that also plays steps 0, 4 and 6, at
// "1/16", 120 BPM and 44.1 kHz (5512.5 samples a step). The running sequencer's position is moved
// back (StepSequencer::shiftPosition) some samples after the step started or after one of its
// hits. Against the same run without the move, every note-on and note-off before the move comes
// on the same sample and every one after it that many samples later: nothing sounds or ends at
// the move itself, and no hit plays twice.
TEST (SequencerPositionCorrection, AMoveBackKeepsEveryHitOfTheStep)
{
    struct Case
    {
        const char* name;
        int flags, step;
        double movedAt;  // samples after the step's start
        double back;     // samples
    };

    const int flam = StepFlags::On | StepFlags::Flam;
    const int two = StepFlags::On | StepFlags::SubSteps2;
    const int three = StepFlags::On | StepFlags::SubSteps3;
    const int four = StepFlags::On | StepFlags::SubSteps4;

    const Case cases[] = {
        { "flam", flam, 2, 4.0, 6.0 },
        { "flam on an odd step", flam, 3, 4.0, 6.0 },
        { "flam, back over its main note", flam, 2, 900.0, 6.0 },
        { "two sub-steps", two, 2, 4.0, 6.0 },
        { "two sub-steps, back over the second", two, 2, 2760.0, 6.0 },
        { "three sub-steps", three, 2, 4.0, 6.0 },
        { "four sub-steps on an odd step", four, 3, 4.0, 6.0 },
        { "four sub-steps, a quarter of a step back", four, 2, 100.0, 1378.0 },
        { "plain note", StepFlags::On, 2, 4.0, 6.0 },
        { "plain note on an odd step", StepFlags::On, 3, 4.0, 6.0 },
        { "plain note, back just over its start", StepFlags::On, 2, 1.0, 2.0 },
    };

    constexpr double rate = 44100.0;
    constexpr double samplesPerStep = rate * 60.0 / (120.0 * 4.0);
    const juce::int64 total = (juce::int64) (8.0 * samplesPerStep);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto setUp = [&c] (Rig& r)
        {
            auto& p = r.seq.getBank().pattern (0);
            for (int i : { 0, 4, 6 })
                p.track (0).setStep (i, StepFlags::On);
            p.track (0).setStep (c.step, c.flags);
            r.seq.requestStartStop();
        };

        Rig steady (rate), moved (rate);
        setUp (steady);
        setUp (moved);
        steady.render (total, 64);

        const auto movedAt = (juce::int64) std::ceil ((double) c.step * samplesPerStep - 1.0e-6) + (juce::int64) c.movedAt;
        moved.render (movedAt, 64);
        moved.seq.shiftPosition (-c.back * 120.0 / (60.0 * rate));
        moved.render (total + (juce::int64) c.back - movedAt, 64);

        const auto expected = eventsOf (steady);
        const auto got = eventsOf (moved);
        ASSERT_EQ (got.size(), expected.size());

        for (size_t i = 0; i < got.size(); ++i)
        {
            const auto& e = expected[i];
            const auto want = e.sample < movedAt ? e.sample : e.sample + (juce::int64) c.back;
            EXPECT_NEAR ((double) got[i].sample, (double) want, 1.0)
                << (e.on ? "note-on " : "note-off ") << i << " at " << e.sample << " without the move";
            EXPECT_EQ (got[i].on, e.on) << i;
            EXPECT_EQ (got[i].velocity, e.velocity) << i;
        }
    }
}

// A host whose position jitters: at every block of 512 samples it reports the true position
// moved by up to an eighth of a 1/16 step either way (48 kHz, 120 BPM, 6000 samples a step), with
// Host Link on and a bass drum on every step. Whatever the seed, no three hits come within one
// step length, and every step sounds once, within a quarter of a step of its place.
TEST (SequencerPositionJitter, AnEighthOfAStepEitherWayPlaysEveryStepOnce)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr int block = 512;
    constexpr double samplesPerStep = rate * 60.0 / (bpm * 4.0);
    constexpr int steps = 160;
    const double beatsPerSample = bpm / (60.0 * rate);

    for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        SCOPED_TRACE (seed);
        Rig r (rate, bpm);
        r.seq.setHostLink (true);
        auto& p = r.seq.getBank().pattern (0);
        for (int i = 0; i < p.getLength(); ++i)
            p.track (0).setStep (i, StepFlags::On);

        juce::Random jitter (seed);
        StepSequencer::TransportInfo info;
        info.bpm = bpm;
        info.isPlaying = true;
        std::vector<juce::int64> hits;
        const auto end = (juce::int64) (steps * samplesPerStep);

        for (juce::int64 now = 0; now < end; now += block)
        {
            const double off = now == 0 ? 0.0 : (jitter.nextDouble() * 2.0 - 1.0) * 0.125 * 0.25;
            info.ppqPosition = (double) now * beatsPerSample + off;
            playBlock (r, block, info, now, hits);
        }

        for (size_t i = 2; i < hits.size(); ++i)
            ASSERT_GE ((double) (hits[i] - hits[i - 2]), samplesPerStep - 2.0)
                << "three hits at " << hits[i - 2] << ", " << hits[i - 1] << " and " << hits[i];

        // Step 160 may come up to a quarter of a step early, before the run ends.
        hits.erase (std::remove_if (hits.begin(), hits.end(), [end] (juce::int64 h) { return h >= end - (juce::int64) samplesPerStep / 2; }), hits.end());
        ASSERT_EQ (hits.size(), (size_t) steps);

        for (size_t k = 0; k < hits.size(); ++k)
            EXPECT_NEAR ((double) hits[k], (double) k * samplesPerStep, 0.25 * samplesPerStep) << "step " << k;
    }
}

// A host that loops a bar and reports the position of its output while the sequencer runs the
// latency ahead of it (Ardour's rule), without saying where it loops: the block is split at the
// loop's end, and the next block reports the loop's start. The sequencer passes the loop's end the
// latency before the host wraps; from the first wrap on it knows the loop and wraps there itself,
// playing the loop's first step on time, and the host's wrap lands where it already is. A bass drum on steps 0 and 8 of a one-bar pattern (48 kHz, 120 BPM, 96000 samples
// a bar), Host Link on: every pass after the first has exactly one note-on at the loop's start
// and one at half a bar, each the latency before the output reaches it, whatever the latency
// (up to more than a step) and the block size. The same where the host rounds its positions to
// its tick (1/1920 of a quarter note, 12.5 samples), so that the sequencer may be a few samples
// ahead of or behind the loop's end when the host wraps (then within a tick of its place).
TEST (SequencerHostLoop, TheLoopsFirstStepPlaysOncePerPass)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr juce::int64 loopEnd = 96000;
    constexpr int passes = 5;
    const double beatsPerSample = bpm / (60.0 * rate);

    struct Case
    {
        int latency, block;
        bool rounded;
    };

    const Case cases[] = { { 0, 512, false }, { 8, 512, false }, { 167, 512, false }, { 167, 1000, false },
                           { 1024, 256, false }, { 7000, 512, false }, { 8, 1 << 13, false },
                           { 0, 1024, true }, { 8, 1024, true }, { 167, 1000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "latency " << c.latency << ", blocks of " << c.block << (c.rounded ? ", rounded" : ""));
        const double near = c.rounded ? 13.0 : 1.0;

        for (const bool hostLink : { true, false })
        {
            SCOPED_TRACE (hostLink ? "Host Link on" : "Host Link off");
            Rig r (rate, bpm);
            r.seq.setHostLink (hostLink);
            auto& p = r.seq.getBank().pattern (0);
            p.track (0).setStep (0, StepFlags::On);
            p.track (0).setStep (8, StepFlags::On);

            StepSequencer::TransportInfo info;
            info.bpm = bpm;
            info.isPlaying = true;
            info.leadSamples = c.latency;
            std::vector<juce::int64> hits;   // input samples
            juce::int64 now = 0, output = 0; // output: position in the loop

            while (now < passes * loopEnd)
            {
                const int length = (int) juce::jmin ((juce::int64) c.block, loopEnd - output);
                info.ppqPosition = (double) (output + c.latency) * beatsPerSample;

                if (c.rounded)
                    info.ppqPosition = std::round (*info.ppqPosition * 1920.0) / 1920.0;
                playBlock (r, length, info, now, hits);
                now += length;
                output = (output + length) % loopEnd;
            }

            // The first pass: its first hit at once (the sequencer starts the latency into it).
            for (int pass = 1; pass < passes; ++pass)
            {
                std::vector<juce::int64> inPass;
                const auto from = pass * loopEnd - c.latency - 1000;

                for (const auto h : hits)
                    if (h >= from && h < from + loopEnd)
                        inPass.push_back (h);

                ASSERT_EQ (inPass.size(), 2u) << "pass " << pass + 1;
                EXPECT_NEAR ((double) inPass[0], (double) (pass * loopEnd - c.latency), near) << "pass " << pass + 1;
                EXPECT_NEAR ((double) inPass[1], (double) (pass * loopEnd + loopEnd / 2 - c.latency), near) << "pass " << pass + 1;
            }
        }
    }
}

// A host that loops while it plays, Host Link on: the sequencer follows it pass by pass. Rows with
// plain notes, flams and two, three and four sub-steps (48 kHz, 120 BPM, "1/16", 6000 samples a
// step, 16 steps, step 0 accented), loops of one step to two patterns from on and off the grid,
// the host running the latency ahead of its reported position (0 to 7000 samples) and telling
// its loop points or not. The block is split at the loop's end. Each pass from the third on (the
// second too where the host tells its loop or runs no latency ahead; the one after it too where
// the latency is longer than the loop) sends exactly the note-ons,
// notes and velocities that a sequencer started at the loop's start sends until its end, the
// latency early; in no pass does a note-on go out twice on one sample. With Host Link off the
// sequencer runs on as without a loop.
TEST (SequencerHostLoop, EveryPassPlaysTheLoopsGridPointsOnce)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr double samplesPerStep = 6000.0;
    const double beatsPerSample = bpm / (60.0 * rate);

    struct Case
    {
        double start, steps; // the loop, in steps
        int latency;
        bool loopPoints, hostLink = true;
        int block = 512;
    };

    const Case cases[] = {
        { 0.0, 1.0, 0, false },       { 0.0, 1.0, 167, true },     { 0.0, 1.0, 7000, false },  { 0.05, 4.0, 0, false },
        { 0.0, 3.7, 0, false },       { 0.0, 3.7, 167, true },     { 0.3, 8.0, 8, false },     { 0.0, 8.0, 167, false },
        { 0.0, 8.0, 167, true },      { 0.0, 16.0, 8, false },     { 2.5, 16.0, 1024, true, true, 1000 },
        { 0.0, 32.0, 7000, false },   { 0.0, 32.0, 167, true },   { 0.3, 5.5, 7000, true },   { 0.05, 4.0, 167, false },
        { 0.0, 8.0, 167, true, false }, { 0.3, 3.7, 0, false, false },
    };

    const auto setUp = [] (Rig& r)
    {
        auto& p = r.seq.getBank().pattern (0);
        for (int i = 0; i < 16; i += 2)
            p.track (0).setStep (i, StepFlags::On | (i == 0 ? StepFlags::Accent : 0));
        for (int i = 1; i < 16; i += 2)
            p.track (1).setStep (i, StepFlags::On | StepFlags::Flam);
        for (int i : { 0, 5, 10 })
            p.track (2).setStep (i, StepFlags::On | StepFlags::SubSteps4);
        for (int i : { 3, 13 })
            p.track (3).setStep (i, StepFlags::On | StepFlags::SubSteps3);
        for (int i : { 7, 15 })
            p.track (4).setStep (i, StepFlags::On | StepFlags::SubSteps2);
    };

    struct Hit
    {
        juce::int64 sample;
        int note, velocity;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loop of " << c.steps << " steps from step " << c.start << ", latency " << c.latency
                                         << (c.loopPoints ? ", loop points" : "") << (c.hostLink ? "" : ", Host Link off"));
        const auto loopStart = (juce::int64) std::lround (c.start * samplesPerStep);
        const auto loopLength = (juce::int64) std::lround (c.steps * samplesPerStep);
        // Without loop points, what the first wrap sends may differ (the steps sent ahead past the
        // loop's end stand for the loop start's), up to the latency into the pass after it.
        const int firstChecked = c.loopPoints || c.latency == 0 ? 1 : 2 + (int) (c.latency / loopLength);
        const int passes = firstChecked + 2;

        // A pass as it should sound: a sequencer started at the loop's start.
        Rig reference (rate, bpm);
        setUp (reference);
        reference.hostPlay ((double) loopStart * beatsPerSample);
        reference.render (loopLength, c.block);
        std::vector<Hit> pass;
        for (const auto& o : reference.noteOns())
            pass.push_back ({ o.sample, o.msg.getNoteNumber(), o.msg.getVelocity() });

        Rig r (rate, bpm);
        setUp (r);
        r.seq.setHostLink (c.hostLink);
        StepSequencer::TransportInfo info;
        info.bpm = bpm;
        info.isPlaying = true;
        info.leadSamples = c.latency;
        if (c.loopPoints)
        {
            info.loopStart = (double) loopStart * beatsPerSample;
            info.loopEnd = (double) (loopStart + loopLength) * beatsPerSample;
        }

        std::vector<Hit> hits;
        juce::int64 now = 0, output = 0; // output: samples into the loop

        while (now < passes * loopLength)
        {
            const int length = (int) juce::jmin ((juce::int64) c.block, loopLength - output);
            info.ppqPosition = (double) (loopStart + output + c.latency) * beatsPerSample;
            juce::MidiBuffer in, out;
            r.seq.processBlock (length, info, in, out);

            for (const auto meta : out)
                if (meta.getMessage().isNoteOn())
                    hits.push_back ({ now + meta.samplePosition, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });

            now += length;
            output = (output + length) % loopLength;
        }

        for (size_t i = 1; i < hits.size(); ++i)
            for (size_t j = i; j-- > 0 && hits[j].sample == hits[i].sample;)
                ASSERT_NE (hits[j].note, hits[i].note) << "note " << hits[i].note << " twice at " << hits[i].sample;

        if (! c.hostLink)
        {
            // As a sequencer started where the host started, which follows nothing after.
            Rig free (rate, bpm);
            setUp (free);
            free.hostPlay ((double) (loopStart + c.latency) * beatsPerSample);
            free.render (passes * loopLength, c.block);
            const auto want = free.noteOns();
            ASSERT_EQ (hits.size(), want.size());
            for (size_t i = 0; i < hits.size(); ++i)
                EXPECT_EQ (hits[i].sample, want[i].sample) << i;
            continue;
        }

        for (int k = firstChecked; k < passes; ++k)
        {
            const auto from = k * loopLength - c.latency;
            if (from < 0)
                continue;

            SCOPED_TRACE (testing::Message() << "pass " << k + 1);
            std::vector<Hit> got;
            for (const auto& h : hits)
                if (h.sample >= from && h.sample < from + loopLength)
                    got.push_back ({ h.sample - from, h.note, h.velocity });

            ASSERT_EQ (got.size(), pass.size()) << [&] { std::string t; for (auto& h : hits) t += std::to_string (h.sample) + ":" + std::to_string (h.note) + " "; return t; }();
            for (size_t i = 0; i < got.size(); ++i)
            {
                EXPECT_NEAR ((double) got[i].sample, (double) pass[i].sample, 1.0) << i;
                EXPECT_EQ (got[i].note, pass[i].note) << i;
                EXPECT_EQ (got[i].velocity, pass[i].velocity) << i;
            }
        }
    }
}

// A host that jumps into step 9 shortly after step 5 started (0.02 to 0.05 of a step after it,
// landing 0.05 to 0.1 of a step into step 9; "1/16" at 120 BPM and 44.1 kHz, blocks of one
// sample around the jump, Host Link on, a bass drum on every step): step 9 plays at once and
// step 10 on its grid point, and so on.
TEST (SequencerHostJump, TheStepAfterALandingPlaysOnItsGridPoint)
{
    constexpr double rate = 44100.0, bpm = 120.0;
    const double samplesPerStep = rate * 60.0 / (bpm * 4.0);
    const double beatsPerSample = bpm / (60.0 * rate);

    for (const double after : { 0.02, 0.03, 0.04, 0.05 })
        for (const double into : { 0.05, 0.07, 0.09, 0.1 })
        {
            SCOPED_TRACE (testing::Message() << "jump " << after << " of a step after step 5, " << into << " into step 9");
            Rig r (rate, bpm);
            r.seq.setHostLink (true);
            auto& p = r.seq.getBank().pattern (0);
            for (int i = 0; i < 16; ++i)
                p.track (0).setStep (i, StepFlags::On);

            StepSequencer::TransportInfo info;
            info.bpm = bpm;
            info.isPlaying = true;
            const auto jumpAt = (juce::int64) std::ceil ((5.0 + after) * samplesPerStep);
            std::vector<juce::int64> hits;
            double position = 0.0;

            for (juce::int64 now = 0; now < jumpAt + (juce::int64) (4.0 * samplesPerStep);)
            {
                const int length = now < jumpAt ? (int) juce::jmin ((juce::int64) 512, jumpAt - now) : (now < jumpAt + 64 ? 1 : 512);
                if (now == jumpAt)
                    position = (9.0 + into) / 4.0;
                info.ppqPosition = position;
                playBlock (r, length, info, now, hits);
                now += length;
                position += (double) length * beatsPerSample;
            }

            std::vector<juce::int64> afterJump;
            for (const auto h : hits)
                if (h >= jumpAt)
                    afterJump.push_back (h - jumpAt);

            ASSERT_GE (afterJump.size(), 4u);
            EXPECT_EQ (afterJump[0], 0);
            for (int k = 1; k < 4; ++k)
                EXPECT_NEAR ((double) afterJump[(size_t) k], (k - into) * samplesPerStep, 1.0) << "step " << 9 + k;
        }
}

// A relocation while the steps of a row with four sub-steps (or a flam and two sub-steps) sound
// sends each note-on once: the hits the position left behind do not go out at the jump.
TEST (SequencerHostJump, ArticulatedRowsSendEachHitOnce)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    const double beatsPerSample = bpm / (60.0 * rate);

    // A flam with sub-steps plays both: its grace note and the first sub-step share the step's start.
    const std::pair<int, int> rows[] = { { StepFlags::On | StepFlags::SubSteps4, 1 },
                                         { StepFlags::On | StepFlags::Flam | StepFlags::SubSteps2, 2 },
                                         { StepFlags::On | StepFlags::SubSteps3, 1 } };

    for (const auto& [flags, atStart] : rows)
        for (const double from : { 2.6, 2.9, 3.1, 3.7 })
        {
            SCOPED_TRACE (testing::Message() << "flags " << flags << ", from step " << from);
            Rig r (rate, bpm);
            r.seq.setHostLink (true);
            auto& p = r.seq.getBank().pattern (0);
            for (int i = 0; i < 4; ++i)
                p.track (0).setStep (i, flags);

            const auto jumpAt = (juce::int64) std::lround (from * 6000.0);
            StepSequencer::TransportInfo info;
            info.bpm = bpm;
            info.isPlaying = true;
            std::map<juce::int64, int> perSample;

            for (juce::int64 now = 0; now < jumpAt + 12000;)
            {
                const int length = (int) (now < jumpAt ? juce::jmin ((juce::int64) 500, jumpAt - now) : 500);
                info.ppqPosition = now < jumpAt ? (double) now * beatsPerSample : (double) (now - jumpAt) * beatsPerSample;
                juce::MidiBuffer in, out;
                r.seq.processBlock (length, info, in, out);

                for (const auto meta : out)
                    if (meta.getMessage().isNoteOn())
                        ++perSample[now + meta.samplePosition];

                now += length;
            }

            for (const auto& [sample, count] : perSample)
                EXPECT_EQ (count, (sample < jumpAt ? sample : sample - jumpAt) % 6000 == 0 ? atStart : 1) << "at " << sample;
            EXPECT_EQ (perSample.count (jumpAt), 1u) << "the step landed in plays at once";
        }
}
} // namespace
