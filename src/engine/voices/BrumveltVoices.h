#pragma once

#include "engine/voices/BrumveltBassDrum.h"
#include "engine/voices/BrumveltCymbal.h"
#include "engine/voices/BrumveltHiHats.h"
#include "engine/voices/BrumveltSnareDrum.h"
#include "engine/voices/BrumveltTom.h"
#include "engine/voices/NoiseSource.h"
#include "engine/voices/OscillatorBank.h"

// The product's sound sources as one member of the product core: the shared noise
// and oscillator bank, the seven voices in instrument order, the two choke switches
// and the dispatch of the voice parameters 2-31.
class BrumveltVoices
{
public:
    explicit BrumveltVoices (const SampleRateConstants& constants);

    // Voice by BRUMVELT::InstrumentType (0-6); nullptr for any other index.
    BrumveltInstrument* getInstrument (int index) noexcept;

    // After the core has prepared and sized its instruments: rate-dependent work of
    // the shared sources, then their buffers sized to the block.
    void prepareSources (bool sampleRateChanged, bool blockSizeChanged, int blockSize);

    // Clears the signal state of every voice (parameters and shared sources stay).
    void resetVoices() noexcept;

    // Renders the shared sources; must run before the voices of the same block.
    void renderSources (int numSamples) noexcept;

    // Voice parameters by id with the normalised value; the chokes (30, 31) take
    // the parameter's boolean value as 0 or 1. Other ids do nothing.
    void parameterChanged (int id, double normalisedValue) noexcept;

    // Choke rules after a strike of instrument i, whether or not it sounded.
    void applyChokes (int struckInstrument) noexcept;

    // Restarts the noise generator (renders reproducible from here on).
    void setNoiseSeed (std::uint32_t a = NoiseSource::defaultSeedA, std::uint32_t b = NoiseSource::defaultSeedB) noexcept;

    const SampleRateConstants& rateConstants;
    bool hiHatsChoke = false;
    bool tomsChoke = false;
    NoiseSource noise;
    OscillatorBank oscillators;
    BrumveltBassDrum bassDrum;
    BrumveltSnareDrum snareDrum;
    BrumveltTom lowTom;
    BrumveltTom hiTom;
    BrumveltClosedHiHat closedHiHat;
    BrumveltOpenHiHat openHiHat;
    BrumveltCymbal cymbal;
};
