#pragma once

#include "engine/InsertEffect.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/OnePoleFilter.h"
#include "dsp/StereoPair.h"
#include "dsp/ValueSmoother.h"
#include "engine/effects/TempoModulator.h"

#include <cstdint>
#include <vector>

namespace effects
{
// The "Chorus" insert: four modulated delay voices, two per channel, read through a
// 512-phase 32-tap windowed-sinc interpolator, behind a low cut and a high cut, with
// feedback, a second-voice level ("fatness"), gain and dry/wet.
class InsertChorus : public InsertEffect
{
public:
    explicit InsertChorus (const SampleRateConstants& constants);

    int getType() const override { return ::InsertChorus; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;

    void setRate (double n);
    void setDepth (double n);
    void setOffset (double n);
    void setSpatial (double n);
    void setLowCut (double hz) { setCut (lowCut, lowState, hz); }
    void setHighCut (double hz) { setCut (highCut, highState, hz); }
    // While its lines hold a sample above the silence threshold: the feedback still rings.
    bool hasTail() const override { return writesSinceLoud < lines[0].getLength(); }

    static constexpr int tableSize = 16384;

    // Read-only views for checks; the modulators may be re-phased.
    bool isActive (int channel) const noexcept { return active[channel]; }
    int getMaxDelay() const noexcept { return maxDelay; }
    const ValueSmoother& getSmoother() const noexcept { return smoother; }
    const BasicInterpolatedDelayLine<double>& getLine (int channel) const noexcept { return lines[channel]; }
    const TempoModulator& getModulator (int i) const noexcept { return modulators[i]; }
    TempoModulator& getModulator (int i) noexcept { return modulators[i]; }

private:
    // The smoothed values one sample uses: those of the reads' delays, and the levels.
    struct Levels
    {
        double feedback, first, second, mix, gain;
    };
    struct Settings
    {
        double depthA, depthB, offsetA, offsetB;
        Levels levels;
    };
    // Samples a run works on at once: the delays and reads of a chunk stay on the stack.
    static constexpr int chunkSize = 64;

    bool active[2] { false, false };
    simd::Double2 follower = simd::Double2 (0.0);
    double followerDecayTime = 0.0004;
    double followerDecay = 1.0;
    // A follower at or above this stays above the threshold for a whole chunk, even unfed.
    double safeLevel = 0.0;
    // Samples written since the last one above the silence threshold (at most the line length).
    int writesSinceLoud = 0;
    // 0/1 rates A/B (Hz), 2/3 spatial, 4/5 depth, 6/7 offset, 8 first-voice level,
    // 9 fatness, 10 feedback, 11 mix, 12 gain.
    ValueSmoother smoother;
    TempoModulator modulators[4];
    int maxDelay = 0;
    // The first and second voice of a channel read the same input: one line per channel, in
    // double precision (feedback up to 0.9 and +24 dB of gain).
    BasicInterpolatedDelayLine<double> lines[2];
    std::vector<double> prototype, polyphase;
    // The cuts are designed by these; their states (left, right) are kept here, so that both
    // channels run side by side.
    OnePoleFilter lowCut, highCut;
    StereoPair lowState = StereoPair::zero(), highState = StereoPair::zero();
    double kernelOffset = 0.0;
    double y[4] { 0.0, 0.0, 0.0, 0.0 };

    void setCut (OnePoleFilter& f, StereoPair& state, double hz);
    // Takes the smoother's values again (those in `moved`), with the modulators' rates and
    // offsets and, when paired, the pairs' copies of them.
    void takeSettings (Settings& s, uint64_t moved, bool paired, TempoModulator::SinePair& rateA,
                       TempoModulator::SinePair& rateB) noexcept;
    // The four read delays for the pairs' ticks: 1 and 2 of the left line, 3 and 4 of the right.
    void placeReads (const Settings& s, StereoPair tickA, StereoPair tickB, double (&at)[4]) const noexcept;
    StereoPair filterInput (StereoPair x) noexcept;
    // The output's mix, and the activity: false once both channels have gone quiet.
    bool finishSample (StereoPair in, const Levels& l, double& left, double& right) noexcept;
    // One sample from the write on, reading at the delays `at`; false once the activity ends.
    bool stepSample (double& left, double& right, const double (&at)[4], const Levels& l) noexcept;
    void noteWrites (const double* writtenLeft, const double* writtenRight, int n) noexcept;
    void idle (int numSamples) noexcept;
    // Runs until the activity flags drop; returns the samples taken.
    int processActive (double* left, double* right, int numSamples) noexcept;
    // Up to chunkSize samples while the smoother moves, or the modulators do not pair (paired: they do).
    int runGliding (double* left, double* right, int n, bool paired) noexcept;
    // Up to chunkSize samples that cannot end the run, with the modulators paired and their
    // rates at rest: the smoother and the modulators, the cuts, each line's loop and the mix
    // run over the chunk one after another.
    void runSteady (double* left, double* right, int n) noexcept;
    // The smoother's steps, the modulators' ticks and the cuts of the input over n samples of
    // runSteady; returns whether the levels moved after the first sample (levels[0] holds
    // them for all samples otherwise).
    bool prepareChunk (const double* left, const double* right, double (&cut)[2][chunkSize], double (&delays)[4][chunkSize],
                       Levels* levels, int n) noexcept;
    // runSteady's mix of the lines' reads into the buffers (levels: one per sample, or one for all).
    template <bool levelsMove>
    void mixChunk (double* left, double* right, int n, const double (&cut)[2][chunkSize], const double (&reads)[4][chunkSize],
                   const Levels* levels, StereoPair lastReads) noexcept;
};
} // namespace effects
