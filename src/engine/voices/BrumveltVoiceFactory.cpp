/*
 * Creates the two shared sources, builds the voices around references to them, then hands
 * ownership of everything to the caller's slots.
 */
#include "engine/voices/BrumveltVoiceFactory.h"

#include "engine/voices/BrumveltBassDrum.h"
#include "engine/voices/BrumveltCymbal.h"
#include "engine/voices/BrumveltHiHats.h"
#include "engine/voices/BrumveltSnareDrum.h"
#include "engine/voices/BrumveltTom.h"
#include "engine/voices/NoiseSource.h"
#include "engine/voices/OscillatorBank.h"

void createBrumveltVoices (const SampleRateConstants& constants,
                           std::unique_ptr<SharedSoundSource> (&sources)[2],
                           std::unique_ptr<DrumMachineInstrument> (&voices)[BRUMVELT::numInstruments])
{
    auto noise = std::make_unique<NoiseSource> (constants);
    auto oscillators = std::make_unique<OscillatorBank> (constants);

    voices[BRUMVELT::BD] = std::make_unique<BrumveltBassDrum> (constants);
    voices[BRUMVELT::SD] = std::make_unique<BrumveltSnareDrum> (constants, *noise);
    // The toms differ only in their constants: the low one answers to parameter ids 12-14, the
    // high one to 17-19.
    voices[BRUMVELT::LT] = std::make_unique<BrumveltTom> (constants, *noise, BrumveltTom::lowTomConstants);
    voices[BRUMVELT::HT] = std::make_unique<BrumveltTom> (constants, *noise, BrumveltTom::hiTomConstants);
    voices[BRUMVELT::CH] = std::make_unique<BrumveltClosedHiHat> (constants, *oscillators);
    voices[BRUMVELT::OH] = std::make_unique<BrumveltOpenHiHat> (constants, *oscillators);
    voices[BRUMVELT::CY] = std::make_unique<BrumveltCymbal> (constants, *oscillators);

    // Moved last, because a moved-from unique_ptr is null and could not be dereferenced above. The
    // objects themselves stay put, so the voices' references remain valid.
    sources[0] = std::move (noise);
    sources[1] = std::move (oscillators);
}
