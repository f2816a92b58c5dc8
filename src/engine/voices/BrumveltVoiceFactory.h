#pragma once

#include "engine/Instrument.h"
#include "dsp/SampleRateConstants.h"
#include "parameters/InstrumentTypes.h"

#include <memory>

// Builds the product's two shared sources (0 noise, 1 oscillator bank) and its seven
// voices, in instrument order, into the product core's slots. The voices keep
// references to the sources, so the sources must outlive them.
void createBrumveltVoices (const SampleRateConstants& constants,
                           std::unique_ptr<SharedSoundSource> (&sources)[2],
                           std::unique_ptr<DrumMachineInstrument> (&voices)[BRUMVELT::numInstruments]);
