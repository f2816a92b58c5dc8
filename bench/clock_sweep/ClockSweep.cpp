// The clock sweep's driver: plays the step sequencer of one build under scripted hosts (every kind
// of host motion, at several sample rates, block lengths and leads) and compares each pass with a
// sequencer started afresh where that pass began. Built against a source tree by sweep.sh, which
// runs two builds over the same scripts and compares their results (--compare).
//
//   clock_sweep [-j N] [--quick] [--family NAME[,NAME...]] [--list] > results.tsv
//   clock_sweep --only ID [--detail | --every-pass]
//   clock_sweep --compare first.tsv second.tsv [--names A B]
//
// The model (as the sequencer's host-edge tests have it): each note-on belongs to a grid point of
// the host's time line and sounds once per pass; a start, a jump and a loop's wrap begin a pass.
// A pass is compared, note by note, with a sequencer started at its first position (where the host
// means to land: a wrap's is the loop's start) and fed the host's true positions, no lead, at the
// same sample; hits are compared at the sample they are heard (sent plus the lead of their block).
// Hits within the tolerance of each other match; what is left is extra (played, not wanted) or
// missing, and a pass with both for one note has that many hits off. Not compared: what the lead
// sent ahead before the sequencer could know of a jump or of a wrap the host did not announce (the
// lead and a tick after it: such a hit stands for a wanted one of its note there), and after a
// start the lead's first samples (nothing can sound there in time: a hit played there, late,
// stands for a wanted one of its note, a further one is extra).

#include "sequencer/StepSequencer.h"
#include "sequencer/StepFlags.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using int64 = long long;

struct Hit
{
    int64 t;
    int note, velocity;
    int64 sent = 0; // a played hit: the first sample of the block that sent it
};

//==============================================================================
// Patterns

enum class Rows { moves, shortLoop, landing };

void setRow (Pattern& p, int row, const char* text)
{
    for (int i = 0; text[i] != 0; ++i)
        p.track (row).setStep (i, StepFlags::fromChar ((juce::juce_wchar) text[i]));
}

void setUpRows (StepSequencer& seq, Rows rows)
{
    auto& p = seq.getBank().pattern (0);
    switch (rows)
    {
        case Rows::moves:
            // A bass drum on every step, flams on every other, four, three and two sub-steps.
            p.setLength (32);
            setRow (p, 0, "oooooooooooooooooooooooooooooooo");
            setRow (p, 1, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.");
            setRow (p, 2, "4...4...4...4...4...4...4...4...");
            setRow (p, 3, ".3..3..3..3..3..3..3..3..3..3..3");
            setRow (p, 4, "..2...2...2...2...2...2...2...2.");
            break;
        case Rows::shortLoop:
            // Everything in step 1: a plain note, a flam, four, three and two sub-steps.
            setRow (p, 0, ".o..............");
            setRow (p, 1, ".x..............");
            setRow (p, 2, ".4..............");
            setRow (p, 3, ".3..............");
            setRow (p, 4, ".2..............");
            break;
        case Rows::landing:
            // The second of two sub-steps of step 4 and a flam's main note on step 6.
            setRow (p, 2, "....2.x.........");
            setRow (p, 0, "oooo.o.ooooooooo");
            break;
    }
    seq.setHostLink (true);
}

// The bass drum's note and the rows' notes, as the plain note map gives them.
int rowOfNote (int note)
{
    static const SimpleStepNoteMap map;
    const int row = map.getInstrumentForNote (note);
    return row >= 0 && row < 7 ? row : 7;
}

//==============================================================================
// Scripts: the host's transport as pieces of steady running on its output time line.

enum class Begin { start, resume, wrap, jump, change, pause };

struct Piece
{
    int64 start = 0, end = 0;
    double pos = 0.0;  // the host's output position at start
    double land = 0.0; // where the host means to land (a new pass's reference starts there)
    double bpm = 120.0, rate = 48000.0;
    bool playing = true;
    int lead = 0;
    double loopStart = 0.0, loopEnd = 0.0; // loop points the host tells (end > start)
    Begin begin = Begin::start;
    bool cut = true; // the host ends a block where this piece begins
    enum Window { none, sentAhead, restOfBlock } window = none;

    double bps() const { return bpm / (60.0 * rate); }
    double at (int64 t) const { return playing ? pos + (double) (t - start) * bps() : pos; }
    bool newPass() const { return begin != Begin::change; }
};

// How a host reports a block's position: none, the truth, or something else.
struct Report
{
    enum Kind { truth, held, wholeWobble, realWobble, missing } kind = truth;
    int every = 0, count = 0; // held / missing: `count` blocks of every `every`
    double amount = 0.0;      // wobble: samples either way
};

struct Script
{
    std::string family, text;
    Rows rows = Rows::moves;
    int block = 64; // > 0 fixed; 0 random 1..1024; -1 varying
    int lead = 0;
    double rate = 48000.0;
    double tolerance = 0.0; // samples beyond the base sample
    Report report;
    std::vector<Piece> pieces;
    int64 total = 0;
    int64 slack = 0; // a tick of the host's rounding and a sample
};

// Plays a host's transport forward, cutting a piece at each wrap, change, jump or pause.
class HostSim
{
public:
    HostSim (Script& s, double position, double bpm, int lead) : script (s)
    {
        Piece p;
        p.pos = p.land = position;
        p.bpm = bpm;
        p.rate = s.rate;
        p.lead = lead;
        p.begin = Begin::start;
        s.pieces.push_back (p);
    }

    Piece& cur() { return script.pieces.back(); }
    int64 now() const { return t; }

    void setLoop (double a, double b, bool told, bool cutAtWrap = true)
    {
        loopA = a;
        loopB = b;
        loopTold = told;
        wrapCut = cutAtWrap;
        if (told)
        {
            cur().loopStart = a;
            cur().loopEnd = b;
        }
    }

    // The sample of the next wrap (or -1).
    int64 nextWrap() const
    {
        if (loopB <= loopA)
            return -1;
        const auto& p = script.pieces.back();
        if (! p.playing)
            return -1;
        return (int64) std::ceil (wrapTime() - 1.0e-9);
    }

    // A host whose loop is a stretch of samples (its length in beats follows the tempo): the loop
    // is that many samples long, counted from `sinceSample` (where the loop's start would have been).
    void setLoopInSamples (double samples, double sinceSample)
    {
        loopSamples = samples;
        lastWrap = sinceSample;
    }

    // Runs to sample `until`, wrapping where the loop ends.
    void runTo (int64 until)
    {
        for (;;)
        {
            const auto w = nextWrap();
            if (w < 0 || w > until || w <= script.pieces.back().start)
                break;
            const auto& p = script.pieces.back();
            const double te = wrapTime();
            lastWrap = te;
            Piece n = p;
            n.start = w;
            n.pos = loopA + ((double) w - te) * p.bps();
            n.land = loopA;
            n.begin = Begin::wrap;
            n.cut = wrapCut;
            n.window = loopTold ? Piece::none : (wrapCut ? Piece::sentAhead : Piece::restOfBlock);
            ++wraps;
            if (! loopTold && windowWraps >= 0 && wraps > windowWraps && (wrapCut || n.lead > 0))
                n.window = Piece::none;
            script.pieces.push_back (n);
            t = w;
        }
        t = until;
    }

    void change (std::function<void (Piece&)> edit, Piece::Window window = Piece::none)
    {
        Piece n = script.pieces.back();
        n.pos = n.at (t);
        n.land = n.pos;
        n.start = t;
        n.begin = Begin::change;
        n.cut = true;
        n.window = window;
        edit (n);
        if (t == script.pieces.back().start)
        {
            // Changes on a piece's first sample belong to that piece.
            auto& p = script.pieces.back();
            const auto keepBegin = p.begin;
            const auto keepWindow = p.window;
            const double keepPos = p.pos, keepLand = p.land;
            p = n;
            p.begin = keepBegin;
            p.window = std::max (keepWindow, window);
            p.pos = keepPos;
            p.land = keepLand;
            return;
        }
        script.pieces.push_back (n);
    }

    void jump (double to)
    {
        Piece n = script.pieces.back();
        n.start = t;
        n.pos = n.land = to;
        n.begin = Begin::jump;
        n.cut = true;
        n.window = Piece::sentAhead;
        script.pieces.push_back (n);
    }

    void pause()
    {
        Piece n = script.pieces.back();
        n.pos = n.land = n.at (t);
        n.start = t;
        n.playing = false;
        n.begin = Begin::pause;
        n.cut = true;
        n.window = Piece::sentAhead;
        script.pieces.push_back (n);
    }

    void resume (double at)
    {
        Piece n = script.pieces.back();
        n.start = t;
        n.pos = n.land = at;
        n.playing = true;
        n.begin = Begin::resume;
        n.cut = true;
        n.window = Piece::none;
        script.pieces.push_back (n);
    }

    void finish()
    {
        script.total = t;
        auto& v = script.pieces;
        // A wrap or change on the last sample begins nothing.
        while (v.size() > 1 && v.back().start >= t)
            v.pop_back();
        for (size_t i = 0; i < v.size(); ++i)
            v[i].end = i + 1 < v.size() ? v[i + 1].start : t;
    }

    int windowWraps = 1; // wraps the host does not announce get a window up to this many (-1: all)

private:
    // The exact time of the next wrap.
    double wrapTime() const
    {
        const auto& p = script.pieces.back();
        return loopSamples > 0.0 ? lastWrap + loopSamples : (double) p.start + (loopB - p.pos) / p.bps();
    }

    Script& script;
    int64 t = 0;
    double loopA = 0.0, loopB = 0.0;
    double loopSamples = 0.0, lastWrap = 0.0;
    bool loopTold = false, wrapCut = true;
    int wraps = 0;
};

//==============================================================================
// The families of host motion and the script list.

struct Combo
{
    double rate;
    int block; // > 0 fixed, 0 random, -1 varying
    int lead;
};

const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
const int blocks[] = { 1, 7, 16, 32, 64, 256, 1024, 4096, -1, 0 };
const int leads[] = { 0, 8, 167 };

std::string blockText (int block)
{
    return block > 0 ? std::to_string (block) : block == 0 ? std::string ("random") : std::string ("varying");
}

std::string ruleText (int lead)
{
    return lead > 0 ? "Ardour's rule, lead " + std::to_string (lead) : std::string ("input rule");
}

struct Family
{
    const char* name;
    std::vector<std::string> params;                  // one script per parameter set and combination
    bool ownLeads = false;                            // the parameters choose the leads
    std::function<void (Script&, int param, const Combo&)> make;
};

// A loop from `a` of `length` beats, played from `from` for `passes` wraps.
void loopScript (Script& s, const Combo& c, double from, double a, double b, int passes, bool told, bool cut = true, int windowWraps = 1)
{
    HostSim h (s, from, 120.0, c.lead);
    h.windowWraps = windowWraps;
    h.setLoop (a, b, told, cut);
    int64 end = h.nextWrap();
    for (int k = 0; k < passes; ++k)
    {
        h.runTo (end);
        end = h.nextWrap();
    }
    h.runTo (end);
    h.finish();
}

std::vector<Family> families()
{
    std::vector<Family> f;

    f.push_back ({ "steady", { "from beat 0, 4 s", "from beat 1.37, 4 s" }, false, [] (Script& s, int p, const Combo& c)
    {
        HostSim h (s, p == 0 ? 0.0 : 1.37, 120.0, c.lead);
        h.runTo ((int64) (4.0 * s.rate));
        h.finish();
    } });

    static const double loops[][3] = { { 3.0, 0.0, 4.0 }, { 1.0, 1.0, 1.75 }, { 1.0, 1.0, 1.55 }, { 2.0, 2.0, 2.0 + 3.2 / 4.0 } };
    static const char* loopNames[] = { "a bar from beat 3, 5 wraps", "3 steps, 12 wraps", "2.2 steps, 12 wraps",
                                       "3.2 steps and 0.3 samples, 12 wraps" };
    for (const bool told : { true, false })
        f.push_back ({ told ? "loop-points" : "loop-no-points", { loopNames[0], loopNames[1], loopNames[2], loopNames[3] }, false,
                       [told] (Script& s, int p, const Combo& c)
        {
            double b = loops[p][2];
            if (p == 3)
                b += 0.3 * 120.0 / (60.0 * s.rate);
            loopScript (s, c, loops[p][0], loops[p][1], b, p == 0 ? 5 : 12, told);
        } });

    f.push_back ({ "jump", { "back from 6.3 to 2, on to 7", "forward from 1.3 to 5.3", "random jumps every 0.4-0.9 s for 5 s",
                             "forward by the loop's length into loop points 4-8", "forward by the loop's length and a tick",
                             "forward by the loop's length less a sample" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        const double bps = 120.0 / (60.0 * s.rate);
        if (p == 0 || p == 1)
        {
            const double start = p == 0 ? 5.0 : 0.8, from = p == 0 ? 6.3 : 1.3, to = p == 0 ? 2.0 : 5.3;
            HostSim h (s, start, 120.0, c.lead);
            h.runTo ((int64) std::llround ((from - start) / bps));
            h.jump (to);
            h.runTo (h.now() + (int64) std::llround ((p == 0 ? 7.0 - to : 1.5) / bps));
            h.finish();
            return;
        }
        if (p == 2)
        {
            juce::Random r (77);
            HostSim h (s, 0.5, 120.0, c.lead);
            while (h.now() < (int64) (5.0 * s.rate))
            {
                h.runTo (h.now() + (int64) ((0.4 + 0.5 * r.nextDouble()) * s.rate));
                h.jump (std::floor (r.nextDouble() * 64.0) / 8.0 + (r.nextBool() ? 0.0 : r.nextDouble() * 0.125));
            }
            h.runTo (h.now() + (int64) (0.5 * s.rate));
            h.finish();
            return;
        }
        // Loop points 4 to 8 told throughout; from beat 0.8 the host moves forward by the loop's
        // length (off by the amount) at beat 1.3 and plays on into the loop.
        const double off = p == 3 ? 0.0 : p == 4 ? 1.0 / 1920.0 : -bps;
        HostSim h (s, 0.8, 120.0, c.lead);
        h.setLoop (4.0, 8.0, true);
        h.runTo ((int64) (0.25 * s.rate));
        h.jump (5.3 + off);
        h.runTo (h.now() + (int64) (2.5 * s.rate));
        h.finish();
    } });

    f.push_back ({ "held", { "2 of every 37 blocks repeat the last position", "1 of every 5 blocks repeats the last position" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        s.report.kind = Report::held;
        s.report.every = p == 0 ? 37 : 5;
        s.report.count = p == 0 ? 2 : 1;
        HostSim h (s, 1.0, 120.0, c.lead);
        h.runTo ((int64) (4.0 * s.rate) + (int64) (s.rate / 16.0));
        h.finish();
    } });

    f.push_back ({ "wobble-whole", { "whole samples, 2 either way", "whole samples, 20 either way" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        s.report.kind = Report::wholeWobble;
        s.report.amount = p == 0 ? 2.0 : 20.0;
        s.tolerance = 2.0 * s.report.amount;
        s.rows = Rows::moves;
        HostSim h (s, 1.0, 120.0, c.lead);
        h.runTo ((int64) (4.0 * s.rate) + (int64) (s.rate / 16.0));
        h.finish();
    } });

    f.push_back ({ "wobble-real", { "real, 8 samples either way", "real, 20 samples either way", "real, a sixteenth of a step either way" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        s.report.kind = Report::realWobble;
        s.report.amount = p == 0 ? 8.0 : p == 1 ? 20.0 : s.rate * 60.0 / (120.0 * 4.0) / 16.0;
        s.tolerance = std::ceil (2.0 * s.report.amount);
        HostSim h (s, 1.0, 120.0, c.lead);
        h.runTo ((int64) (4.0 * s.rate) + (int64) (s.rate / 16.0));
        h.finish();
    } });

    // Latency changes near the wraps of a one-beat loop from beat 0 (played from 0.5): a drop
    // 167 -> 8 at wrap 1 and a rise back at wrap 4, the other way round, or drops and rises by
    // turns at every other wrap (the rises on the wrap's block), the given samples before the wrap
    // (0: on the wrap's block).
    {
        std::vector<std::string> params;
        for (const bool told : { false, true })
            for (const char* mode : { "drop 167 to 8 at wrap 1, a rise back at wrap 4,", "rise 8 to 167 at wrap 1, a drop back at wrap 4,",
                                      "drops and rises by turns from wrap 1 (the rises on the wrap's block), the drops" })
                for (const int d : { 0, 60, 150 })
                    params.push_back (std::string (mode) + (d == 0 ? " on the wrap's block" : " " + std::to_string (d) + " samples before the wrap")
                                      + (told ? ", loop points" : ", no loop points"));
        f.push_back ({ "latency-change", params, true, [] (Script& s, int p, const Combo&)
        {
            const bool told = p >= 9;
            const int mode = (p % 9) / 3, d = std::array<int, 3> { 0, 60, 150 } [(size_t) (p % 3)];
            int lead = mode == 1 ? 8 : 167;
            s.lead = lead;
            s.tolerance = 0.0;
            HostSim h (s, 0.5, 120.0, lead);
            h.setLoop (0.0, 1.0, told);
            for (int k = 0; k < 9; ++k)
            {
                const auto w = h.nextWrap();
                const bool changeHere = mode == 2 ? k % 2 == 0 : k == 0 || k == 3;
                if (changeHere)
                {
                    h.runTo (w - (mode == 2 && lead == 8 ? 0 : d));
                    const int to = lead == 167 ? 8 : 167;
                    h.change ([to] (Piece& n) { n.lead = to; });
                    lead = to;
                }
                h.runTo (w);
            }
            h.runTo (h.nextWrap());
            h.finish();
        } });
    }

    // Tempo changes near the wraps of a one-beat loop from beat 0 (played from 0.5): 120 <-> 126
    // (or 90) BPM by turns at every wrap, or once (at the first wrap, where the loop is not known
    // yet), the given samples before the wrap (0: on the wrap's block).
    {
        std::vector<std::string> params;
        for (const double other : { 126.0, 90.0 })
            for (const bool told : { false, true })
                for (const int d : { 0, 180, 400 })
                    for (const bool every : { true, false })
                        params.push_back ("120 <-> " + std::to_string ((int) other) + " BPM " + (d == 0 ? std::string ("on the wrap's block") : std::to_string (d) + " samples before the wrap")
                                          + (every ? ", every wrap" : ", once") + (told ? ", loop points" : ", no loop points"));
        f.push_back ({ "tempo-change", params, false, [] (Script& s, int p, const Combo& c)
        {
            const double other = p >= 12 ? 90.0 : 126.0;
            const bool told = p % 12 >= 6;
            const int d = std::array<int, 3> { 0, 180, 400 } [(size_t) ((p % 6) / 2)];
            const bool every = p % 2 == 0;
            HostSim h (s, 0.5, 120.0, c.lead);
            h.setLoop (0.0, 1.0, told);
            double bpm = 120.0;
            for (int k = 0; k < 10; ++k)
            {
                const auto w = h.nextWrap();
                if (every ? k >= 0 : k == 0)
                {
                    h.runTo (w - d);
                    bpm = bpm == 120.0 ? other : 120.0;
                    const double newBpm = bpm;
                    h.change ([newBpm] (Piece& n) { n.bpm = newBpm; });
                }
                h.runTo (h.nextWrap());
            }
            h.finish();
        } });
    }

    // Loops in step 1 of a step or less, from a quarter beat (0.1 step into the step for the
    // tenth), with and without loop points; a loop exactly one block long (the block's length,
    // 1024 for varying and random blocks) from beat 2.
    {
        std::vector<std::string> params;
        static const double steps[] = { 0.1, 0.2, 0.25, 0.5, 1.0 };
        for (const bool told : { false, true })
        {
            for (const double st : steps)
                params.push_back ("a loop of " + juce::String (st).toStdString() + " step" + (told ? ", loop points" : ", no loop points"));
            params.push_back (std::string ("a loop exactly one block long from beat 2") + (told ? ", loop points" : ", no loop points"));
        }
        f.push_back ({ "short-loop", params, false, [] (Script& s, int p, const Combo& c)
        {
            const bool told = p >= 6;
            const int i = p % 6;
            const double bps = 120.0 / (60.0 * s.rate);
            s.rows = Rows::shortLoop;
            if (i == 5)
            {
                s.rows = Rows::moves;
                const int len = c.block > 1 ? c.block : 1024;
                loopScript (s, c, 2.0, 2.0, 2.0 + (double) len * bps, 16, told, true, 2);
                return;
            }
            const double stepsLong = std::array<double, 5> { 0.1, 0.2, 0.25, 0.5, 1.0 } [(size_t) i];
            const double length = stepsLong * s.rate * 60.0 / (120.0 * 4.0);
            const double start = i == 0 ? 0.25 + 0.1 * 0.25 : 0.25;
            const int passes = 12 + (int) ((double) c.lead / length);
            loopScript (s, c, start, start, start + length * bps, passes, told, true, stepsLong <= 0.25 ? 2 : 1);
        } });
    }

    // Hosts wrapping inside their blocks (they do not end a block at the loop's end).
    f.push_back ({ "mid-block-wrap", { "49000 samples at 48 kHz (2.04 beats) from 0, 6 wraps, no loop points",
                                       "3 steps from beat 1, 12 wraps, no loop points", "49000 samples at 48 kHz, loop points",
                                       "3 steps from beat 1, loop points" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        const bool told = p >= 2;
        if (p % 2 == 0)
        {
            s.rows = Rows::moves;
            const double len = 49000.0 / 48000.0 * 2.0;
            loopScript (s, c, 0.0, 0.0, len, 6, told, false, 2);
        }
        else
            loopScript (s, c, 1.0, 1.0, 1.75, 12, told, false, 2);
    } });

    // Landings a fraction of a sample past a point: loops (3.2 steps and 0.3 samples) starting
    // past the second sub-step of step 4; starts whose first position (the lead included) is on or
    // past such a point; a jump back onto one.
    {
        std::vector<std::string> params;
        for (const bool told : { true, false })
            for (const double frac : { 0.25, 0.5, 0.999 })
                params.push_back ("a loop starting " + juce::String (frac).toStdString() + " of a sample past a sub-step point"
                                  + (told ? ", loop points" : ", no loop points"));
        params.push_back ("a start on a sub-step point");
        params.push_back ("a start half a sample past a sub-step point");
        params.push_back ("a start on a flam's main note");
        params.push_back ("a jump back to half a sample past a sub-step point");
        f.push_back ({ "landing", params, false, [] (Script& s, int p, const Combo& c)
        {
            s.rows = Rows::landing;
            const double bps = 120.0 / (60.0 * s.rate);
            const double point = 1.0 + 0.125; // step 4's second sub-step (half a step in)
            if (p < 6)
            {
                const bool told = p < 3;
                const double frac = std::array<double, 3> { 0.25, 0.5, 0.999 } [(size_t) (p % 3)];
                const double start = point + frac * bps;
                const double length = 3.2 * s.rate / 8.0 + 0.3;
                loopScript (s, c, start, start, start + length * bps, 11, told);
                return;
            }
            if (p < 9)
            {
                // The sequencer starts at the host's position plus the lead.
                const double target = p == 8 ? 1.5 + (double) (0.05f + 0.0045f * 25.0f) * 0.25 : point + (p == 7 ? 0.5 * bps : 0.0);
                HostSim h (s, target - (double) c.lead * bps, 120.0, c.lead);
                h.runTo ((int64) (0.5 * s.rate));
                h.finish();
                return;
            }
            HostSim h (s, 2.6, 120.0, c.lead);
            h.runTo ((int64) (0.5 * s.rate));
            h.jump (point + 0.5 * bps);
            h.runTo (h.now() + (int64) (0.5 * s.rate));
            h.finish();
        } });
    }

    f.push_back ({ "pause", { "0.3 s pause, resumed where it stopped", "0.3 s pause, resumed at beat 4.3" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        HostSim h (s, 0.5, 120.0, c.lead);
        h.runTo ((int64) (1.0 * s.rate));
        const double at = h.cur().at (h.now());
        h.pause();
        h.runTo (h.now() + (int64) (0.3 * s.rate));
        h.resume (p == 0 ? at : 4.3);
        h.runTo (h.now() + (int64) (1.5 * s.rate));
        h.finish();
    } });

    f.push_back ({ "rate-change", { "stopped, then resumed at the next rate", "while playing, on at the next rate" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        const double next = s.rate == 48000.0 ? 44100.0 : s.rate == 44100.0 ? 96000.0 : 48000.0;
        HostSim h (s, 0.5, 120.0, c.lead);
        h.runTo ((int64) (1.0 * s.rate));
        const double at = h.cur().at (h.now());
        if (p == 0)
        {
            h.pause();
            h.runTo (h.now() + 4096);
            h.change ([next] (Piece& n) { n.rate = next; });
            h.runTo (h.now() + 4096);
            h.resume (at);
        }
        else
            h.change ([next] (Piece& n) { n.rate = next; }, Piece::sentAhead);
        h.runTo (h.now() + (int64) (1.5 * next));
        h.finish();
    } });

    f.push_back ({ "no-position", { "steady, 2 of every 30 blocks without a position", "steady, every other block without a position",
                                    "one-beat loop, no loop points, 2 of every 30 blocks without a position",
                                    "one-beat loop, loop points, 2 of every 30 blocks without a position" }, false,
                  [] (Script& s, int p, const Combo& c)
    {
        s.report.kind = Report::missing;
        s.report.every = p == 1 ? 2 : 30;
        s.report.count = p == 1 ? 1 : 2;
        if (p < 2)
        {
            HostSim h (s, 1.0, 120.0, c.lead);
            h.runTo ((int64) (4.0 * s.rate));
            h.finish();
        }
        else
            loopScript (s, c, 0.5, 0.0, 1.0, 8, p == 3);
    } });

    // A host whose loop is a stretch of samples (one beat at 120 BPM) changes its tempo 120 <-> 126
    // BPM at every wrap, the given samples before it: the loop's length in beats changes with it.
    {
        std::vector<std::string> params;
        for (const bool told : { false, true })
            for (const int d : { 150, 180, 210 })
                params.push_back ("a loop of 0.5 s, 120 <-> 126 BPM " + std::to_string (d) + " samples before every wrap" + (told ? ", loop points" : ", no loop points"));
        f.push_back ({ "tempo-sample-loop", params, false, [] (Script& s, int p, const Combo& c)
        {
            const bool told = p >= 3;
            const int d = std::array<int, 3> { 150, 180, 210 } [(size_t) (p % 3)];
            HostSim h (s, 0.5, 120.0, c.lead);
            h.setLoop (0.0, 1.0, told);
            h.setLoopInSamples (0.5 * s.rate, -0.25 * s.rate);
            double bpm = 120.0;
            for (int k = 0; k < 10; ++k)
            {
                const auto w = h.nextWrap();
                h.runTo (w - d);
                bpm = bpm == 120.0 ? 126.0 : 120.0;
                const double newBpm = bpm;
                // The loop points told are where the host wraps, in beats at the new tempo.
                h.change ([newBpm, told] (Piece& n)
                {
                    n.bpm = newBpm;
                    if (told)
                        n.loopEnd = n.loopStart + 0.5 * newBpm / 60.0;
                });
                h.runTo (h.nextWrap());
            }
            h.finish();
        } });
    }

    return f;
}

struct ScriptId
{
    int family, param;
    Combo combo;
    bool chosen = true;
};

// Every script; quick: only those at 44.1 and 48 kHz (the script numbers stay those of the whole list).
std::vector<ScriptId> scriptList (const std::vector<Family>& fams, bool quick = false)
{
    std::vector<ScriptId> ids;
    for (size_t f = 0; f < fams.size(); ++f)
        for (int p = 0; p < (int) fams[f].params.size(); ++p)
            for (const double rate : rates)
                for (const int lead : fams[f].ownLeads ? std::vector<int> { -1 } : std::vector<int> (std::begin (leads), std::end (leads)))
                    for (const int block : blocks)
                        ids.push_back ({ (int) f, p, { rate, block, lead }, ! quick || rate <= 48000.0 });
    return ids;
}

Script makeScript (const std::vector<Family>& fams, const ScriptId& id)
{
    Script s;
    const auto& fam = fams[(size_t) id.family];
    s.family = fam.name;
    s.rate = id.combo.rate;
    s.block = id.combo.block;
    s.lead = std::max (0, id.combo.lead);
    s.slack = (int64) std::ceil (s.rate * 0.5 / 1920.0) + 1;
    fam.make (s, id.param, id.combo);
    std::ostringstream t;
    t << fam.name << ": " << fam.params[(size_t) id.param] << "; " << s.rate / 1000.0 << " kHz, blocks " << blockText (s.block);
    if (! fam.ownLeads)
        t << ", " << ruleText (s.lead);
    s.text = t.str();
    return s;
}

//==============================================================================
// Comparison of the hits heard with the fresh starts' hits.

struct PassTally
{
    std::array<int, 8> got {}, want {};
    int velocity = 0;
};

struct Result
{
    int64 passes = 0, wrongPasses = 0, extra = 0, missing = 0, off = 0;
    std::vector<int64> wrong; // the wrong passes' numbers
};

class Matcher
{
public:
    Matcher (const Script& s, const std::vector<int64>& passStarts) : script (s), starts (passStarts)
    {
        tally.resize (starts.size());
        base = 1 + (int64) std::ceil (s.tolerance);
        maxTolerance = base;
        // Around a change of the lead or the tempo, what the lead sent before the change is off by
        // what the change moved: a rise leaves a gap the clocks catch up on (late), a drop an
        // overlap they may run ahead through (early); a tempo change either way.
        for (size_t i = 1; i < s.pieces.size(); ++i)
        {
            const auto& a = s.pieces[i - 1];
            const auto& b = s.pieces[i];
            if (! a.playing || ! b.playing)
                continue;
            const int64 t = b.start;
            if (a.lead < b.lead)
                zones.push_back ({ t + a.lead - s.slack, t + b.lead + s.slack, 0, b.lead - a.lead });
            else if (a.lead > b.lead)
                zones.push_back ({ t + b.lead - s.slack, t + 2 * a.lead + s.slack, a.lead - b.lead, 0 });
            if (a.bpm != b.bpm)
            {
                const auto tol = (int64) std::ceil ((double) std::max (a.lead, b.lead) * std::abs (b.bpm - a.bpm) / std::min (a.bpm, b.bpm)) + 1;
                zones.push_back ({ t - s.slack, t + std::max (a.lead, b.lead) + s.slack, tol, tol });
            }
        }
        for (const auto& z : zones)
            maxTolerance = std::max (maxTolerance, base + std::max (z.early, z.late));
    }

    // What a lead sent before the sequencer could know of a jump or a wrap at `from` (the host
    // told it with the block from `informed`, whose hits are heard `lead` later): the sent hits
    // heard from `from` on stand for the new pass's hits of their notes there, not compared beyond
    // that; a hit sent after it up to the landing plays there only where no such hit stands for it.
    void addWindow (int64 from, int64 informed, int64 oldLead, int64 newLead)
    {
        Window w;
        w.from = from;
        w.informed = informed;
        w.newTo = informed + newLead + script.slack;
        w.oldTo = informed + oldLead + script.slack;
        windows.push_back (w);
    }

    // Hits at or past `from` are not compared (the end of a script).
    void setEnd (int64 from) { endFrom = from; }

    // Events in time order (got and want merged).
    void add (bool isGot, const Hit& h)
    {
        if (h.t >= endFrom)
            return;
        const int row = rowOfNote (h.note);
        for (auto& w : windows)
            if (h.t >= w.from)
            {
                if (! isGot && h.t <= w.newTo)
                {
                    ++w.want[(size_t) row];
                    return;
                }
                if (isGot && h.sent < w.informed && h.t <= w.oldTo)
                {
                    ++w.old[(size_t) row];
                    return;
                }
                if (isGot && h.sent >= w.informed && h.t <= w.newTo)
                {
                    w.fresh[(size_t) row].push_back (h.t);
                    return;
                }
            }

        expire (h.t);
        auto& other = isGot ? pendingWant[(size_t) row] : pendingGot[(size_t) row];
        const auto tol = isGot ? Tolerance {} : toleranceAt (h.t);
        for (auto it = other.begin(); it != other.end(); ++it)
        {
            const int64 gotT = isGot ? h.t : it->t, wantT = isGot ? it->t : h.t;
            const auto& t = isGot ? it->tolerance : tol;
            if (gotT >= wantT - t.early && gotT <= wantT + t.late)
            {
                const int gotVelocity = isGot ? h.velocity : it->velocity;
                const int wantVelocity = isGot ? it->velocity : h.velocity;
                if (gotVelocity != wantVelocity)
                    ++tally[passOf (wantT)].velocity;
                other.erase (it);
                return;
            }
        }
        (isGot ? pendingGot : pendingWant)[(size_t) row].push_back ({ h.t, h.velocity, tol });
    }

    void expire (int64 now)
    {
        for (size_t row = 0; row < 8; ++row)
        {
            auto& g = pendingGot[row];
            while (! g.empty() && g.front().t + maxTolerance < now)
            {
                ++tally[passOf (g.front().t)].got[row];
                g.pop_front();
            }
            auto& w = pendingWant[row];
            while (! w.empty() && w.front().t + w.front().tolerance.late < now)
            {
                ++tally[passOf (w.front().t)].want[row];
                w.pop_front();
            }
        }
        for (auto it = windows.begin(); it != windows.end();)
            if (std::max (it->newTo, it->oldTo) < now)
            {
                // Hits sent before stand for the wanted ones first; a later one beyond them is extra.
                for (size_t row = 0; row < 8; ++row)
                {
                    int available = std::max (0, it->want[row] - it->old[row]);
                    for (const auto t : it->fresh[row])
                        if (available > 0)
                            --available;
                        else
                            ++tally[passOf (t)].got[row];
                }
                it = windows.erase (it);
            }
            else
                ++it;
    }

    Result finish()
    {
        expire (std::numeric_limits<int64>::max() / 2);
        Result r;
        r.passes = (int64) tally.size();
        for (size_t k = 0; k < tally.size(); ++k)
        {
            const auto& p = tally[k];
            int64 extra = 0, missing = 0, off = p.velocity;
            for (size_t row = 0; row < 8; ++row)
            {
                const int both = std::min (p.got[row], p.want[row]);
                off += both;
                extra += p.got[row] - both;
                missing += p.want[row] - both;
            }
            r.extra += extra;
            r.missing += missing;
            r.off += off;
            if (extra + missing + off > 0)
            {
                ++r.wrongPasses;
                r.wrong.push_back ((int64) k);
            }
        }
        return r;
    }

    struct Tolerance
    {
        int64 early = 0, late = 0;
    };

    Tolerance toleranceAt (int64 t) const
    {
        Tolerance tol { base, base };
        for (const auto& z : zones)
            if (t >= z.from && t <= z.to)
            {
                tol.early = std::max (tol.early, base + z.early);
                tol.late = std::max (tol.late, base + z.late);
            }
        return tol;
    }

    int64 getMaxTolerance() const { return maxTolerance; }

private:
    struct Pending
    {
        int64 t;
        int velocity;
        Tolerance tolerance;
    };
    struct Zone
    {
        int64 from, to, early, late;
    };
    struct Window
    {
        int64 from = 0, informed = 0, newTo = 0, oldTo = 0;
        std::array<int, 8> want {}, old {};
        std::array<std::vector<int64>, 8> fresh;
    };

    size_t passOf (int64 t) const
    {
        const auto it = std::upper_bound (starts.begin(), starts.end(), t);
        return it == starts.begin() ? 0 : (size_t) (it - starts.begin() - 1);
    }

    const Script& script;
    const std::vector<int64>& starts;
    std::vector<PassTally> tally;
    std::array<std::deque<Pending>, 8> pendingGot, pendingWant;
    std::vector<Window> windows;
    std::vector<Zone> zones;
    int64 base = 1, maxTolerance = 1;
    int64 endFrom = std::numeric_limits<int64>::max();
};

//==============================================================================
// Fresh starts.

class References
{
public:
    // The hits (heard samples) of a sequencer started at the pass's first position and fed the
    // host's true positions from there to `end` (the next pass), no lead, blocks of 512.
    std::vector<Hit> pass (const Script& s, size_t first, int64 end)
    {
        const auto& p = s.pieces[first];
        if (! p.playing)
            return {};
        const double offset = p.land - p.pos;
        const int64 from = p.start;
        if (from >= end)
            return {};

        size_t j = first;
        while (j + 1 < s.pieces.size() && s.pieces[j + 1].start <= from)
            ++j;
        const double startPos = s.pieces[j].at (from) + offset;

        // What the fresh start hears depends only on the pieces from `from` to `end`, relative to it.
        Key key { (int) s.rows, startPos, end - from, {} };
        for (size_t q = j; q < s.pieces.size() && s.pieces[q].start < end; ++q)
        {
            const auto& x = s.pieces[q];
            const int64 at = std::max (x.start, from);
            key.pieces.insert (key.pieces.end(), { (double) (at - from), x.bpm, x.rate, x.at (at) + offset - startPos });
        }
        if (const auto it = cache.find (key); it != cache.end())
            {
                std::vector<Hit> r = it->second;
                for (auto& h : r)
                    h.t += from;
                return r;
            }

        auto seq = std::make_unique<StepSequencer> (map);
        setUpRows (*seq, s.rows);
        double preparedRate = s.pieces[j].rate;
        seq->prepare (preparedRate);
        seq->setTempo (s.pieces[j].bpm);

        std::vector<Hit> hits;
        juce::MidiBuffer in, out;
        StepSequencer::TransportInfo info;
        info.isPlaying = true;
        for (int64 t = from; t < end;)
        {
            while (j + 1 < s.pieces.size() && s.pieces[j + 1].start <= t)
                ++j;
            const auto& q = s.pieces[j];
            const int n = (int) std::min<int64> ({ 512, end - t, q.end - t });
            if (q.rate != preparedRate)
            {
                preparedRate = q.rate;
                seq->prepare (preparedRate);
            }
            info.bpm = q.bpm;
            info.ppqPosition = q.at (t) + offset;
            out.clear();
            seq->processBlock (n, info, in, out);
            for (const auto meta : out)
                if (meta.getMessage().isNoteOn())
                    hits.push_back ({ t + meta.samplePosition, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity() });
            t += n;
        }

        {
            if (cache.size() > 512)
                cache.clear();
            auto copy = hits;
            for (auto& h : copy)
                h.t -= from;
            cache.emplace (key, std::move (copy));
        }
        return hits;
    }

private:
    struct Key
    {
        int rows;
        double position;
        int64 length;
        std::vector<double> pieces; // each piece's first sample, tempo, rate and position (relative)
        bool operator< (const Key& o) const
        {
            return std::tie (rows, position, length, pieces) < std::tie (o.rows, o.position, o.length, o.pieces);
        }
    };
    SimpleStepNoteMap map;
    std::map<Key, std::vector<Hit>> cache;
};

//==============================================================================
// One script through the build.

// The hits compared, for --detail.
struct Detail
{
    std::vector<Hit> got, want;
};

Result run (const Script& s, References& refs, Detail* detail = nullptr)
{
    std::vector<int64> passStarts;
    std::vector<size_t> passFirst;
    for (size_t i = 0; i < s.pieces.size(); ++i)
        if (s.pieces[i].newPass())
        {
            passStarts.push_back (s.pieces[i].start);
            passFirst.push_back (i);
        }

    Matcher matcher (s, passStarts);
    // The last hits may fall either side of the end: not compared.
    matcher.setEnd (s.total - matcher.getMaxTolerance() - 1);
    for (size_t i = 0; i < s.pieces.size(); ++i)
    {
        const auto& p = s.pieces[i];
        const int oldLead = i > 0 && s.pieces[i - 1].playing ? s.pieces[i - 1].lead : 0;
        if (p.window == Piece::sentAhead && (p.lead > 0 || oldLead > 0))
            matcher.addWindow (p.start, p.start, oldLead, p.lead);
        // A start with a lead: nothing can sound in the lead's first samples; a hit the
        // sequencer plays there, late, stands for a wanted one of its note.
        if ((p.begin == Begin::start || p.begin == Begin::resume) && p.playing && p.lead > 0)
            matcher.addWindow (p.start, p.start, 0, p.lead);
    }

    SimpleStepNoteMap map;
    StepSequencer seq (map);
    setUpRows (seq, s.rows);
    double preparedRate = s.pieces.front().rate;
    seq.prepare (preparedRate);
    seq.setTempo (s.pieces.front().bpm);

    juce::Random random (s.block == 0 ? 1234 : 99);
    juce::Random wobble (4321);
    static const int varying[] = { 64, 128, 37, 512, 1, 300, 1024, 7, 256, 100 };

    std::vector<Hit> gotPending, wantPending, batch;
    size_t pass = 0;
    std::vector<Hit> want;
    size_t wantNext = 0;
    auto loadPass = [&] (size_t k)
    {
        const int64 end = k + 1 < passStarts.size() ? passStarts[k + 1] : s.total;
        want = refs.pass (s, passFirst[k], end);
        wantNext = 0;
    };
    loadPass (0);

    juce::MidiBuffer in, out;
    StepSequencer::TransportInfo info;
    double lastReport = 0.0;
    size_t pi = 0;

    // Feeds both streams up to (not including) `until` to the matcher, in time order.
    auto release = [&] (int64 until)
    {
        batch.clear();
        for (;;)
        {
            while (wantNext < want.size() && want[wantNext].t < until)
                wantPending.push_back (want[wantNext++]);
            if (wantNext < want.size() || pass + 1 >= passStarts.size() || passStarts[pass + 1] >= until)
                break;
            loadPass (++pass);
        }
        std::vector<std::pair<Hit, bool>> events;
        auto keep = std::partition (gotPending.begin(), gotPending.end(), [until] (const Hit& h) { return h.t >= until; });
        for (auto it = keep; it != gotPending.end(); ++it)
            events.push_back ({ *it, true });
        gotPending.erase (keep, gotPending.end());
        for (const auto& h : wantPending)
            events.push_back ({ h, false });
        wantPending.clear();
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first.t < b.first.t || (a.first.t == b.first.t && a.second && ! b.second); });
        for (const auto& [h, isGot] : events)
        {
            if (detail != nullptr)
                (isGot ? detail->got : detail->want).push_back (h);
            matcher.add (isGot, h);
        }
        matcher.expire (until - matcher.getMaxTolerance() - 1);
    };

    for (int64 now = 0, number = 0; now < s.total; ++number)
    {
        while (s.pieces[pi].end <= now)
            ++pi;
        const auto& p = s.pieces[pi];
        const int wanted = s.block > 0 ? s.block : s.block == 0 ? 1 + random.nextInt (1024) : varying[(size_t) number % std::size (varying)];
        int64 length = std::min<int64> (wanted, s.total - now);
        for (size_t j = pi + 1; j < s.pieces.size() && s.pieces[j].start < now + length; ++j)
            if (s.pieces[j].cut)
            {
                length = s.pieces[j].start - now;
                break;
            }

        if (p.rate != preparedRate)
        {
            preparedRate = p.rate;
            seq.prepare (preparedRate);
        }

        info.bpm = p.bpm;
        info.isPlaying = p.playing;
        info.leadSamples = p.lead;
        info.loopStart = p.loopStart;
        info.loopEnd = p.loopEnd;
        const double bps = p.bps();
        const double truth = p.at (now) + (double) p.lead * bps;
        double reported = truth;
        bool known = true;
        switch (s.report.kind)
        {
            case Report::truth: break;
            case Report::held:
                if (number % s.report.every >= 1 && number % s.report.every <= s.report.count && number > s.report.every)
                    reported = lastReport;
                break;
            case Report::wholeWobble:
                reported = truth + (double) (wobble.nextInt ((int) (2.0 * s.report.amount) + 1) - (int) s.report.amount) * bps;
                break;
            case Report::realWobble:
                reported = truth + (wobble.nextDouble() * 2.0 - 1.0) * s.report.amount * bps;
                break;
            case Report::missing:
                known = number % s.report.every >= s.report.count || number < s.report.every;
                break;
        }
        lastReport = reported;
        if (known)
            info.ppqPosition = reported;
        else
            info.ppqPosition.reset();

        out.clear();
        seq.processBlock ((int) length, info, in, out);
        for (const auto meta : out)
            if (meta.getMessage().isNoteOn())
                gotPending.push_back ({ now + meta.samplePosition + p.lead, meta.getMessage().getNoteNumber(), meta.getMessage().getVelocity(), now });

        // A wrap inside the block: what the block ran past it is not the host's.
        for (size_t j = pi + 1; j < s.pieces.size() && s.pieces[j].start < now + length; ++j)
            if (s.pieces[j].window == Piece::restOfBlock)
            {
                matcher.addWindow (s.pieces[j].start, now + length, p.lead, s.pieces[j].lead);
            }

        now += length;
        release (now);
    }

    // Heard after the end: sent ahead, not compared.
    gotPending.clear();
    release (s.total);
    return matcher.finish();
}

//==============================================================================
// Output and comparison.

std::string ranges (const std::vector<int64>& v)
{
    if (v.empty())
        return "-";
    std::string r;
    for (size_t i = 0; i < v.size();)
    {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1)
            ++j;
        if (! r.empty())
            r += ",";
        r += std::to_string (v[i]);
        if (j > i)
            r += "-" + std::to_string (v[j]);
        i = j + 1;
    }
    return r;
}

struct Line
{
    std::string family, text, wrong;
    int64 passes = 0, wrongPasses = 0, extra = 0, missing = 0, off = 0;
};

bool parseLine (const std::string& s, int& id, Line& l)
{
    std::vector<std::string> f;
    std::stringstream ss (s);
    std::string x;
    while (std::getline (ss, x, '\t'))
        f.push_back (x);
    if (f.size() < 9 || f[0].empty() || f[0][0] == '#')
        return false;
    id = std::atoi (f[0].c_str());
    l.family = f[1];
    l.passes = std::atoll (f[2].c_str());
    l.wrongPasses = std::atoll (f[3].c_str());
    l.extra = std::atoll (f[4].c_str());
    l.missing = std::atoll (f[5].c_str());
    l.off = std::atoll (f[6].c_str());
    l.wrong = f[7];
    l.text = f[8];
    return true;
}

std::vector<int64> expand (const std::string& r)
{
    std::vector<int64> v;
    if (r == "-")
        return v;
    std::stringstream ss (r);
    std::string part;
    while (std::getline (ss, part, ','))
    {
        const auto dash = part.find ('-');
        const int64 a = std::atoll (part.c_str());
        const int64 b = dash == std::string::npos ? a : std::atoll (part.c_str() + dash + 1);
        for (int64 k = a; k <= b; ++k)
            v.push_back (k);
    }
    return v;
}

int compare (const char* firstFile, const char* secondFile, const std::string& nameA, const std::string& nameB)
{
    std::map<int, Line> a, b;
    for (auto [file, into] : { std::pair { firstFile, &a }, std::pair { secondFile, &b } })
    {
        std::ifstream in (file);
        if (! in)
        {
            std::fprintf (stderr, "cannot read %s\n", file);
            return 2;
        }
        std::string s;
        int id = 0;
        Line l;
        while (std::getline (in, s))
            if (parseLine (s, id, l))
                (*into)[id] = l;
    }

    struct Sum
    {
        int64 scripts = 0, passes = 0, wrongScripts[2] {}, wrong[2] {}, extra[2] {}, missing[2] {}, off[2] {}, worse = 0, better = 0;
    };
    std::map<std::string, Sum> sums;
    std::vector<std::string> order;
    std::vector<std::string> worse;

    for (const auto& [id, x] : a)
    {
        const auto it = b.find (id);
        if (it == b.end())
            continue;
        const auto& y = it->second;
        if (sums.find (x.family) == sums.end())
            order.push_back (x.family);
        auto& s = sums[x.family];
        ++s.scripts;
        s.passes += x.passes;
        const Line* both[] = { &x, &y };
        for (int k = 0; k < 2; ++k)
        {
            s.wrongScripts[k] += both[k]->wrongPasses > 0;
            s.wrong[k] += both[k]->wrongPasses;
            s.extra[k] += both[k]->extra;
            s.missing[k] += both[k]->missing;
            s.off[k] += both[k]->off;
        }
        const auto hitsA = x.extra + x.missing + x.off, hitsB = y.extra + y.missing + y.off;
        const bool isWorse = y.wrongPasses > x.wrongPasses || (y.wrongPasses == x.wrongPasses && hitsB > hitsA)
                             || (y.wrongPasses < x.wrongPasses && y.extra + y.missing > x.extra + x.missing);
        const bool isBetter = ! isWorse && (y.wrongPasses < x.wrongPasses || hitsB < hitsA);
        s.worse += isWorse;
        s.better += isBetter;
        if (isWorse)
        {
            const auto wa = expand (x.wrong), wb = expand (y.wrong);
            int64 first = -1;
            for (const auto k : wb)
                if (! std::binary_search (wa.begin(), wa.end(), k))
                {
                    first = k;
                    break;
                }
            std::ostringstream o;
            o << "#" << id << " " << x.text << " | passes " << x.passes << "; " << nameA << ": " << x.wrongPasses << " wrong, +" << x.extra << " -"
              << x.missing << " ~" << x.off << "; " << nameB << ": " << y.wrongPasses << " wrong, +" << y.extra << " -" << y.missing << " ~" << y.off;
            if (first >= 0)
                o << "; first pass wrong only in " << nameB << ": " << first;
            worse.push_back (o.str());
        }
    }

    std::printf ("Per family: scripts, passes; for each build the scripts with a wrong pass, wrong passes, extra (+), missing (-) and off (~) hits;\n"
                 "the scripts where %s is worse / better than %s.\n\n", nameB.c_str(), nameA.c_str());
    std::printf ("%-16s %7s %9s | %-34s | %-34s | %6s %6s\n", "family", "scripts", "passes", (nameA + ": scripts, passes, +, -, ~").c_str(),
                 (nameB + ": scripts, passes, +, -, ~").c_str(), "worse", "better");
    Sum total;
    for (const auto& fam : order)
    {
        const auto& s = sums[fam];
        char cell[2][64];
        for (int k = 0; k < 2; ++k)
            std::snprintf (cell[k], sizeof (cell[k]), "%lld, %lld, +%lld, -%lld, ~%lld", s.wrongScripts[k], s.wrong[k], s.extra[k], s.missing[k], s.off[k]);
        std::printf ("%-16s %7lld %9lld | %-34s | %-34s | %6lld %6lld\n", fam.c_str(), s.scripts, s.passes, cell[0], cell[1], s.worse, s.better);
        total.scripts += s.scripts;
        total.passes += s.passes;
        for (int k = 0; k < 2; ++k)
        {
            total.wrongScripts[k] += s.wrongScripts[k];
            total.wrong[k] += s.wrong[k];
            total.extra[k] += s.extra[k];
            total.missing[k] += s.missing[k];
            total.off[k] += s.off[k];
        }
        total.worse += s.worse;
        total.better += s.better;
    }
    char cell[2][64];
    for (int k = 0; k < 2; ++k)
        std::snprintf (cell[k], sizeof (cell[k]), "%lld, %lld, +%lld, -%lld, ~%lld", total.wrongScripts[k], total.wrong[k], total.extra[k], total.missing[k], total.off[k]);
    std::printf ("%-16s %7lld %9lld | %-34s | %-34s | %6lld %6lld\n", "all", total.scripts, total.passes, cell[0], cell[1], total.worse, total.better);

    std::printf ("\nScripts where %s is worse than %s (%zu):\n", nameB.c_str(), nameA.c_str(), worse.size());
    for (const auto& w : worse)
        std::printf ("%s\n", w.c_str());
    if (a.size() != b.size())
        std::printf ("\n(%zu and %zu scripts in the two results: only the common ones compared)\n", a.size(), b.size());
    return 0;
}

void printDetail (const Script& s, const Result& r, const Detail& d, const std::vector<int64>& passStarts, bool everyPass, bool hits)
{
    std::printf ("%s\n%lld passes, %lld wrong (%s): +%lld -%lld ~%lld\n", s.text.c_str(), r.passes, r.wrongPasses, ranges (r.wrong).c_str(), r.extra, r.missing, r.off);
    std::printf ("pieces:\n");
    for (const auto& p : s.pieces)
        std::printf ("  %lld-%lld %s pos %.9f land %.9f bpm %g rate %g lead %d loop %g-%g%s%s\n", p.start, p.end,
                     p.begin == Begin::start ? "start" : p.begin == Begin::resume ? "resume" : p.begin == Begin::wrap ? "wrap"
                     : p.begin == Begin::jump ? "jump" : p.begin == Begin::change ? "change" : "pause",
                     p.pos, p.land, p.bpm, p.rate, p.lead, p.loopStart, p.loopEnd, p.cut ? "" : " (inside a block)",
                     p.window == Piece::none ? "" : " (window)");
    if (! hits)
        return;
    std::vector<int64> shown = r.wrong;
    if (everyPass)
    {
        shown.clear();
        for (size_t k = 0; k < passStarts.size(); ++k)
            shown.push_back ((int64) k);
    }
    for (const auto k : shown)
    {
        const int64 from = passStarts[(size_t) k], to = (size_t) k + 1 < passStarts.size() ? passStarts[(size_t) k + 1] : s.total;
        std::printf ("pass %lld [%lld, %lld)%s:\n  got ", k, from, to, std::binary_search (r.wrong.begin(), r.wrong.end(), k) ? " wrong" : "");
        for (const auto& h : d.got)
            if (h.t >= from - 200 && h.t < to + 200)
                std::printf ("%lld:%d/%d ", h.t - from, h.note, h.velocity);
        std::printf ("\n  want ");
        for (const auto& h : d.want)
            if (h.t >= from - 200 && h.t < to + 200)
                std::printf ("%lld:%d/%d ", h.t - from, h.note, h.velocity);
        std::printf ("\n");
    }
}

bool inFamilies (const std::string& name, const std::string& list)
{
    if (list.empty())
        return true;
    std::stringstream ss (list);
    std::string x;
    while (std::getline (ss, x, ','))
        if (x == name)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    int threads = 2;
    std::string familyList, nameA = "first", nameB = "second";
    int only = -1;
    bool detail = false, list = false, everyPass = false, quick = false;
    const char* compareFiles[2] = { nullptr, nullptr };

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "-j" && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else if (a.rfind ("-j", 0) == 0 && a.size() > 2)
            threads = std::max (1, std::atoi (a.c_str() + 2));
        else if (a == "--family" && i + 1 < argc)
            familyList = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            only = std::atoi (argv[++i]);
        else if (a == "--detail")
            detail = true;
        else if (a == "--quick")
            quick = true;
        else if (a == "--every-pass")
            detail = everyPass = true;
        else if (a == "--list")
            list = true;
        else if (a == "--compare" && i + 2 < argc)
        {
            compareFiles[0] = argv[++i];
            compareFiles[1] = argv[++i];
        }
        else if (a == "--names" && i + 2 < argc)
        {
            nameA = argv[++i];
            nameB = argv[++i];
        }
        else
        {
            std::fprintf (stderr, "usage: %s [-j N] [--quick] [--family A,B] [--only ID [--detail|--every-pass]] [--list]\n"
                                  "       %s --compare first.tsv second.tsv [--names A B]\n", argv[0], argv[0]);
            return 2;
        }
    }

    if (compareFiles[0] != nullptr)
        return compare (compareFiles[0], compareFiles[1], nameA, nameB);

    const auto fams = families();
    const auto ids = scriptList (fams, quick);

    if (list)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i].chosen && inFamilies (fams[(size_t) ids[i].family].name, familyList))
                std::printf ("%zu\t%s\n", i, makeScript (fams, ids[i]).text.c_str());
        return 0;
    }

    if (only >= 0)
    {
        if (only >= (int) ids.size())
            return 2;
        const auto s = makeScript (fams, ids[(size_t) only]);
        References refs;
        Detail d;
        const auto r = run (s, refs, &d);
        std::vector<int64> starts;
        for (const auto& p : s.pieces)
            if (p.newPass())
                starts.push_back (p.start);
        printDetail (s, r, d, starts, everyPass, detail);
        return 0;
    }

    // Work in runs of scripts that differ only in their blocks (they share fresh starts).
    std::vector<size_t> work;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i].chosen && inFamilies (fams[(size_t) ids[i].family].name, familyList))
            work.push_back (i);

    std::atomic<size_t> next { 0 };
    std::mutex outputLock;
    std::printf ("# id\tfamily\tpasses\twrong passes\textra\tmissing\toff\twrong pass numbers\tscript\n");
    const size_t chunk = std::size (blocks);
    auto worker = [&]
    {
        References refs;
        for (;;)
        {
            const size_t from = next.fetch_add (chunk);
            if (from >= work.size())
                break;
            for (size_t w = from; w < std::min (work.size(), from + chunk); ++w)
            {
                const auto id = work[w];
                const auto s = makeScript (fams, ids[id]);
                const auto r = run (s, refs);
                char head[160];
                std::snprintf (head, sizeof (head), "%zu\t%s\t%lld\t%lld\t%lld\t%lld\t%lld\t", id, s.family.c_str(), r.passes, r.wrongPasses, r.extra, r.missing, r.off);
                const std::lock_guard<std::mutex> lock (outputLock);
                std::printf ("%s%s\t%s\n", head, ranges (r.wrong).c_str(), s.text.c_str());
                std::fflush (stdout);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (worker);
    for (auto& t : pool)
        t.join();
    return 0;
}
