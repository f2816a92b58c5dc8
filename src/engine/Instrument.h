#pragma once

#include "engine/InstrumentStrip.h"
#include "engine/ParameterReading.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/CompensationDelay.h"
#include "dsp/GainFade.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <vector>

// Base of every sound source the core renders: the seven drum voices and the three
// trigger outputs. A subclass writes its samples into voiceBuffer and ends its render
// with DrumMachineInstrument::render, which takes the side-chain copy, applies the mute
// fade and runs the channel strip.
class DrumMachineInstrument
{
public:
    static constexpr int alignCapacity = 4608;
    static constexpr double silenceThreshold = 1.5258699932019226e-05;

    explicit DrumMachineInstrument (const SampleRateConstants& constants);
    virtual ~DrumMachineInstrument() = default;

    // After a sample-rate change (subclasses call the base first).
    virtual void prepare();
    // Starts the voice; the core passes velocity x 1.377 to voices and 0 to triggers.
    virtual void noteOn (double velocity);
    // Subclasses fill voiceBuffer with n samples first, then call this.
    virtual void render (int n);
    virtual void setBlockSize (int n);

    // Voice controls 2-31, routed by the product core with the normalised value.
    virtual void setVoiceParameter (int /*id*/, double /*normalised*/) {}
    // The choke rule of the product core hits this voice (a tom, the open or closed hat).
    virtual void choke() {}
    // Clears the voice's own state (preset loads); the base state is reset by the core.
    virtual void resetVoice() {}
    // The voice's own smoothed controls at their targets.
    virtual void snapVoiceSmoothing() noexcept {}

    void setEnabled (bool e) noexcept;
    // Silence detector step, once per output sample after outputGain.
    void trackSilence (double y) noexcept
    {
        if (y > silenceThreshold || y < -silenceThreshold)
        {
            silenceFollower = 1.0;
            sounding = true;
            silentSeconds = 0.0;
        }
        silenceFollower *= silenceFollowerFactor;
        if (silenceFollower < silenceThreshold)
        {
            silentSeconds += rateConstants.sampleTime;
            if (silentSeconds >= silenceHoldSeconds)
                sounding = false;
        }
        if (! sounding)
            active = false;
    }

    // True when the next n samples cannot stop the voice, whatever they are: it has
    // already stopped, or it sounds and its follower stays at or above the threshold
    // through n quiet decay steps (louder samples only raise it back to 1). A render loop
    // may then skip trackSilence and call trackSilenceBlock on its output afterwards.
    bool silenceCannotStopWithin (int n) const noexcept
    {
        if (! active)
            return true;
        // Each rounded step keeps at least x * factor * (1 - 2^-53), so the margin covers
        // the rounding of n steps and of pow with room to spare.
        return sounding && silenceFollower <= 1.0 && silenceFollowerFactor > 0.0 && silenceFollowerFactor <= 1.0
            && silenceFollower * std::pow (silenceFollowerFactor, (double) n) * (1.0 - 1e-9) >= silenceThreshold;
    }

    // The state trackSilence leaves after y[0..n), given silenceCannotStopWithin (n) held
    // before them: the last loud sample resets the follower and the hold count, and the
    // samples before it can neither have stopped the voice nor left anything behind.
    void trackSilenceBlock (const double* y, int n) noexcept
    {
        int last = n - 1;
        while (last >= 0 && ! (y[last] > silenceThreshold || y[last] < -silenceThreshold))
            --last;
        int i = 0;
        if (last >= 0)
        {
            trackSilence (y[last]);
            i = last + 1;
        }
        trackQuietSamples (n - i);
    }

    // n samples of the voice into out: sound (from, count) renders samples [from, from + count)
    // of a sounding voice, rest (from, count) those of a stopped one. When the block cannot
    // end the voice it goes in one call and the silence detector catches up afterwards;
    // otherwise sample by sample, so that the voice stops at the sample where its silence ends.
    template <typename Sound, typename Rest>
    void renderTrackingSilence (double* out, int n, Sound&& sound, Rest&& rest)
    {
        if (silenceCannotStopWithin (n))
        {
            if (active)
                sound (0, n);
            else
                rest (0, n);
            if (n > 0)
                trackSilenceBlock (out, n);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            if (active)
                sound (i, 1);
            else
                rest (i, 1);
            trackSilence (out[i]);
        }
    }

    // trackSilence over k samples under the threshold: the follower decays, and once it
    // is under the threshold the hold count runs and may end the sound.
    void trackQuietSamples (int k) noexcept
    {
        if (k <= 0)
            return;
        double follower = silenceFollower, seconds = silentSeconds;
        bool stillSounding = sounding;
        const double factor = silenceFollowerFactor, step = rateConstants.sampleTime, hold = silenceHoldSeconds;
        for (int i = 0; i < k; ++i)
        {
            follower *= factor;
            if (follower < silenceThreshold)
            {
                seconds += step;
                if (seconds >= hold)
                    stillSounding = false;
            }
        }
        silenceFollower = follower;
        silentSeconds = seconds;
        sounding = stillSounding;
        // Once the sound has ended it stays ended through quiet samples.
        if (! stillSounding)
            active = false;
    }

    // Strip, buffers and activity back to silence (preset loads, resets).
    void resetForPresetLoad();
    // The strip, the buffers and the voice back at rest; the strip keeps processing.
    void resetForRateChange();

    const SampleRateConstants& rateConstants;
    InstrumentStrip strip;
    juce::AudioBuffer<double> voiceBuffer { 1, 2048 };
    juce::AudioBuffer<double> sidechainBuffer { 1, 2048 };
    bool enabled = false;
    bool active = false;
    double outputGain = 0.5;
    bool feedsSidechain = false;

    // One-channel silence detector.
    bool sounding = false;
    double silenceFollower = 0.0;
    double silenceFollowerDecay = 4e-4;
    double silenceFollowerFactor = 1.0;
    double silenceHoldSeconds = 0.0;
    double silentSeconds = 0.0;

    GainFade fade;
    std::atomic<int> triggeredFlag { 0 };
    CompensationDelay sendAlignDelay { alignCapacity, CompensationDelay::Feed::uniform },
                      busAlignDelay { alignCapacity, CompensationDelay::Feed::uniform },
                      masterAlignDelay { alignCapacity, CompensationDelay::Feed::uniform },
                      outputAlignDelay { alignCapacity, CompensationDelay::Feed::uniform };

    JUCE_DECLARE_NON_COPYABLE (DrumMachineInstrument)
};

// The two impulse values of each step of a trigger pulse. Every hit starts the counter
// at the same value and steps it the same way, so the values repeat hit after hit; they
// are kept, keyed by the counter, for as many steps as the pulse runs.
struct TriggerPulseSteps
{
    double period = 0.0, harmonics = 0.0, widthOffset = 0.0;
    std::vector<double> counter, rising, falling;
    int filled = 0;
};

// A trigger output: a short band-limited pulse (about 16 ms) when its source
// instrument is struck, through a channel strip of its own.
class DrumMachineTrigger : public DrumMachineInstrument
{
public:
    explicit DrumMachineTrigger (const SampleRateConstants& constants);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int n) override;

    // Triggers of one core pulse alike: they may share the kept steps (same thread).
    void sharePulseSteps (DrumMachineTrigger& other);

    int source = 0;
    double pulsePeriod = 0.0;
    double pulseHarmonics = 1.0;
    double pulseWidthOffset = 0.0;
    double pulseCounter = 0.0;
    double pulseIntegrator = 0.0;
    double pulseBaseline = 0.0;

private:
    // The pulse is over and its baseline has reached the value it keeps; the strip then
    // rests, and once its zeros have filled the alignment rings the trigger can stop.
    bool pulseSettled = false;
    int restingSamples = 0;

    TriggerPulseSteps ownPulseSteps;
    TriggerPulseSteps* pulseSteps = &ownPulseSteps;
    void setPulseRate (double rate);
    void sizePulseSteps();

    double impulse (double x) const noexcept;
    void renderPulse (double* x, int n) noexcept;
};

// A source that several voices read in the same block (the product's shared noise and
// oscillator bank); the product core renders it before the voices.
class SharedSoundSource
{
public:
    virtual ~SharedSoundSource() = default;
    virtual void prepare() = 0;
    virtual void setBlockSize (int n) = 0;
    virtual void render (int n) = 0;
    // Back to its starting state (phases as prepare sets them, filters empty), without
    // allocating: a source that only runs while some voice sounds then starts the same way
    // whenever that voice comes back.
    virtual void rest() noexcept {}
};
