#include "engine/BrumveltCore.h"

#if __has_include("engine/voices/BrumveltVoiceFactory.h")
 #include "engine/voices/BrumveltVoiceFactory.h"
 #define BRUMVELT_HAS_VOICES 1
#endif

// Registration point of the seven voices and the sources they share: the voices go to
// voices[InstrumentType], the noise to sharedSources[0] and the oscillator bank to
// sharedSources[1] (rendered before the voices of every block). Without the voice set
// in the build, every slot stays empty.
void BrumveltCore::createVoices()
{
#if BRUMVELT_HAS_VOICES
    createBrumveltVoices (rateConstants, sharedSources, voices);
#endif
}
