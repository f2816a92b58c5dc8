/*
 * Lets tests render drum voices to plain sample vectors without the full engine. BrumveltVoices
 * owns the factory-built sources and voices and passes parameter changes and chokes to them;
 * VoiceRig builds one, loads the default parameters and prepares everything. A test then calls
 * strike to start a voice and render to collect its samples, with the sources advancing before the
 * voices in each block. Neither call resets anything, so successive renders continue one timeline.
 * The free functions at the end measure what was rendered.
 */
#pragma once

#include "dsp/SampleRateConstants.h"
#include "engine/voices/BrumveltBassDrum.h"
#include "engine/voices/BrumveltCymbal.h"
#include "engine/voices/BrumveltHiHats.h"
#include "engine/voices/BrumveltSnareDrum.h"
#include "engine/voices/BrumveltTom.h"
#include "engine/voices/BrumveltVoiceFactory.h"
#include "engine/voices/NoiseSource.h"
#include "engine/voices/OscillatorBank.h"
#include "parameters/InstrumentTypes.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

// The voices and sources as the product core holds them (built by the same factory),
// with the core's parameter routing and choke rules mirrored, so voices can be
// rendered without the rest of the engine.
class BrumveltVoices
{
public:
    // The casts are unchecked: they rely on the factory putting noise in source 0, the oscillators
    // in source 1 and each voice type at its own BRUMVELT index.
    explicit BrumveltVoices (const SampleRateConstants& constants)
        : rateConstants (constants), slots (makeSlots (constants)),
          noise (static_cast<NoiseSource&> (*slots.sources[0])),
          oscillators (static_cast<OscillatorBank&> (*slots.sources[1])),
          bassDrum (static_cast<BrumveltBassDrum&> (*slots.voices[BRUMVELT::BD])),
          snareDrum (static_cast<BrumveltSnareDrum&> (*slots.voices[BRUMVELT::SD])),
          lowTom (static_cast<BrumveltTom&> (*slots.voices[BRUMVELT::LT])),
          hiTom (static_cast<BrumveltTom&> (*slots.voices[BRUMVELT::HT])),
          closedHiHat (static_cast<BrumveltClosedHiHat&> (*slots.voices[BRUMVELT::CH])),
          openHiHat (static_cast<BrumveltOpenHiHat&> (*slots.voices[BRUMVELT::OH])),
          cymbal (static_cast<BrumveltCymbal&> (*slots.voices[BRUMVELT::CY]))
    {
    }

    ~BrumveltVoices()
    {
        // Voices go from the last index to the first while the sources in slots are still alive.
        for (int i = BRUMVELT::numInstruments; --i >= 0;)
            slots.voices[i].reset();
    }

    BrumveltInstrument* getInstrument (int index) noexcept
    {
        return index >= 0 && index < BRUMVELT::numInstruments
                   ? static_cast<BrumveltInstrument*> (slots.voices[index].get())
                   : nullptr;
    }

    // Each source is prepared before it gets its block size; a flag left false skips that step for
    // both sources.
    void prepareSources (bool rateChanged, bool blockSizeChanged, int blockSize)
    {
        for (auto& source : slots.sources)
        {
            if (rateChanged)
                source->prepare();
            if (blockSizeChanged)
                source->setBlockSize (blockSize);
        }
    }

    void renderSources (int n)
    {
        for (auto& source : slots.sources)
            source->render (n);
    }

    // Every voice sees every id and must act only on its own.
    void parameterChanged (int id, double v)
    {
        // Ids 30 and 31 are choke switches, on from 0.5 upwards; they stop here and do not reach
        // the voices.
        if (id == 30)
            hiHatsChoke = v >= 0.5;
        else if (id == 31)
            tomsChoke = v >= 0.5;
        else
            for (auto& voice : slots.voices)
                voice->setVoiceParameter (id, v);
    }

    // Choking is mutual within each pair, the two toms and the two hi-hats, and depends on that
    // pair's switch. Any other index does nothing.
    void applyChokes (int i)
    {
        if (tomsChoke && i == BRUMVELT::LT) hiTom.choke();
        if (tomsChoke && i == BRUMVELT::HT) lowTom.choke();
        if (hiHatsChoke && i == BRUMVELT::CH) openHiHat.choke();
        if (hiHatsChoke && i == BRUMVELT::OH) closedHiHat.choke();
    }

    void resetVoices()
    {
        for (auto& voice : slots.voices)
            voice->resetVoice();
    }

    void setNoiseSeed (std::uint32_t a, std::uint32_t b) { noise.setSeed (a, b); }

    // Members are destroyed in reverse order, so keeping sources first lets them outlive the
    // voices.
    struct Slots
    {
        std::unique_ptr<SharedSoundSource> sources[2];
        std::unique_ptr<DrumMachineInstrument> voices[BRUMVELT::numInstruments];
    };

    // Static because the constructor calls it before the object is complete. Returning moves only
    // the pointers, so the voices and sources keep their addresses.
    static Slots makeSlots (const SampleRateConstants& constants)
    {
        Slots s;
        createBrumveltVoices (constants, s.sources, s.voices);
        return s;
    }

    // Held by reference: the caller's constants must outlive this object.
    const SampleRateConstants& rateConstants;
    // Must stay above the references below, which are bound into it in declaration order.
    Slots slots;
    bool hiHatsChoke = false;
    bool tomsChoke = false;
    NoiseSource& noise;
    OscillatorBank& oscillators;
    BrumveltBassDrum& bassDrum;
    BrumveltSnareDrum& snareDrum;
    BrumveltTom& lowTom;
    BrumveltTom& hiTom;
    BrumveltClosedHiHat& closedHiHat;
    BrumveltOpenHiHat& openHiHat;
    BrumveltCymbal& cymbal;
};

namespace voice_tests
{
constexpr double velocityScale = 1.377; // the core's scaling of a 0..1 velocity
constexpr double silenceThreshold = 1.5258699932019226e-05;

// Factory values of the voice parameters (normalised), as the parameter table gives them.
inline const std::map<int, double>& defaultVoiceParameters()
{
    // Built once on first use and iterated in ascending id order; 30 and 31 at 0.0 leave both
    // chokes off.
    static const std::map<int, double> values {
        { 2, 0.5 }, { 3, 1.0 }, { 4, 0.5 }, { 7, 0.5 }, { 8, 0.5 }, { 9, 1.0 },
        { 12, 0.5 }, { 13, 0.5 }, { 14, 1.0 }, { 17, 0.5 }, { 18, 0.5 }, { 19, 1.0 },
        { 22, 0.5 }, { 25, 0.5 }, { 28, 1.0 }, { 29, 1.0 }, { 30, 0.0 }, { 31, 0.0 }
    };
    return values;
}

// The voices as the core drives them: prepared, sized, given their parameters, with
// the shared sources rendered before the voices of every block.
struct VoiceRig
{
    explicit VoiceRig (double rate = 44100.0, int blockSize = 256)
        : constants (44100.0), maxBlock (blockSize)
    {
        // The requested rate is set before the voices are built from these constants.
        constants.setSampleRate (rate);
        voices = std::make_unique<BrumveltVoices> (constants);

        for (const auto& [id, value] : defaultVoiceParameters())
            voices->parameterChanged (id, value);

        for (int i = 0; i < 7; ++i)
        {
            voices->getInstrument (i)->prepare();
            voices->getInstrument (i)->setBlockSize (blockSize);
        }

        voices->prepareSources (true, true, blockSize);
    }

    BrumveltInstrument& voice (int index) { return *voices->getInstrument (index); }

    void strike (int index, double velocity)
    {
        // A velocity of 0.5 reaches the voice as 0.6885. The struck voice starts first, then its
        // partner is choked.
        voice (index).noteOn (velocity * velocityScale);
        voices->applyChokes (index);
    }

    // Renders n samples of the sources and of every voice; returns voice `index`'s samples.
    std::vector<double> render (int index, int numSamples)
    {
        std::vector<double> out;
        out.reserve ((size_t) numSamples);

        for (int done = 0; done < numSamples;)
        {
            // With maxBlock 256, 600 samples are rendered as 256, 256 and 88. Each block is read
            // from the start of channel 0, so it is copied out before the next one is rendered.
            const int n = std::min (maxBlock, numSamples - done);
            renderBlock (n);
            const auto* samples = voice (index).voiceBuffer.getReadPointer (0);
            out.insert (out.end(), samples, samples + n);
            done += n;
        }

        return out;
    }

    void renderBlock (int n)
    {
        voices->renderSources (n);

        // All seven voices advance, not just the one being collected, so they stay in step with
        // the shared sources.
        for (int i = 0; i < 7; ++i)
            voice (i).render (n);
    }

    // Declared before voices, which keeps a reference to it, so it is destroyed after them.
    SampleRateConstants constants;
    int maxBlock;
    std::unique_ptr<BrumveltVoices> voices;
};

// Gives 0 for no samples. A NaN never compares greater, so it goes unnoticed here; allFinite is
// what catches it.
inline double peakOf (const std::vector<double>& samples)
{
    double peak = 0.0;
    for (double s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

inline bool allFinite (const std::vector<double>& samples)
{
    for (double s : samples)
        if (! std::isfinite (s))
            return false;
    return true;
}

// Frequency in Hz of a state-variable filter coefficient F = 2 sin(pi f / rate).
inline double frequencyOfCoefficient (double F, double rate)
{
    // Solves the formula above for f: F = 1 at 48000 Hz gives asin(0.5) = pi/6, so 8000 Hz. F must
    // lie within -2 to 2, or asin returns NaN.
    return std::asin (F * 0.5) * rate / 3.141592653589793;
}
} // namespace voice_tests
