#include "engine/BrumveltCore.h"

#include "engine/voices/BrumveltVoiceFactory.h"

// Registration point of the seven voices and the sources they share: the voices go to
// voices[InstrumentType], the noise to sharedSources[0] and the oscillator bank to
// sharedSources[1] (rendered before the voices of every block).
void BrumveltCore::createVoices()
{
    createBrumveltVoices (rateConstants, sharedSources, voices);
}
