#include <gtest/gtest.h>

#include "SequencerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

using namespace seqtest;

// The sequencer following a scripted host at the edges of its model, Host Link on (48 kHz unless
// said, 120 BPM): a grid point where a loop's wrap lands, loops of a quarter step or less, a move
// forward while the host tells its loop, a jump back that is no loop. Each pass, or what follows a
// move, is compared with a sequencer started where the host went, note by note.
namespace
{
struct Hit
{
    juce::int64 sample;
    int note, velocity;
};

void setRow (Pattern& p, int row, const char* text)
{
    for (int i = 0; text[i] != 0; ++i)
        p.track (row).setStep (i, StepFlags::fromChar ((juce::juce_wchar) text[i]));
}

// How the scripted host plays: its sample rate, the latency it compensates by handing the
// sequencer its notes early while it reports the position of its output (Ardour's rule; 0: the
// position is that of the block's input), whether it tells its loop points, and its block lengths
// (0: random lengths of 1 to 1024 samples).
struct Host
{
    double rate = 48000.0;
    int latency = 0;
    bool loopPoints = false;
    int block = 64;

    double beatsPerSample() const { return 120.0 / (60.0 * rate); }
    juce::int64 slackSamples() const { return (juce::int64) std::ceil (rate * 0.5 / 1920.0) + 1; } // a tick and a sample

    std::string describe() const
    {
        std::ostringstream s;
        s << rate << " Hz, " << (latency > 0 ? "latency " + std::to_string (latency) : std::string ("the input's position"))
          << (loopPoints ? ", loop points" : "") << ", blocks of " << (block > 0 ? std::to_string (block) : std::string ("1 to 1024"));
        return s.str();
    }
};

// Plays the host's output position, given per sample of its transport, as the host reports it at
// each block: the position (the latency's worth ahead under Ardour's rule), its loop points
// where it tells them. A block ends where the output position is no continuation of the one
// before (a wrap or a jump). Returns the note-ons by input sample.
std::vector<Hit> play (Rig& r, const Host& h, juce::int64 samples, const std::function<double (juce::int64)>& outputAt,
                       double loopStart = 0.0, double loopEnd = 0.0)
{
    const double bps = h.beatsPerSample();
    StepSequencer::TransportInfo info;
    info.bpm = 120.0;
    info.isPlaying = true;
    info.leadSamples = h.latency;
    if (h.loopPoints)
    {
        info.loopStart = loopStart;
        info.loopEnd = loopEnd;
    }

    const auto continues = [&] (juce::int64 t) { return std::abs (outputAt (t) - outputAt (t - 1) - bps) < 1.0e-9; };
    juce::Random random (h.block < 0 ? -h.block : 1);
    std::vector<Hit> hits;

    for (juce::int64 now = 0; now < samples;)
    {
        const int wanted = h.block > 0 ? h.block : 1 + random.nextInt (1024);
        int length = 1;
        while (length < wanted && now + length < samples && continues (now + length))
            ++length;

        info.ppqPosition = outputAt (now) + (double) h.latency * bps;
        juce::MidiBuffer in, out;
        r.seq.processBlock (length, info, in, out);

        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                hits.push_back ({ now + meta.samplePosition, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });

        now += length;
    }

    return hits;
}

// The note-ons of a sequencer started at the given position (the input's rule), for the given samples.
std::vector<Hit> freshStart (const std::function<void (Rig&)>& setUp, double rate, double beats, juce::int64 samples)
{
    Rig reference (rate, 120.0);
    setUp (reference);
    reference.hostPlay (beats);
    reference.render (samples, 512);
    std::vector<Hit> hits;
    for (const auto& o : reference.noteOns())
        hits.push_back ({ o.sample, o.msg.getNoteNumber(), o.msg.getVelocity() });
    return hits;
}

// The hits of [from, to), counted from `from`.
std::vector<Hit> slice (const std::vector<Hit>& hits, juce::int64 from, juce::int64 to)
{
    std::vector<Hit> r;
    for (const auto& h : hits)
        if (h.sample >= from && h.sample < to)
            r.push_back ({ h.sample - from, h.note, h.velocity });
    return r;
}

std::vector<Hit> shifted (std::vector<Hit> hits, juce::int64 by)
{
    for (auto& h : hits)
        h.sample += by;
    return hits;
}

std::string listed (const std::vector<Hit>& hits)
{
    std::string t;
    for (const auto& h : hits)
        t += std::to_string (h.sample) + ":" + std::to_string (h.note) + "/" + std::to_string (h.velocity) + " ";
    return t;
}

// Empty when each note has the same note-ons with the same velocities, each within a sample (or
// the given samples); else both lists.
std::string differences (const std::vector<Hit>& got, const std::vector<Hit>& want, juce::int64 within = 1)
{
    std::map<int, std::vector<Hit>> a, b;
    for (const auto& h : got)
        a[h.note].push_back (h);
    for (const auto& h : want)
        b[h.note].push_back (h);

    bool same = a.size() == b.size();
    for (const auto& [note, list] : a)
    {
        const auto& other = b[note];
        same = same && other.size() == list.size();
        for (size_t i = 0; same && i < list.size(); ++i)
            same = std::abs (list[i].sample - other[i].sample) <= within && list[i].velocity == other[i].velocity;
    }

    return same ? std::string() : "got " + listed (got) + "\n want " + listed (want);
}

// The end point of a step's clock with the given gate (shuffle 0), as the clock works it out.
double endPoint (int step, double gate, double stepsPerBeat = 4.0)
{
    const double d = 1.0 / stepsPerBeat, e = 2.0 * d;
    const double pairEnd = (double) (step / 2 + 1) * e;
    const double pairStart = pairEnd - e;
    const double oddStart = pairEnd - d;
    return (step & 1) == 0 ? pairStart + (oddStart - pairStart) * gate : oddStart + (pairEnd - oddStart) * gate;
}

// A loop from startBeats, lengthSamples long (with half a sample its wraps land on a sample and
// half a sample past it by turns, as a host that loops on whole samples does), played for the
// given passes: the note-ons and the first sample of each pass.
struct LoopRun
{
    std::vector<Hit> hits;
    std::vector<juce::int64> passStarts;
};

LoopRun playLoop (Rig& r, const Host& h, double startBeats, double lengthSamples, int passes)
{
    LoopRun run;
    for (int k = 0; k <= passes; ++k)
        run.passStarts.push_back ((juce::int64) std::ceil ((double) k * lengthSamples - 1.0e-9));

    const double bps = h.beatsPerSample();
    const auto outputAt = [&] (juce::int64 t)
    {
        const auto k = (size_t) (std::upper_bound (run.passStarts.begin(), run.passStarts.end(), t) - run.passStarts.begin() - 1);
        return startBeats + ((double) t - (double) k * lengthSamples) * bps;
    };

    run.hits = play (r, h, run.passStarts.back(), outputAt, startBeats, startBeats + lengthSamples * bps);
    return run;
}

// Pass by pass from `first` on: the note-ons (the latency early) as a sequencer started at the
// loop's start sends them (want: its note-ons for a pass or longer).
void expectEveryPassAs (const std::vector<Hit>& want, const LoopRun& run, const Host& h, int first)
{
    for (size_t k = (size_t) first; k + 1 < run.passStarts.size(); ++k)
    {
        const auto from = run.passStarts[k] - h.latency;
        EXPECT_EQ (differences (slice (run.hits, from, run.passStarts[k + 1] - h.latency),
                                slice (want, 0, run.passStarts[k + 1] - run.passStarts[k])), "")
            << "pass " << k + 1;
    }
}

// Passes checked: without loop points, what the first wrap sends differs (the steps sent ahead
// past the loop's end stand for the loop start's), up to the latency into the pass after it. A
// loop of a quarter step or less is known from its second wrap (its first is no more than a
// correction then), so the pass after that is the first checked.
int firstCheckedPass (const Host& h, double lengthSamples)
{
    if (h.loopPoints || h.latency == 0)
        return 1;
    const double quarterStep = h.rate * 60.0 / (120.0 * 4.0) * Clock::correctionBound;
    return (lengthSamples <= quarterStep ? 3 : 2) + (int) ((double) h.latency / lengthSamples);
}

const Host rules[] = { { 48000.0, 0, false }, { 48000.0, 0, true }, { 48000.0, 8, false }, { 48000.0, 167, true } };

// Loops of half a step to three steps from a flam's main note or a sub-step (on an even and on an
// odd step), whose passes land on the point and half a sample past it by turns: the point
// sounds in every pass, as a sequencer started on it sounds it (with the step's first hit, that a
// landing before the step's end point plays at once), at 44.1, 48 and 96 kHz, with blocks of 1,
// 64, 333 and random lengths, the host reporting its input's position (with and without loop
// points) or its output's (Ardour's rule, latency 8 without loop points and 167 with).
TEST (SequencerHostLanding, APointTheWrapLandsOnOrJustPastSoundsInEveryPass)
{
    struct Case
    {
        const char* name;
        char flags;
        int step;
        double gate;
        double steps; // the loop's length
        double onlyRate = 0.0;
    };

    const double flamGate = (double) (0.05f + 0.0045f * 25.0f);
    const Case cases[] = {
        { "second of two sub-steps, half a step", '2', 4, 0.5, 0.5 },
        { "second of two sub-steps, three steps at 44.1 kHz", '2', 4, 0.5, 3.0, 44100.0 },
        { "second of three sub-steps", '3', 4, 1.0 / 3.0, 0.5 },
        { "third of three sub-steps, odd step", '3', 5, 2.0 / 3.0, 0.5 },
        { "second of four sub-steps, odd step", '4', 5, 0.25, 0.6 },
        { "fourth of four sub-steps", '4', 4, 0.75, 0.5 },
        { "flam's main note", 'x', 4, flamGate, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto setUp = [&c] (Rig& r)
        {
            // Nothing at the loop's end: where the host wraps between samples, a point there
            // falls on either side.
            char row[] = "....oooo........";
            row[c.step] = c.flags;
            row[c.step + 1] = '.';
            setRow (r.seq.getBank().pattern (0), 2, row);
            r.seq.setHostLink (true);
        };
        const double start = endPoint (c.step, c.gate);

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            if (c.onlyRate > 0.0 && rate != c.onlyRate)
                continue;

            const double length = std::floor (c.steps * rate / 8.0) + 0.5;
            const auto want = freshStart (setUp, rate, start, (juce::int64) length + 2);

            for (Host h : rules)
                for (const int block : { 1, 64, 333, 0 })
                {
                    h.rate = rate;
                    h.block = block;
                    SCOPED_TRACE (h.describe());
                    const int first = firstCheckedPass (h, length);
                    Rig r (rate);
                    setUp (r);
                    expectEveryPassAs (want, playLoop (r, h, start, length, first + 2), h, first);
                }
        }
    }
}

// Loops from step 1 of 0.05 to 0.5 of a step over a step with a plain note, a flam, and two,
// three and four sub-steps in other rows, blocks of 64 and random lengths: every pass plays as a
// sequencer started at the loop's start, where the host tells its loop (reporting its input's or
// its output's position) and, under Ardour's rule, where it does not (latency 8, 167 and 7000):
// the host's wrap is a wrap however short the loop, no correction.
TEST (SequencerHostLoop, LoopsOfAQuarterStepOrLessWrapEveryPass)
{
    const auto setUp = [] (Rig& r)
    {
        auto& p = r.seq.getBank().pattern (0);
        setRow (p, 0, ".o..............");
        setRow (p, 1, ".x..............");
        setRow (p, 2, ".4..............");
        setRow (p, 3, ".3..............");
        setRow (p, 4, ".2..............");
        r.seq.setHostLink (true);
    };

    const Host hosts[] = { { 48000.0, 0, true }, { 48000.0, 8, true }, { 48000.0, 167, true },
                           { 48000.0, 8, false }, { 48000.0, 167, false }, { 48000.0, 7000, false } };

    for (const double steps : { 0.05, 0.1, 0.125, 0.2, 0.25, 0.28, 0.5 })
    {
        const double length = steps * 6000.0;
        const auto want = freshStart (setUp, 48000.0, 0.25, (juce::int64) length + 2);

        for (Host h : hosts)
            for (const int block : { 64, 0 })
            {
                h.block = block;
                SCOPED_TRACE (testing::Message() << "a loop of " << steps << " step, " << h.describe());
                const int first = firstCheckedPass (h, length);
                Rig r (h.rate);
                setUp (r);
                expectEveryPassAs (want, playLoop (r, h, 0.25, length, first + 4), h, first);
            }
    }
}

// The note-ons heard (sent + the latency) outside the given windows of heard samples.
std::vector<Hit> heardOutside (const std::vector<Hit>& hits, int latency, const std::vector<std::pair<juce::int64, juce::int64>>& windows)
{
    std::vector<Hit> r;
    for (const auto& h : hits)
    {
        const auto heard = h.sample + latency;
        if (std::none_of (windows.begin(), windows.end(), [heard] (const auto& w) { return heard >= w.first && heard <= w.second; }))
            r.push_back ({ heard, h.note, h.velocity });
    }
    return r;
}

// The host tells its loop throughout; in the second pass it moves forward (by one loop length, or
// by a few steps) and plays on. From the move on, what is heard is what a sequencer started where
// the host went plays (under Ardour's rule from the latency and the host's rounding after the
// move on: what the sequencer sent ahead before it is heard there), whatever the rule and the
// blocks. A move forward is a jump, never taken for the host wrapping behind the sequencer.
TEST (SequencerHostLoop, AMoveForwardIsAJumpWhileTheHostTellsItsLoop)
{
    struct Case
    {
        const char* name;
        int rate; // the pattern's rate: 2 sixteenths, 3 eighths
        std::vector<const char*> rows;
        double loopStart, loopEnd, from, to; // beats
    };

    const std::vector<const char*> rows16 = { "oooooooooooooooo", ".x.x.x.x.x.x.x.x", "4...4...4...4...", "..3..3..3..3..3." };
    const Case cases[] = {
        { "one loop length, from bar 1 to bar 2 of two bars of eighths", 3, { "o...o...o...o...", "............x..." }, 0.0, 4.0, 1.0, 5.0 },
        { "one loop length, past a loop of three steps", 2, rows16, 1.0, 1.75, 1.5, 2.25 },
        { "3.2 steps, past a loop of three steps", 2, rows16, 1.0, 1.75, 1.5, 2.3 },
        { "2.8 steps, past a loop of three steps", 2, rows16, 1.0, 1.75, 1.6, 2.3 },
        { "one loop length less a fifth of a step, into a loop of 2.2 steps", 2, rows16, 1.0, 1.55, 1.0125, 1.5125 },
        { "three steps within a loop of a bar", 2, rows16, 0.0, 4.0, 1.1, 1.85 },
    };

    const Host hosts[] = { { 48000.0, 0, true, 64 }, { 48000.0, 0, true, 0 }, { 48000.0, 8, true, 333 },
                           { 48000.0, 167, true, 64 }, { 48000.0, 167, true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto setUp = [&c] (Rig& r)
        {
            auto& p = r.seq.getBank().pattern (0);
            p.setRate (c.rate);
            for (size_t i = 0; i < c.rows.size(); ++i)
                setRow (p, (int) i, c.rows[i]);
            r.seq.setHostLink (true);
        };

        const double bps = 120.0 / (60.0 * 48000.0);
        const auto loopLength = (juce::int64) std::llround ((c.loopEnd - c.loopStart) / bps);
        const auto moveAt = loopLength + (juce::int64) std::llround ((c.from - c.loopStart) / bps);
        // A beat played on after the move, or up to the loop's end where it lands in the loop.
        const auto after = c.to < c.loopEnd ? (juce::int64) ((c.loopEnd - c.to) / bps) : (juce::int64) 48000;
        const auto want = freshStart (setUp, 48000.0, c.to, after);

        for (Host h : hosts)
        {
            SCOPED_TRACE (h.describe());
            Rig r;
            r.seq.prepare (48000.0);
            setUp (r);
            const auto hits = play (r, h, moveAt + after, [&] (juce::int64 t)
            {
                if (t >= moveAt)
                    return c.to + (double) (t - moveAt) * bps;
                return c.loopStart + (double) (t % loopLength) * bps;
            }, c.loopStart, c.loopEnd);

            // Sent the latency early: heard from the move on.
            std::vector<std::pair<juce::int64, juce::int64>> sentAhead;
            if (h.latency > 0)
                sentAhead.push_back ({ 0, h.latency + h.slackSamples() });
            EXPECT_EQ (differences (heardOutside (slice (hits, moveAt - h.latency, moveAt + after - h.latency), 0, sentAhead),
                                    heardOutside (want, 0, sentAhead)), "");
        }
    }
}

// A host that does not tell its loop jumps back once, from beat 6.3 to beat 2, and plays on past
// beat 6.3 (a bass drum on every step, flams on every other step, four, three and two sub-steps
// in other rows, a two-bar pattern): what is heard is what a sequencer started at beat 5 and one
// started at beat 2 at the jump play, but within the latency (and a tick of rounding) after the
// start, the jump and the spot the host jumped from. Under Ardour's rule the sequencer takes the
// jump for a loop's wrap and wraps there ahead of the host when it comes by again, until the host's
// position (or its block) runs past that end: the loop start's hits sent meanwhile are heard there,
// for up to the latency; everything after is the host's. Latencies 0 (the input's rule), 8, 167
// and 7000, blocks of 1, 64, 333 and random.
TEST (SequencerHostJump, AJumpBackThatIsNoLoopCostsAtMostTheLatency)
{
    const auto setUp = [] (Rig& r)
    {
        auto& p = r.seq.getBank().pattern (0);
        p.setLength (32);
        setRow (p, 0, "oooooooooooooooooooooooooooooooo");
        setRow (p, 1, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.");
        setRow (p, 2, "4...4...4...4...4...4...4...4...");
        setRow (p, 3, ".3..3..3..3..3..3..3..3..3..3..3");
        setRow (p, 4, "..2...2...2...2...2...2...2...2.");
        r.seq.setHostLink (true);
    };

    const double bps = 120.0 / (60.0 * 48000.0);
    const double start = 5.0, from = 6.3, to = 2.0, end = 7.0;
    const auto jumpAt = (juce::int64) std::llround ((from - start) / bps);
    const auto passAgain = jumpAt + (juce::int64) std::llround ((from - to) / bps);
    const auto total = jumpAt + (juce::int64) std::llround ((end - to) / bps);

    auto want = freshStart (setUp, 48000.0, start, jumpAt);
    for (const auto& h : shifted (freshStart (setUp, 48000.0, to, total - jumpAt), jumpAt))
        want.push_back (h);

    for (const int latency : { 0, 8, 167, 7000 })
        for (const int block : { 1, 64, 333, 0 })
        {
            Host h { 48000.0, latency, false, block };
            SCOPED_TRACE (h.describe());
            Rig r;
            r.seq.prepare (48000.0);
            setUp (r);
            const auto hits = play (r, h, total, [&] (juce::int64 t)
            {
                return t < jumpAt ? start + (double) t * bps : to + (double) (t - jumpAt) * bps;
            });

            // Heard from the end of the run on: sent before it, the latency early.
            std::vector<std::pair<juce::int64, juce::int64>> windows = { { total, total + latency } };
            const auto reach = latency + h.slackSamples();
            if (latency > 0)
                for (const auto from : { (juce::int64) 0, jumpAt, passAgain })
                    windows.push_back ({ from, from + reach });
            const auto heard = heardOutside (hits, latency, windows);
            EXPECT_EQ (differences (heard, heardOutside (want, 0, windows)), "");
        }
}

// A scripted host for the table below: its output position per sample, the latency it
// compensates from a sample on (0: it reports its input's position), what it reports at a block
// (the output position the latency ahead, unless the row holds or wobbles it), its loop points
// where it tells them, its blocks (0: random lengths of 1 to 1024; a block also ends where the
// output position is no continuation or the latency changes). The note-ons by the sample they are
// heard at: sent, plus the latency of their block.
struct ScriptedHost
{
    double rate = 48000.0;
    int block = 64;
    std::function<double (juce::int64)> outputAt;
    std::function<int (juce::int64)> latencyAt;
    std::function<double (int, double)> report; // block number, true report: what the host reports
    double loopStart = 0.0, loopEnd = 0.0;      // told where end > start
    bool blockEndsAtJumps = true;               // false: it loops inside its blocks
};

std::vector<Hit> playHeard (Rig& r, const ScriptedHost& s, juce::int64 samples)
{
    const double bps = 120.0 / (60.0 * s.rate);
    StepSequencer::TransportInfo info;
    info.bpm = 120.0;
    info.isPlaying = true;
    info.loopStart = s.loopStart;
    info.loopEnd = s.loopEnd;

    const auto continues = [&] (juce::int64 t)
    {
        return (! s.blockEndsAtJumps || std::abs (s.outputAt (t) - s.outputAt (t - 1) - bps) < 1.0e-9) && s.latencyAt (t) == s.latencyAt (t - 1);
    };

    juce::Random random (7);
    std::vector<Hit> hits;

    for (juce::int64 now = 0, number = 0; now < samples; ++number)
    {
        const int wanted = s.block > 0 ? s.block : 1 + random.nextInt (1024);
        int length = 1;
        while (length < wanted && now + length < samples && continues (now + length))
            ++length;

        const int latency = s.latencyAt (now);
        const double truth = s.outputAt (now) + (double) latency * bps;
        info.leadSamples = latency;
        info.ppqPosition = s.report ? s.report ((int) number, truth) : truth;
        juce::MidiBuffer in, out;
        r.seq.processBlock (length, info, in, out);

        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                hits.push_back ({ now + meta.samplePosition + latency, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });

        now += length;
    }

    std::stable_sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.sample < b.sample; });
    return hits;
}

// What a sequencer started afresh at each stretch of the host's output plays: stretch k from
// sample from[k] at position at[k], up to the next (or the end).
std::vector<Hit> freshStretches (const std::function<void (Rig&)>& setUp, double rate, const std::vector<std::pair<juce::int64, double>>& stretches,
                                 juce::int64 total)
{
    std::vector<Hit> want;
    for (size_t k = 0; k < stretches.size(); ++k)
    {
        const auto from = stretches[k].first;
        const auto to = k + 1 < stretches.size() ? stretches[k + 1].first : total;
        for (const auto& h : shifted (freshStart (setUp, rate, stretches[k].second, to - from), from))
            if (h.sample < to)
                want.push_back (h);
    }
    return want;
}

// Empty when each note has the same note-ons with the same velocities, each within the given
// samples; else the first note-on of a note that differs.
std::string firstDifference (const std::vector<Hit>& got, const std::vector<Hit>& want, juce::int64 within)
{
    std::map<int, std::vector<Hit>> a, b;
    for (const auto& h : got)
        a[h.note].push_back (h);
    for (const auto& h : want)
        b[h.note].push_back (h);
    for (const auto& m : { &a, &b })
        for (const auto& [note, list] : *m)
        {
            const auto& x = a[note];
            const auto& y = b[note];
            for (size_t i = 0; i < std::max (x.size(), y.size()); ++i)
                if (i >= x.size() || i >= y.size() || std::abs (x[i].sample - y[i].sample) > within || x[i].velocity != y[i].velocity)
                    return "note " + std::to_string (note) + ": " + std::to_string (x.size()) + " note-ons, want " + std::to_string (y.size())
                           + "; got " + (i < x.size() ? listed ({ x[i] }) : std::string ("none")) + "where " + (i < y.size() ? listed ({ y[i] }) : std::string ("none"));
        }
    return {};
}

std::vector<Hit> before (const std::vector<Hit>& hits, juce::int64 end)
{
    std::vector<Hit> r;
    for (const auto& h : hits)
        if (h.sample < end)
            r.push_back (h);
    return r;
}

// What a host's position does to the sequencer, Host Link on: every row is heard as a sequencer
// started afresh where the host's output went plays (where the host holds, wobbles, changes its
// latency, moves or loops), each note-on once, on its sample (within the wobble, or the change of
// the latency where it changed), but within the latency (and a tick) after the start and after a
// move, where what the sequencer sent ahead before it is heard. The kinds:
//  - held: every 37 blocks the host reports the same position in three blocks in a row, then goes
//    on where it is (no loop);
//  - wobble: each report is off by a random amount of up to the given samples either way;
//  - latency drop: loop points 0 to 4 beats, from beat 3; the latency drops from 167 to 8 the
//    given samples before the host's wrap, after the sequencer, 167 ahead, wrapped by itself;
//  - forward: loop points 4 to 8 beats; from beat 0.8 the host moves forward by the loop's length
//    (off by the given samples) at beat 1.3, before the loop, and plays on into it;
//  - landing: the loop (loop points, 44.1 kHz) starts the given fraction of a sample after a
//    sub-step point or a flam's main note (the host's wraps land on whole samples, up to a sample
//    past the loop's start): each pass sounds as a sequencer started at the loop's start, whoever
//    wraps (the input's rule: the host; latency 167: the sequencer itself); without loop points
//    too, where a wrap lands a sample or more past the point (the host means to land where it
//    started);
//  - short loop: loops of a fraction of a step without loop points (one not a whole number of
//    samples long lands on a sample and half a sample past its start by turns);
//  - one-block loop: the host plays into a loop without loop points and loops it one pass a block,
//    repeating the position it landed on: a wrap at every block, under both rules;
//  - latency rise: a loop without loop points whose latency drops half way through each pass and
//    rises again on the host's wrap block, or rises half way and drops on the wrap block;
//  - start on a point: the host starts on a sub-step's point or less than a sample past it.
// A wobble is by real amounts or (as a host that gives its time in samples) by whole samples.
TEST (SequencerHostMoves, EveryRowSoundsAsAFreshStartWhereTheHostWent)
{
    enum Kind { held, wobble, latencyDrop, forward, landing, shortLoop, wrapsInBlocks, startOnPoint, oneBlockLoop, latencyRise };

    struct Case
    {
        const char* name;
        Kind kind;
        double rate;
        std::vector<int> latencies, blocks;
        double amount = 0.0; // wobble and move: samples; landing: the fraction of a sample; loop: steps (wrapped inside blocks: samples)
        double seconds = 4.0; // held and wobble
        double into = 0.0;    // a short loop: where it starts, in steps into step 1
        bool loopPoints = true; // a landing: the host tells its loop
        bool wholeSamples = false; // a wobble: by whole samples
    };

    const Case cases[] = {
        { "held", held, 48000.0, { 0, 8, 167 }, { 7, 16, 64, 256, 1024 } },
        { "wobble of 20 samples", wobble, 48000.0, { 8, 167 }, { 7, 16 }, 20.0 },
        { "wobble of a sixteenth of a step", wobble, 48000.0, { 8, 167 }, { 64 }, 6000.0 / 16.0, 30.0 },
        { "wobble of 8 samples", wobble, 44100.0, { 8 }, { 7 }, 8.0, 30.0 },
        { "latency drop 60 samples before the wrap", latencyDrop, 48000.0, { 167 }, { 1, 16 }, 60.0 },
        { "latency drop 150 samples before the wrap", latencyDrop, 48000.0, { 167 }, { 1, 16, 64 }, 150.0 },
        { "forward by the loop's length", forward, 48000.0, { 0, 8, 167 }, { 64, 0 }, 0.0 },
        { "forward by the loop's length and a tick", forward, 48000.0, { 8, 167 }, { 64, 0 }, 12.5 },
        { "forward by the loop's length less a tick", forward, 48000.0, { 8, 167 }, { 64, 0 }, -12.5 },
        { "forward by the loop's length less a sample", forward, 48000.0, { 0, 167 }, { 64 }, -1.0 },
        { "landing a quarter of a sample past the point", landing, 44100.0, { 0, 167 }, { 1, 64, 0 }, 0.25 },
        { "landing half a sample past the point", landing, 44100.0, { 0, 167 }, { 64, 0 }, 0.5 },
        { "landing 0.999 of a sample past the point", landing, 44100.0, { 0, 167 }, { 1, 64 }, 0.999 },
        { "landing 0.999 of a sample past the point", landing, 44100.0, { 0 }, { 0 }, 0.999 },
        { "landing a quarter of a sample past the point, no loop points", landing, 96000.0, { 8, 167 }, { 64, 0 }, 0.25, 0.0, 0.0, false },
        { "a loop of 0.1 step, 0.1 step into the step", shortLoop, 48000.0, { 167 }, { 64, 0 }, 0.1, 0.0, 0.1 },
        { "a loop of 0.2 step", shortLoop, 48000.0, { 167 }, { 64 }, 0.2 },
        { "a loop of 49000 samples wrapped inside blocks", wrapsInBlocks, 48000.0, { 8, 167 }, { 1024 } },
        { "a loop of 48500 samples wrapped inside blocks", wrapsInBlocks, 48000.0, { 8, 167 }, { 1024 }, 48500.0 },
        { "a loop of 70000 samples wrapped inside blocks", wrapsInBlocks, 48000.0, { 8, 167 }, { 1024 }, 70000.0 },
        { "latency rising on every wrap block", latencyRise, 48000.0, { 167 }, { 256, 1024 } },
        { "latency dropping on every wrap block", latencyRise, 48000.0, { 167 }, { 1, 64, 256, 1024 }, 1.0 },
        { "a start on a sub-step's point", startOnPoint, 48000.0, { 0, 8, 167 }, { 64 }, 0.0 },
        { "a start a quarter of a sample past a sub-step's point", startOnPoint, 44100.0, { 0, 8, 167 }, { 64 }, 0.25 },
        { "a start 0.999 of a sample past a sub-step's point", startOnPoint, 44100.0, { 8 }, { 1 }, 0.999 },
        { "landing half a sample past the point, no loop points", landing, 44100.0, { 8, 167 }, { 1, 16, 64 }, 0.5, 0.0, 0.0, false },
        { "a loop of 0.2 step whose landings alternate by half a sample", shortLoop, 44100.0, { 8, 167 }, { 4096 }, 0.2 },
        { "whole-sample wobble of 20 samples", wobble, 48000.0, { 8, 167 }, { 1, 7, 16 }, 20.0, 4.0, 0.0, true, true },
        { "a loop of a step, one block long", oneBlockLoop, 48000.0, { 0, 8, 167 }, { 6000 }, 1.0 },
        { "a loop of half a step, one block long", oneBlockLoop, 48000.0, { 0, 8, 167 }, { 4096 }, 0.5 },
        { "a loop of a fifth of a step, one block long", oneBlockLoop, 48000.0, { 0, 8, 167 }, { 4096 }, 0.2 },
        { "a loop of 0.6 step, one block long", oneBlockLoop, 44100.0, { 0, 8, 167 }, { 4096 }, 0.6 },
        { "landing a quarter of a sample past the point, no loop points", landing, 44100.0, { 0 }, { 1, 64, 0 }, 0.25, 0.0, 0.0, false },
        { "landing 0.999 of a sample past the point, no loop points", landing, 44100.0, { 0, 8, 167 }, { 7, 0 }, 0.999, 0.0, 0.0, false },
    };

    const auto setUp = [] (Rig& r)
    {
        auto& p = r.seq.getBank().pattern (0);
        p.setLength (32);
        setRow (p, 0, "oooooooooooooooooooooooooooooooo");
        setRow (p, 1, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.");
        setRow (p, 2, "4...4...4...4...4...4...4...4...");
        setRow (p, 3, ".3..3..3..3..3..3..3..3..3..3..3");
        setRow (p, 4, "..2...2...2...2...2...2...2...2.");
        r.seq.setHostLink (true);
    };

    for (const auto& c : cases)
        for (const int latency : c.latencies)
            for (const int block : c.blocks)
            {
                SCOPED_TRACE (testing::Message() << c.name << ", latency " << latency << ", blocks of " << (block > 0 ? std::to_string (block) : std::string ("1 to 1024")));
                const double rate = c.rate, bps = 120.0 / (60.0 * rate);
                const juce::int64 slack = (juce::int64) std::ceil (rate * 0.5 / 1920.0) + 1;
                ScriptedHost host;
                host.rate = rate;
                host.block = block;
                host.latencyAt = [latency] (juce::int64) { return latency; };
                std::vector<std::pair<juce::int64, double>> stretches;
                std::vector<std::pair<juce::int64, juce::int64>> windows = { { 0, 2 * latency + slack } };
                juce::int64 total = 0;
                juce::int64 within = c.kind == wobble ? (juce::int64) std::ceil (2.0 * c.amount) + 1 : 1;
                std::function<void (Rig&)> rows = setUp;
                double lastReport = 0.0;
                juce::Random random (block * 31 + latency);

                switch (c.kind)
                {
                    case held:
                    case wobble:
                        // Half a step past the last full step: no hit within a wobble's reach of
                        // the end.
                        total = (juce::int64) (c.seconds * rate) + (juce::int64) (rate / 16.0);
                        windows.push_back ({ total - within - 1, total });
                        host.outputAt = [bps] (juce::int64 t) { return 1.0 + (double) t * bps; };
                        if (c.kind == held)
                            host.report = [&lastReport] (int number, double truth)
                            {
                                if (number % 37 != 1 && number % 37 != 2)
                                    lastReport = truth;
                                return lastReport;
                            };
                        else
                            host.report = [&random, &c, bps] (int, double truth)
                            {
                                if (c.wholeSamples)
                                    return truth + (double) (random.nextInt ((int) (2.0 * c.amount) + 1) - (int) c.amount) * bps;
                                return truth + (random.nextDouble() * 2.0 - 1.0) * c.amount * bps;
                            };
                        stretches = { { 0, 1.0 } };
                        windows[0].second += (juce::int64) std::ceil (c.amount);
                        if (c.kind == wobble)
                            rows = [] (Rig& r)
                            {
                                auto& p = r.seq.getBank().pattern (0);
                                setRow (p, 0, "o.o.o.o.o.o.o.o.");
                                setRow (p, 1, ".x.x.x.x.x.x.x.x");
                                r.seq.setHostLink (true);
                            };
                        break;

                    case latencyDrop:
                    {
                        const juce::int64 wrapAt = (juce::int64) (0.5 * rate), dropAt = wrapAt - (juce::int64) c.amount;
                        total = wrapAt + (juce::int64) rate;
                        host.loopStart = 0.0;
                        host.loopEnd = 4.0;
                        host.outputAt = [bps, wrapAt] (juce::int64 t) { return t < wrapAt ? 3.0 + (double) t * bps : (double) (t - wrapAt) * bps; };
                        host.latencyAt = [latency, dropAt] (juce::int64 t) { return t < dropAt ? latency : 8; };
                        stretches = { { 0, 3.0 }, { wrapAt, 0.0 } };
                        within = latency - 8 + 1;
                        break;
                    }

                    case forward:
                    {
                        const juce::int64 moveAt = (juce::int64) (0.25 * rate);
                        const double to = 5.3 + c.amount * bps;
                        const auto wrapAt = moveAt + (juce::int64) std::ceil ((8.0 - to) / bps - 1.0e-9);
                        total = wrapAt + (juce::int64) rate;
                        host.loopStart = 4.0;
                        host.loopEnd = 8.0;
                        host.outputAt = [bps, moveAt, to] (juce::int64 t)
                        {
                            if (t < moveAt)
                                return 0.8 + (double) t * bps;
                            const double x = to + (double) (t - moveAt) * bps;
                            return x >= 8.0 ? x - 4.0 : x;
                        };
                        stretches = { { 0, 0.8 }, { moveAt, to }, { wrapAt, host.outputAt (wrapAt) } };
                        windows.push_back ({ moveAt, moveAt + latency + slack });
                        break;
                    }

                    case landing:
                    {
                        // The second of two sub-steps of step 4 (its point half a step in), a
                        // flam's main note on step 6; the loop starts past the first of them and
                        // is 3.2 steps long.
                        rows = [] (Rig& r)
                        {
                            auto& p = r.seq.getBank().pattern (0);
                            setRow (p, 2, "....2.x.........");
                            setRow (p, 0, "oooo.o.ooooooooo");
                            r.seq.setHostLink (true);
                        };
                        const double start = endPoint (4, 0.5) + c.amount * bps;
                        const double length = 3.2 * rate / 8.0 + 0.3;
                        const int passes = 11;
                        std::vector<juce::int64> passStarts;
                        for (int k = 0; k <= passes; ++k)
                            passStarts.push_back ((juce::int64) std::ceil ((double) k * length - 1.0e-9));
                        total = passStarts.back();
                        if (c.loopPoints)
                        {
                            host.loopStart = start;
                            host.loopEnd = start + length * bps;
                        }
                        else
                        {
                            // Known from its first wrap: what was sent ahead across it differs,
                            // and its start is found within a sample by the wrap after.
                            windows[0].second = passStarts[3] + latency + slack;
                        }
                        host.outputAt = [passStarts, start, length, bps] (juce::int64 t)
                        {
                            const auto k = (size_t) (std::upper_bound (passStarts.begin(), passStarts.end(), t) - passStarts.begin() - 1);
                            return start + ((double) t - (double) k * length) * bps;
                        };
                        // Each pass as a start at the loop's start (the first from where the
                        // sequencer starts: it runs the latency ahead).
                        for (int k = 0; k < passes; ++k)
                            stretches.push_back ({ passStarts[(size_t) k], start });
                        break;
                    }

                    case shortLoop:
                    {
                        // Loops in step 1 over a step with a plain note, a flam and two, three and
                        // four sub-steps, no loop points. The sequencer knows such a loop from its
                        // second wrap, a wrap: the step it lands in plays at once, the latency
                        // late, and from the latency (and a tick) after it on every point.
                        rows = [] (Rig& r)
                        {
                            auto& p = r.seq.getBank().pattern (0);
                            setRow (p, 0, ".o..............");
                            setRow (p, 1, ".x..............");
                            setRow (p, 2, ".4..............");
                            setRow (p, 3, ".3..............");
                            setRow (p, 4, ".2..............");
                            r.seq.setHostLink (true);
                        };
                        // A loop not a whole number of samples long lands on a sample and up to a
                        // sample past its start by turns, as a host that loops on whole samples.
                        const double length = c.amount * rate / 8.0;
                        const int passes = 8 + (int) (latency / length);
                        std::vector<juce::int64> passStarts;
                        for (int k = 0; k <= passes; ++k)
                            passStarts.push_back ((juce::int64) std::ceil ((double) k * length - 1.0e-9));
                        total = passStarts.back();
                        const double start = 0.25 + c.into * 0.25;
                        host.outputAt = [passStarts, length, bps, start] (juce::int64 t)
                        {
                            const auto k = (size_t) (std::upper_bound (passStarts.begin(), passStarts.end(), t) - passStarts.begin() - 1);
                            return start + ((double) t - (double) k * length) * bps;
                        };
                        for (int k = 0; k < passes; ++k)
                            stretches.push_back ({ passStarts[(size_t) k], start });
                        windows[0].second = passStarts[2] + latency + slack;
                        break;
                    }

                    case oneBlockLoop:
                    {
                        // The host plays into a loop of the given steps from step 4 on and loops
                        // it in blocks that end at its end, one pass a block (no loop points): its
                        // wraps repeat the position it landed on, after running exactly as far as
                        // each moves back. Every pass sounds as a start at the loop's start; the
                        // first wrap (the first two for a short loop) as those of any loop without
                        // loop points.
                        const double start = 1.0;
                        const auto length = (juce::int64) std::llround (c.amount * rate / 8.0);
                        const auto into = (juce::int64) (rate / 4.0) + length / 3; // the loop entered inside a block
                        const int passes = 10;
                        total = into + length * passes;
                        host.outputAt = [into, length, bps, start] (juce::int64 t)
                        {
                            return t < into ? start - (double) (into - t) * bps : start + (double) ((t - into) % length) * bps;
                        };
                        stretches.push_back ({ 0, start - (double) into * bps });
                        for (int k = 0; k < passes; ++k)
                            stretches.push_back ({ into + k * length, start });
                        // A loop of a quarter step or less is known from its second wrap.
                        windows.push_back ({ into, into + (c.amount <= 0.25 ? 2 : 1) * length + latency + slack });
                        break;
                    }

                    case latencyRise:
                    {
                        // A loop of a bar without loop points; the latency drops from 167 to 8
                        // samples half way through each pass (on the half bar's hit) and rises
                        // again on the host's wrap block (or the other way round: it rises half way
                        // and drops on the wrap block): every pass from the third sounds as a
                        // start at the loop's start, each hit on its sample (the loop is taken from
                        // where the host's running went, not from where the clocks ran ahead).
                        const juce::int64 length = (juce::int64) (2.0 * rate);
                        const int passes = 8;
                        total = length * passes;
                        host.outputAt = [length, bps] (juce::int64 t) { return (double) (t % length) * bps; };
                        const bool dropsOnWrap = c.amount > 0.0;
                        host.latencyAt = [length, latency, dropsOnWrap] (juce::int64 t) { return (t % length < length / 2) != dropsOnWrap ? latency : 8; };
                        for (int k = 0; k < passes; ++k)
                            stretches.push_back ({ k * length, 0.0 });
                        // A drop on the wrap block: what was sent ahead with the higher latency
                        // stands for the loop start's hit from the first wrap on (what else was
                        // sent ahead across the first is the pattern's, as at any first wrap).
                        if (dropsOnWrap)
                            windows.push_back ({ length, length + latency + slack });
                        else
                            windows[0].second = 2 * length + latency + slack;
                        within = 1;
                        break;
                    }

                    case startOnPoint:
                    {
                        // The host starts its output on the second of two sub-steps of step 4 (or
                        // the given fraction of a sample past it): the point sounds at once, as a
                        // start on it does, under Ardour's rule the latency late (the sequencer
                        // starts the latency on), as the first hit of any start does.
                        rows = [] (Rig& r)
                        {
                            setRow (r.seq.getBank().pattern (0), 2, "....2.x.........");
                            r.seq.setHostLink (true);
                        };
                        const double from = endPoint (4, 0.5) + c.amount * bps;
                        total = (juce::int64) rate;
                        host.outputAt = [from, bps] (juce::int64 t) { return from + (double) t * bps; };
                        stretches = { { 0, from } };
                        windows = {};
                        within = latency + 1;
                        break;
                    }

                    case wrapsInBlocks:
                    {
                        // A bass drum every half bar, a loop of a little over half a bar (or more)
                        // that the host wraps inside its blocks and does not tell: it is known
                        // (again) by the third wrap; from then on each pass has both hits, the
                        // loop start's no later than where the host's first wrap landed (the
                        // block's end).
                        rows = [] (Rig& r)
                        {
                            setRow (r.seq.getBank().pattern (0), 0, "o.......o.......");
                            r.seq.setHostLink (true);
                        };
                        const juce::int64 length = c.amount > 0.0 ? (juce::int64) c.amount : 49000;
                        const int passes = 12;
                        total = length * passes;
                        host.blockEndsAtJumps = false;
                        host.outputAt = [length, bps] (juce::int64 t) { return (double) (t % length) * bps; };
                        for (int k = 0; k < passes; ++k)
                            stretches.push_back ({ k * length, 0.0 });
                        windows[0].second = 3 * length - 1;
                        within = (block - length % block) % block + 1; // where the first wrap landed

                        break;
                    }
                }

                Rig r (rate);
                rows (r);
                const auto heard = before (playHeard (r, host, total), total);
                const auto want = freshStretches (rows, rate, stretches, total);
                EXPECT_EQ (firstDifference (heardOutside (heard, 0, windows), heardOutside (want, 0, windows), within), "");
            }
}
} // namespace
