#include "engine/BrumveltCore.h"

// Registration point of the seven voices and their shared sources. Each voice class
// derives from DrumMachineInstrument (through BrumveltInstrument) and is stored at its
// InstrumentType index, for example:
//   voices[BRUMVELT::BD] = std::make_unique<BrumveltBassDrum> (rateConstants);
// Sources that several voices read derive from SharedSoundSource and go into
// sharedSources[0] (noise) and sharedSources[1] (oscillator bank); they are rendered
// before the voices of every block.
void BrumveltCore::createVoices()
{
}
