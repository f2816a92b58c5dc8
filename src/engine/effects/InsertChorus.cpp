/*
 * Mixes a stereo input with two modulated delay voices per channel, read from one delay line per
 * channel; the first voice feeds back into its line. process splits the buffer by a gate: quiet
 * stretches go to idle, the rest to processActive, which works in chunks. A chunk runs through
 * runSteady when its rates rest and the gate cannot close inside it, otherwise sample by sample
 * through runGliding. Both routes apply the same arithmetic and leave y, the filter states, the
 * followers and writesSinceLoud ready for the other, so a change to one must be mirrored in the
 * other.
 */
#include "engine/effects/InsertChorus.h"

#include "engine/PiConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace effects
{
namespace
{
// Compared strictly, so a sample of exactly this size still counts as quiet; it lies about 96.3 dB
// below 1.
constexpr double activityThreshold = 1.5258699932019226e-05;
// Longer than the deepest read at every rate: 30 ms and the kernel offset's 0.36 ms.
constexpr float lineSeconds = 0.032f;
} // namespace

// Builds the interpolation table, sets the smoother's targets and ends with prepare, which snaps
// the smoother to them.
InsertChorus::InsertChorus (const SampleRateConstants& constants)
    : InsertEffect (constants),
      smoother (constants, 13),
      modulators { TempoModulator (constants), TempoModulator (constants), TempoModulator (constants), TempoModulator (constants) },
      lines { { constants, lineSeconds, false }, { constants, lineSeconds, false } },
      lowCut (constants),
      highCut (constants)
{
    prototype.resize (tableSize);
    for (int i = 0; i < tableSize; ++i)
    {
        // The half keeps x off zero, so the division below is defined for every i; the two middle
        // entries have x = -0.5 and 0.5.
        const double x = i - 8191.5;
        // A sinc with its peak near 1 and zeros 512 entries apart, which is one input sample at
        // 512 phases per sample.
        double q = std::sin (x * (pi / 512.0)) * (512.0 / pi) / x;
        // A Blackman window: 0 at both ends (0.42 - 0.5 + 0.08) and close to 1 in the middle, so
        // the cut-off sinc fades out smoothly.
        q *= 0.42 - 0.5 * std::cos (i * 2.0 * pi / 16383.0) + 0.08 * std::cos (i * 4.0 * pi / 16383.0);
        prototype[(size_t) i] = q;
    }
    polyphase.resize (tableSize);
    // Regroups the prototype so that the 32 taps of one phase lie side by side, in reversed order.
    // For phase 0, entry 0 goes to index 31 and entry 15872 (512 * 31) to index 0.
    for (int p = 0; p < 512; ++p)
        for (int t = 0; t < 32; ++t)
            polyphase[(size_t) (32 * p + 31 - t)] = prototype[(size_t) (p + 512 * t)];
    for (auto& line : lines)
        line.setTable (polyphase.data(), 32, 512);

    for (auto& m : modulators)
        m.setWaveform (TempoModulator::Waveform::Sine);

    const double initial[13] { 0.0736007418919118, 0.15662697393288086, 1.0, 0.0, (double) 0.316f, (double) 0.964f,
                               (double) 0.278f, (double) 0.19f, 1.0, 0.0, 0.0, 0.0, 0.0 };
    // The index is the value's number throughout: 0 and 1 rates, 2 and 3 phase offsets, 4 and 5
    // depths, 6 and 7 delay offsets, 8 to 12 the levels. The bit masks of takeSettings and
    // prepareChunk rely on this order.
    for (int i = 0; i < 13; ++i)
        smoother.setTarget (i, initial[i]);
    // A negative frequency marks a cut without a design; prepare replaces it with the widest
    // setting.
    lowCut.setNominalFrequency (-1.0);
    highCut.setNominalFrequency (-1.0);
    prepare (constants, 0);
}

void InsertChorus::prepare (const SampleRateConstants&, int)
{
    // safeLevel is the follower height from which a whole chunk of decays still ends at or above
    // the threshold. With a decay of 0.999 and, say, 64 samples it is about 1.066 times the
    // threshold. Without decay the threshold itself will do; with a decay of 0 or less no height
    // suffices, and infinity sends every chunk to runGliding.
    followerDecay = 1.0 - rateConstants.slowCoefficientScale * followerDecayTime;
    // chunkSize decays, each rounded, stay well within the margin of 1e-9.
    safeLevel = followerDecay >= 1.0 ? activityThreshold
              : followerDecay > 0.0 ? activityThreshold * std::pow (followerDecay, -(double) chunkSize) * (1.0 + 1e-9)
                                    : std::numeric_limits<double>::infinity();
    const double fs = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;
    maxDelay = (int) (fs * 0.03 - rateConstants.rateRatio * 32.0);
    // Zero at 44100 Hz, 16 samples at 88200 Hz and -8 at 22050 Hz. Together with 16 samples, half
    // the 32-tap window, it makes a constant 16 / 44100 seconds at every rate.
    kernelOffset = fs * (16.0 / 44100.0) - 16.0;
    for (auto& line : lines)
        line.prepare();

    // The coefficient depends on the rate; the snap then puts all values on their targets, so no
    // glide is left over from before.
    smoother.updateCoefficient();
    smoother.snap();
    for (auto& m : modulators)
    {
        m.prepare();
        m.randomStep();
    }
    y[0] = y[1] = y[2] = y[3] = 0.0;
    // The requested cuts are read before -1 overwrites them. The -1 gets setCut past its early
    // return, so the coefficients are computed anew for the current rate even when the frequency
    // has not changed.
    const double lowHz = lowCut.getFrequency(), highHz = highCut.getFrequency();
    lowCut.setNominalFrequency (-1.0);
    highCut.setNominalFrequency (-1.0);
    setCut (lowCut, lowState, lowHz < 0.0 ? 0.001 : lowHz);
    setCut (highCut, highState, highHz < 0.0 ? rateConstants.nyquistFrequency : highHz);
    // A count equal to the line length says that nothing above the threshold is left in the lines.
    writesSinceLoud = lines[0].getLength();
}

// Clears the audio history and ends all glides, but keeps the parameter targets and the cut
// designs.
void InsertChorus::reset()
{
    for (auto& line : lines)
        line.clear();
    y[0] = y[1] = y[2] = y[3] = 0.0;
    lowState = highState = StereoPair::zero();
    writesSinceLoud = lines[0].getLength();
    smoother.snap();
}

// A new design starts from cleared states, as OnePoleFilter::setFrequency does.
void InsertChorus::setCut (OnePoleFilter& f, StereoPair& state, double hz)
{
    // Without this test, repeating the same frequency would clear the filter state in the middle
    // of the audio.
    if (hz == f.getFrequency())
        return;
    const double limited = hz < 0.001 ? 0.001 : std::min (hz, rateConstants.nyquistFrequency);
    f.setFrequency (limited);
    // Stores the requested frequency rather than the limited one, so the test above recognises the
    // same request again and prepare can apply it afresh at another rate.
    f.setNominalFrequency (hz);
    state = StereoPair::zero();
}

// Both curves start at 0.01 for n = 0. At n = 1 the second reaches about 20, while the first, with
// 0.9 in its exponent, stops near 9.57, so the two voices drift against each other.
void InsertChorus::setRate (double n)
{
    smoother.setTarget (0, std::exp ((double) 0.9f * n * 7.367528706904771) * 0.01263019463426548 - 0.00263019462995602);
    smoother.setTarget (1, std::exp (n * 7.367528706904771) * 0.01263019463426548 - 0.00263019462995602);
}

void InsertChorus::setDepth (double n)
{
    // The first voice gets about two thirds of the second one's depth; setOffset splits its value
    // the same way.
    smoother.setTarget (4, (double) (0.6666f * (float) n));
    smoother.setTarget (5, n);
}

void InsertChorus::setOffset (double n)
{
    smoother.setTarget (6, (double) (0.6666f * (float) n));
    smoother.setTarget (7, n);
}

void InsertChorus::setSpatial (double n)
{
    // The phase offset alone would leave any difference between the phases themselves. Copying
    // them at 0 brings the right modulators (1 and 3) in step with the left ones (0 and 2).
    if (n == 0.0)
    {
        modulators[1].setPhase (modulators[0].getPhase());
        modulators[3].setPhase (modulators[2].getPhase());
    }
    smoother.setTarget (2, n);
    smoother.setTarget (3, n);
}

void InsertChorus::parameterChanged (const ParameterReading& r)
{
    // Rows outside 1 to 10 are ignored. Row 5 is scaled so that 1 becomes 0.9, and row 9 arrives
    // in decibels: 6 becomes a factor of about 1.995.
    switch (r.row)
    {
        case 1: setOffset (r.normalised); break;
        case 2: setDepth (r.normalised); break;
        case 3: setRate (r.normalised); break;
        case 4: smoother.setTarget (9, r.normalised); break;
        case 5: smoother.setTarget (10, 0.9 * r.normalised); break;
        case 6: setSpatial (r.normalised); break;
        case 7: setLowCut (r.value); break;
        case 8: setHighCut (r.value); break;
        case 9: smoother.setTarget (12, std::pow (10.0, r.value / 20.0)); break;
        case 10: smoother.setTarget (11, r.normalised); break;
        default: break;
    }
}

namespace
{
// std::max (0.0, x) in each lane: x when 0 < x, else 0 (also for NaN and -0).
inline StereoPair nonNegative (StereoPair x) noexcept
{
    return { xsimd::max (x.v, simd::Double2 (0.0)) };
}

// std::max (x, 0.0) in each lane: 0 only below 0 (NaN and -0 stay).
inline StereoPair notBelowZero (StereoPair x) noexcept
{
    return { xsimd::select (x.v < simd::Double2 (0.0), simd::Double2 (0.0), x.v) };
}

// OnePoleFilter's trapezoidal low-pass step on both channels at once.
inline StereoPair lowPass (StereoPair x, StereoPair& state, StereoPair g) noexcept
{
    // With g = 0.5, a zero state and a constant input of 1, the first output is 0.5 and leaves the
    // state at 1, so the second output is 1. The output must be formed from the old state.
    const StereoPair v = (x - state) * g;
    const StereoPair out = v + state;
    state = out + v;
    return out;
}

// A loud input or output sets its channel's follower to 1, then both decay; returns true
// once both have fallen below the threshold. loudBits collects the loud channels.
inline bool fallsQuiet (StereoPair in, StereoPair out, simd::Double2& follower, simd::Double2 decay, std::uint32_t& loudBits) noexcept
{
    const simd::Double2 threshold (activityThreshold);
    const auto loud = (xsimd::abs (in.v) > threshold) | (xsimd::abs (out.v) > threshold);
    // A loud sample restarts its lane at 1 and is decayed at once, so the follower ends the sample
    // at the decay factor, not at 1.
    follower = xsimd::select (loud, simd::Double2 (1.0), follower) * decay;
    // Bits are only added, so the caller has to start from 0; bit 0 is the left channel, bit 1 the
    // right.
    loudBits |= simd::laneBits (loud);
    return xsimd::all (follower < threshold);
}
} // namespace

// Passes on only what the bits of moved name, bit k for smoother value k. With no bit set st stays
// as it is, so the first call on a fresh st needs all bits.
void InsertChorus::takeSettings (Settings& st, uint64_t moved, bool paired, TempoModulator::SinePair& rateA,
                                 TempoModulator::SinePair& rateB) noexcept
{
    if (moved == 0)
        return;
    const auto& s = smoother;
    if ((moved & 0x3u) != 0)
    {
        modulators[0].setFreeFrequency (s.get (0));
        modulators[1].setFreeFrequency (s.get (0));
        modulators[2].setFreeFrequency (s.get (1));
        modulators[3].setFreeFrequency (s.get (1));
    }
    if ((moved & 0xcu) != 0)
    {
        modulators[1].setPhaseOffsetTarget (s.get (2) * pi);
        modulators[3].setPhaseOffsetTarget (s.get (3) * pi);
    }
    // A pair works on its own copy of the rates, so it has to be loaded again, after the
    // modulators have received theirs.
    if (paired && (moved & 0xfu) != 0)
    {
        rateA.loadRates (modulators[0], modulators[1]);
        rateB.loadRates (modulators[2], modulators[3]);
    }
    st.depthA = s.get (4);
    st.depthB = s.get (5);
    st.offsetA = s.get (6);
    st.offsetB = s.get (7);
    st.levels = { s.get (10), s.get (8), s.get (9), s.get (11), s.get (12) };
}

// Lanes: (read 1, read 3) from rate A, (read 2, read 4) from rate B. Below 44.1 kHz the
// kernel offset is negative: the window never reads ahead of the newest sample.
inline void InsertChorus::placeReads (const Settings& s, StereoPair tickA, StereoPair tickB, double (&at)[4]) const noexcept
{
    const StereoPair half = StereoPair::both (0.5), one = StereoPair::both (1.0);
    // Maps the sine from -1 .. 1 to 0 .. 1, so depth only ever lengthens the delay beyond the
    // offset.
    const StereoPair uA = nonNegative ((tickA + one) * half);
    const StereoPair uB = nonNegative ((tickB + one) * half);
    const StereoPair delay = StereoPair::both ((double) maxDelay), k = StereoPair::both (kernelOffset);
    // Depth and offset share the range by halves; only both at 1 reach maxDelay. With a maxDelay
    // of 1000, depth 0.5, offset 0.2 and the sine at 0, the delay is 0.5 * (0.25 + 0.2) * 1000 =
    // 225 samples plus the kernel offset.
    const StereoPair dA = notBelowZero (half * (StereoPair::both (s.depthA) * uA + StereoPair::both (s.offsetA)) * delay + k);
    const StereoPair dB = notBelowZero (half * (StereoPair::both (s.depthB) * uB + StereoPair::both (s.offsetB)) * delay + k);
    at[0] = dA.left();
    at[1] = dB.left();
    at[2] = dA.right();
    at[3] = dB.right();
}

StereoPair InsertChorus::filterInput (StereoPair x) noexcept
{
    // The low cut is the input minus its low-pass; the high cut is a plain low-pass of what
    // remains.
    const StereoPair low = lowPass (x, lowState, StereoPair::both (lowCut.getCoefficient()));
    return lowPass (x - low, highState, StereoPair::both (highCut.getCoefficient()));
}

bool InsertChorus::finishSample (StereoPair in, const Levels& l, double& left, double& right) noexcept
{
    const StereoPair yA = StereoPair::of (y[0], y[2]), yB = StereoPair::of (y[1], y[3]);
    const StereoPair wet = (StereoPair::both (l.first) * yA + StereoPair::both (l.second) * yB) * StereoPair::both (l.gain);
    // A mix of 0 gives the input, 1 the wet signal alone.
    const StereoPair out = in + (wet - in) * StereoPair::both (l.mix);
    left = out.left();
    right = out.right();
    std::uint32_t loud = 0;
    const bool quiet = fallsQuiet (in, out, follower, simd::Double2 (followerDecay), loud);
    // Each channel opens by its own loudness, but both close together, once both followers are
    // below the threshold.
    active[0] = active[0] || (loud & 1u) != 0;
    active[1] = active[1] || (loud & 2u) != 0;
    if (quiet)
        active[0] = active[1] = false;
    return ! quiet;
}

bool InsertChorus::stepSample (double& left, double& right, const double (&at)[4], const Levels& l) noexcept
{
    const StereoPair in = StereoPair::of (left, right);
    // y still holds the previous sample's reads here, so the feedback comes one sample after the
    // read. Only the first voice of each channel, y[0] and y[2], is fed back.
    const StereoPair w = filterInput (in) + StereoPair::both (l.feedback) * StereoPair::of (y[0], y[2]);
    const double written[2] { w.left(), w.right() };
    lines[0].write (written[0]);
    lines[1].write (written[1]);
    noteWrites (written, written + 1, 1);
    // Reading follows writing, so the sample just written is already within reach of the shortest
    // delay.
    lines[0].readEach (at, y, 2);
    lines[1].readEach (at + 2, y + 2, 2);
    return finishSample (in, l, left, right);
}

void InsertChorus::noteWrites (const double* writtenLeft, const double* writtenRight, int n) noexcept
{
    // Searches backwards, because only the last loud write counts: in a run of 64 with the last
    // one at index 60, three writes have followed.
    for (int i = n - 1; i >= 0; --i)
        if (std::abs (writtenLeft[i]) > activityThreshold || std::abs (writtenRight[i]) > activityThreshold)
        {
            writesSinceLoud = n - 1 - i;
            return;
        }
    // Stops at the line length, so a long silence cannot overflow the count: with a length of
    // 1500, a count of 1490 and 64 more writes it becomes 1500.
    writesSinceLoud += std::min (n, lines[0].getLength() - writesSinceLoud);
}

// Whether the chorus works is decided sample by sample, so the result does not depend on
// how the audio is split into blocks.
void InsertChorus::process (double* left, double* right, int numSamples)
{
    for (int i = 0; i < numSamples;)
    {
        if (! active[0] && ! active[1])
        {
            int j = i;
            // The same strict test as in fallsQuiet, so the sample that ends this scan also opens
            // the gate. The negated form lets NaN count as quiet.
            while (j < numSamples && ! (std::abs (left[j]) > activityThreshold) && ! (std::abs (right[j]) > activityThreshold))
                ++j;
            if (j > i)
                idle (j - i);
            i = j;
            if (i == numSamples)
                return;
        }
        // Handles at least one sample, so the loop moves on even if the gate closes again at once.
        i += processActive (left + i, right + i, numSamples - i);
    }
}

// Inactive: the buffers, under the threshold, pass untouched while zeros go into the lines.
void InsertChorus::idle (int numSamples) noexcept
{
    // The next active sample starts from silence, without old feedback or filter tails. The
    // smoother and the modulators are not stepped here and go on from where they stood.
    y[0] = y[1] = y[2] = y[3] = 0.0;
    lowState = highState = StereoPair::zero();
    for (auto& line : lines)
        line.writeZeros (numSamples);
    writesSinceLoud += std::min (numSamples, lines[0].getLength() - writesSinceLoud);
}

// Returns how many samples were done, fewer than numSamples if the gate closed; process then looks
// for the next loud sample from there.
int InsertChorus::processActive (double* left, double* right, int numSamples) noexcept
{
    // Modulators 1 and 2 (rate A) tick side by side, as do 3 and 4 (rate B).
    const bool paired = TempoModulator::SinePair::fits (modulators[0], modulators[1])
                     && TempoModulator::SinePair::fits (modulators[2], modulators[3]);
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (chunkSize, numSamples - done);
        // The rates and phase offsets (values 0 to 3) at rest, and a follower high enough
        // that the run goes on to the chunk's end.
        if (paired && (smoother.movedMask() & 0xfu) == 0 && xsimd::any (follower >= simd::Double2 (safeLevel)))
        {
            runSteady (left + done, right + done, n);
            done += n;
        }
        else
            done += runGliding (left + done, right + done, n, paired);
        // Only runGliding can stop inside a chunk; its count is already in done.
        if (! active[0] && ! active[1])
            return done;
    }
    return numSamples;
}

// Returns the number of samples done. The sample that closes the gate is still rendered and
// counted, since running is tested only after i has advanced.
int InsertChorus::runGliding (double* left, double* right, int n, bool paired) noexcept
{
    // The pairs hold the running state for the chunk.
    TempoModulator::SinePair rateA {}, rateB {};
    if (paired)
    {
        // From here to the store below the modulators' own phases are out of date; ticking them
        // directly in between would be lost.
        rateA.load (modulators[0], modulators[1]);
        rateB.load (modulators[2], modulators[3]);
    }
    Settings s {};
    int i = 0;
    for (bool running = true; i < n && running; ++i)
    {
        smoother.step();
        // Within a chunk only the smoother moves these: after its first sample only what
        // moved in this step is taken again.
        takeSettings (s, i == 0 ? ~uint64_t { 0 } : smoother.movedMask(), paired, rateA, rateB);
        const StereoPair tickA = paired ? rateA.tick() : StereoPair::of (modulators[0].tick(), modulators[1].tick());
        const StereoPair tickB = paired ? rateB.tick() : StereoPair::of (modulators[2].tick(), modulators[3].tick());
        double at[4];
        placeReads (s, tickA, tickB, at);
        running = stepSample (left[i], right[i], at, s.levels);
    }
    if (paired)
    {
        rateA.store (modulators[0], modulators[1]);
        rateB.store (modulators[2], modulators[3]);
    }
    return i;
}

// Does all the work of a chunk that does not depend on the feedback: filtered input, read delays
// and levels. Returns whether the levels move; if not, only levels[0] may be used, as the later
// entries may be unset.
bool InsertChorus::prepareChunk (const double* left, const double* right, double (&cut)[2][chunkSize],
                                 double (&delays)[4][chunkSize], Levels* levels, int n) noexcept
{
    TempoModulator::SinePair rateA {}, rateB {};
    // Loaded before takeSettings, which writes the rates into the pairs.
    rateA.load (modulators[0], modulators[1]);
    rateB.load (modulators[2], modulators[3]);
    // The smoother first: each sample's depths and offsets, and its levels. The rates and
    // phase offsets rest (see processActive): after the first sample they are not taken again.
    Settings s {};
    smoother.step();
    takeSettings (s, ~uint64_t { 0 }, true, rateA, rateB);
    levels[0] = s.levels;
    // Only values that moved in a step may move in the next ones: those after the first
    // step are the most that can still move in this chunk.
    const uint64_t mayMove = smoother.movedMask();
    // Mask 0xf0 stands for values 4 to 7, the depths and offsets; 0x1f00 further down stands for
    // values 8 to 12, the levels.
    const bool reachMoves = (mayMove & 0xf0u) != 0;
    alignas (16) double reach[4][chunkSize];
    reach[0][0] = s.depthA;
    reach[1][0] = s.depthB;
    reach[2][0] = s.offsetA;
    reach[3][0] = s.offsetB;
    uint64_t movedAfterFirst = 0;
    // Skipped altogether when everything rests, as further steps would change nothing.
    for (int i = 1; i < n && mayMove != 0; ++i)
    {
        smoother.step();
        movedAfterFirst |= smoother.movedMask();
        if (reachMoves)
            for (int k = 0; k < 4; ++k)
                reach[k][i] = smoother.get (4 + k);
        levels[i] = { smoother.get (10), smoother.get (8), smoother.get (9), smoother.get (11), smoother.get (12) };
    }
    const bool levelsMove = (movedAfterFirst & 0x1f00u) != 0;
    // The cuts: their chains of dependent steps run beside the sines' work.
    StereoPair low = lowState, high = highState;
    const StereoPair lowG = StereoPair::both (lowCut.getCoefficient()), highG = StereoPair::both (highCut.getCoefficient());
    StereoPair ticksA[chunkSize], ticksB[chunkSize];
    // The filter states pass from one call to the next, so the callback has to run once per sample
    // in rising order of i.
    TempoModulator::SinePair::tickBoth (rateA, rateB, ticksA, ticksB, n, [&] (int i)
    {
        const StereoPair in = StereoPair::of (left[i], right[i]);
        const StereoPair z = lowPass (in - lowPass (in, low, lowG), high, highG);
        cut[0][i] = z.left();
        cut[1][i] = z.right();
    });
    lowState = low;
    highState = high;
    for (int i = 0; i < n; ++i)
    {
        // When depths and offsets rest, only column 0 of reach has been filled.
        const int r = reachMoves ? i : 0;
        s.depthA = reach[0][r];
        s.depthB = reach[1][r];
        s.offsetA = reach[2][r];
        s.offsetB = reach[3][r];
        double at[4];
        placeReads (s, ticksA[i], ticksB[i], at);
        for (int k = 0; k < 4; ++k)
            delays[k][i] = at[k];
    }
    rateA.store (modulators[0], modulators[1]);
    rateB.store (modulators[2], modulators[3]);
    return levelsMove;
}

// Renders a whole chunk in stages; the caller has made sure that the gate stays open to its end.
void InsertChorus::runSteady (double* left, double* right, int n) noexcept
{
    alignas (16) double delays[4][chunkSize];
    alignas (16) double cut[2][chunkSize];
    Levels levels[chunkSize];
    const bool levelsMove = prepareChunk (left, right, cut, delays, levels, n);
    alignas (16) double feedback[chunkSize];
    for (int i = 0; i < n; ++i)
        feedback[i] = levels[levelsMove ? i : 0].feedback;

    // Taken before the loops run: mixChunk needs the reads that were fed back into the chunk's
    // first sample.
    const StereoPair lastReads = StereoPair::of (y[0], y[2]);
    alignas (16) double reads[4][chunkSize];
    // Feedback stays within its channel, so one line can finish the chunk before the other starts.
    lines[0].runFeedbackLoop (cut[0], feedback, delays[0], delays[1], reads[0], reads[1], n, y[0]);
    lines[1].runFeedbackLoop (cut[1], feedback, delays[2], delays[3], reads[2], reads[3], n, y[2]);
    // The second voice does not feed back, so only its last read is kept, leaving y as stepSample
    // would.
    y[1] = reads[1][n - 1];
    y[3] = reads[3][n - 1];
    if (levelsMove)
        mixChunk<true> (left, right, n, cut, reads, levels, lastReads);
    else
        mixChunk<false> (left, right, n, cut, reads, levels, lastReads);
}

// The chunk form of finishSample and noteWrites. With levelsMove false, every sample uses
// levels[0].
template <bool levelsMove>
void InsertChorus::mixChunk (double* left, double* right, int n, const double (&cut)[2][chunkSize],
                             const double (&reads)[4][chunkSize], const Levels* levels, StereoPair lastReads) noexcept
{
    simd::Double2 level = follower;
    const simd::Double2 decay (followerDecay), threshold (activityThreshold);
    StereoPair voice1 = lastReads;
    std::uint32_t loud = 0;
    bool quiet = false;
    int lastLoudWrite = -1;
    for (int i = 0; i < n; ++i)
    {
        const Levels& l = levels[levelsMove ? i : 0];
        // What the loop wrote, for the tail flag.
        const StereoPair written = StereoPair::of (cut[0][i], cut[1][i]) + StereoPair::both (l.feedback) * voice1;
        lastLoudWrite = xsimd::any (xsimd::abs (written.v) > threshold) ? i : lastLoudWrite;
        // The input is copied before the output overwrites it, because both the mix and the gate
        // need it.
        const StereoPair in = StereoPair::of (left[i], right[i]);
        voice1 = StereoPair::of (reads[0][i], reads[2][i]);
        const StereoPair voice2 = StereoPair::of (reads[1][i], reads[3][i]);
        const StereoPair wet = (StereoPair::both (l.first) * voice1 + StereoPair::both (l.second) * voice2) * StereoPair::both (l.gain);
        const StereoPair out = in + (wet - in) * StereoPair::both (l.mix);
        left[i] = out.left();
        right[i] = out.right();
        quiet = fallsQuiet (in, out, level, decay, loud);   // never true here: see safeLevel
    }
    follower = level;
    active[0] = (active[0] || (loud & 1u) != 0) && ! quiet;
    active[1] = (active[1] || (loud & 2u) != 0) && ! quiet;
    // With 64 samples and the last loud write at index 10, 53 quiet writes have followed.
    if (lastLoudWrite >= 0)
        writesSinceLoud = n - 1 - lastLoudWrite;
    else
        writesSinceLoud += std::min (n, lines[0].getLength() - writesSinceLoud);
}
} // namespace effects
