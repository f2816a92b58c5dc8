#pragma once

#include "engine/SampleRateConstants.h"

#include <atomic>
#include <cstdint>

namespace effects
{
// Low-frequency modulator with six waveforms, a gliding phase offset and a free or
// tempo-synced rate. The chorus runs four of them; the Filter uses two as its stereo LFO.
class TempoModulator
{
public:
    enum Waveform : int
    {
        Triangle = 0,
        Sine = 2,
        Square = 3,
        RampDown = 5,
        SampleHold = 8,
        HyperTriangle = 9,
    };

    // The rate bookkeeping of a synced modulator: note value, modifier and host tempo.
    struct Clock
    {
        int noteValue = 10;          // "1/16"
        double cyclesPerBeat = 4.0;  // 2^(noteValue - 8)
        int modifier = 0;            // 0 full, 1 dotted, 2 triplet
        double factor = 1.0;
        std::atomic<double> rate { 4.0 };       // cycles per beat x factor
        std::atomic<double> position { 0.0 };  // host position in quarter notes
        double tempo = 120.0;
        std::atomic<bool> changed { false };
    };

    explicit TempoModulator (const SampleRateConstants& rateConstants);

    void prepare();
    void updateRate();

    // Tempo-sync note value k = 0..12 (cycles per beat 2^(k - 8)).
    void setNoteValue (int k);
    // 0 full, 1 dotted (factor 2/3), 2 triplet (factor 1.5).
    void setModifier (int modifier);
    void setSynced (bool shouldSync);
    // Host tempo in bpm; a synced modulator follows it.
    void setTempo (double bpm);
    void setFreeFrequency (double hz);

    // Re-phases a synced modulator from the host position in quarter notes. A position that
    // has not moved since the last call (stopped transport) leaves the running phase alone.
    void syncToPosition (double ppqPosition);

    double tick();

    // Seeds of the sample-and-hold generator; the owner decides them.
    void setSeed (int32_t a, int32_t b) { seedA = a; seedB = b; }
    void randomStep();

    // The waveform value at phase w (0 .. 2 pi), before inversion.
    double waveValue (double w);

    const SampleRateConstants* rateConstants;
    int waveform = Triangle;
    bool inverted = false;
    double phase = 0.0;
    double increment = 0.0;
    double syncOffsetCycles = 0.0;
    double phaseOffsetTarget = 0.0;
    double phaseOffset = 0.0;
    double offsetCoefficient = 0.0;
    double outputSmoothing = 1.0;
    double outputCoefficient = 1.0;
    double output = 0.0;
    int32_t seedA = 1732584193;
    int32_t seedB = -271733879;
    float heldValue = 0.0f;
    bool inFirstHalf = true;
    bool synced = false;
    double frequency = 0.0;
    double freeFrequency = 0.0;
    Clock clock;

private:
    bool positionKnown = false;
};
} // namespace effects
