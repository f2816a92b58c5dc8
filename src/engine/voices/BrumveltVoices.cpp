/*
 * Owns the shared noise and oscillator sources along with the voices that refer to them, and
 * routes calls to both. Within a block the sources render first, so the voices read fresh buffers.
 * Parameters go out by id, and a strike on one voice may choke its partner.
 */
#include "engine/voices/BrumveltVoices.h"
#include "frame/InstrumentTypes.h"

// Members initialise in declaration order, so the sources exist before the voices bind to them.
BrumveltVoices::BrumveltVoices (const SampleRateConstants& constants)
    : rateConstants (constants),
      noise (constants),
      oscillators (constants),
      bassDrum (constants),
      snareDrum (constants, noise),
      lowTom (constants, noise, BrumveltTom::lowTomConstants),
      hiTom (constants, noise, BrumveltTom::hiTomConstants),
      closedHiHat (constants, oscillators),
      openHiHat (constants, oscillators),
      cymbal (constants, oscillators)
{
}

BrumveltInstrument* BrumveltVoices::getInstrument (int index) noexcept
{
    switch (index)
    {
        case 0: return &bassDrum;
        case 1: return &snareDrum;
        case 2: return &lowTom;
        case 3: return &hiTom;
        case 4: return &closedHiHat;
        case 5: return &openHiHat;
        case 6: return &cymbal;
        default: return nullptr;
    }
}

void BrumveltVoices::prepareSources (bool sampleRateChanged, bool blockSizeChanged, int blockSize)
{
    if (sampleRateChanged)
    {
        noise.prepare();
        oscillators.prepare();
    }

    if (blockSizeChanged && blockSize > 0)
    {
        noise.setBlockSize (blockSize);
        oscillators.setBlockSize (blockSize);
    }
}

void BrumveltVoices::resetVoices() noexcept
{
    // The bound must keep indices within 0-6, since getInstrument returns nullptr beyond them.
    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
        getInstrument (i)->resetVoice();
}

void BrumveltVoices::renderSources (int numSamples) noexcept
{
    noise.render (numSamples);
    oscillators.render (numSamples);
}

void BrumveltVoices::parameterChanged (int id, double v) noexcept
{
    // Ids 2-29 are offered to every voice, which picks out its own: 13 is offset 1 from the low
    // tom's 12 and sets its decay, while the high tom sees -4 and ignores it.
    if (id == 30)
        hiHatsChoke = v >= 0.5;
    else if (id == 31)
        tomsChoke = v >= 0.5;
    else if (id >= 2 && id <= 29)
        for (int i = 0; i < BRUMVELT::numInstruments; ++i)
            getInstrument (i)->setVoiceParameter (id, v);
}

void BrumveltVoices::applyChokes (int struckInstrument) noexcept
{
    // A choked tom stays heavily damped until its next noteOn or a resetVoice.
    switch (struckInstrument)
    {
        case BRUMVELT::LT: if (tomsChoke) hiTom.choke(); break;
        case BRUMVELT::HT: if (tomsChoke) lowTom.choke(); break;
        case BRUMVELT::CH: if (hiHatsChoke) openHiHat.choke(); break;
        case BRUMVELT::OH: if (hiHatsChoke) closedHiHat.choke(); break;
        default: break;
    }
}

void BrumveltVoices::setNoiseSeed (std::uint32_t a, std::uint32_t b) noexcept
{
    noise.setSeed (a, b);
}
