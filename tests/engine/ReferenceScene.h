#pragma once

// A fixed, reproducible scene rendered through the product core with the real parameter
// table: used by the reference-render test and by the render benchmark.

#include "engine/BrumveltCore.h"
#include "dsp/SampleRateConstants.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/Parameter.h"

#include <cstdint>
#include <memory>

namespace reference_scene
{
using namespace BRUMVELT;

// Small deterministic generator (the same numbers on every platform and library).
struct Lcg
{
    uint64_t state;
    explicit Lcg (uint64_t seed) : state (seed * 6364136223846793005ull + 1442695040888963407ull) {}
    uint32_t next() noexcept
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t) (state >> 33);
    }
    double unit() noexcept { return next() / 2147483648.0; }   // [0, 1)
    int below (int n) noexcept { return (int) (unit() * n); }
};

enum class Setup
{
    Idle,        // default kit, nothing else
    Typical,     // default kit with a few strip settings, no insert effects
    WorstCase    // every strip band and compressor, all ten effects, master stage, triggers
};

inline int stripId (int instrument, int row) { return 1000 * (instrument + 1) + 88 + row; }

// Owns the parameter table and a prepared core; set() writes a value into the table and
// hands the parameter to the core as the engine would.
class Rig
{
public:
    Rig (double rate, int blockSize, int quality, Setup setup)
    {
        manager.buildParameters();
        constants.setSampleRate (rate);
        core = std::make_unique<BrumveltCore> (constants);
        core->setBlockSize (blockSize);
        core->prepare (true, true);
        for (auto* p : manager.getParameterList())
            push (*p);
        for (int k = 0; k < numInstruments; ++k)
            if (auto* inst = core->getInstrument (k))
                inst->setEnabled (true);
        setInt (275, quality);
        if (setup == Setup::Typical)
            applyTypical();
        else if (setup == Setup::WorstCase)
            applyWorstCase();
    }

    BrumveltCore& getCore() noexcept { return *core; }
    const SampleRateConstants& getConstants() const noexcept { return constants; }

    void setValue (int id, float v)
    {
        if (auto* p = manager.getParameter (id))
        {
            p->setValue (v, false);
            push (*p);
        }
    }
    void setInt (int id, int v)
    {
        if (auto* p = manager.getParameter (id))
        {
            p->setIntValue (v, false);
            push (*p);
        }
    }
    void setBool (int id, bool v)
    {
        if (auto* p = manager.getParameter (id))
        {
            p->setBoolValue (v, false);
            push (*p);
        }
    }

private:
    void push (Parameter& p)
    {
        core->parameterChanged (ParameterReading::make (p.getIndex(), p.getValue(), p.getNormalisedValue(),
                                                        p.getIntValue(), p.getBoolValue()));
    }

    void applyTypical()
    {
        for (int k = 0; k < numInstruments; ++k)
        {
            setValue (stripId (k, 23), (float) (k * 25 - 75));     // panning
            setValue (stripId (k, 25), -3.0f - (float) k);         // level
        }
        setBool (stripId (BD, 6), true);   // one bell on the kick
        setValue (stripId (BD, 9), 4.0f);
        setValue (stripId (BD, 7), 80.0f);
    }

    void applyWorstCase()
    {
        for (int k = 0; k < numInstruments; ++k)
        {
            setBool (stripId (k, 0), true);
            setBool (stripId (k, 1), true);
            setValue (stripId (k, 2), 30.0f + 10.0f * (float) k);
            setValue (stripId (k, 3), 20.0f);
            setBool (stripId (k, 4), true);
            setValue (stripId (k, 5), 15000.0f - 1000.0f * (float) k);
            setBool (stripId (k, 6), true);
            setValue (stripId (k, 7), 200.0f + 150.0f * (float) k);
            setValue (stripId (k, 9), 3.0f);
            setBool (stripId (k, 10), true);
            setValue (stripId (k, 11), 3000.0f + 500.0f * (float) k);
            setValue (stripId (k, 13), -4.0f);
            setBool (stripId (k, 14), true);
            setInt (stripId (k, 15), k % 3);                        // look-ahead 5 ms, 1 ms, off
            setBool (stripId (k, 16), k % 2 == 0);
            setValue (stripId (k, 19), -20.0f);
            setInt (stripId (k, 21), k % 3);                        // Bus 2, Bus 1, Master
            setInt (stripId (k, 22), 1 + k % 5);
            setValue (stripId (k, 23), (float) (k * 25 - 75));
            setValue (stripId (k, 24), (float) (k - 3) * 0.5f);
            setValue (stripId (k, 25), -2.0f);
            setInt (stripId (k, 26), (k + 1) % 2);
            setInt (stripId (k, 27), 1 + (k + 2) % 5);
            setValue (stripId (k, 29), 1.0f);
            setValue (stripId (k, 31), -12.0f);
        }
        const int triggerSources[numTriggers] { BD, SD, CH };
        for (int t = 0; t < numTriggers; ++t)
        {
            setBool (39 + 6 * t, true);
            setInt (40 + 6 * t, t);
            setInt (42 + 6 * t, triggerSources[t]);
            setValue (44 + 6 * t, -12.0f);
        }
        // Master: three compressor bands with look-ahead, limiter and soft clip.
        setBool (57, true);
        setInt (58, 0);
        for (int id : { 59, 67, 75 })
            setBool (id, true);
        setBool (82, true);
        setBool (86, true);
        // Buses: bus 1 sends into bus 2.
        setValue (122, -6.0f);
        setInt (123, 3);
        // All ten effects on with settings that make each of them work.
        for (int id : { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253 })
            setBool (id, true);
        setBool (130, true);
        setValue (133, 12.0f);
        setValue (134, -12.0f);
        setValue (141, 3.0f);
        setValue (144, -4.0f);
        setValue (151, 2.0f);
        setValue (156, -3.0f);
        setValue (159, 5.0f);
        setInt (173, 1);
        setValue (172, 30.0f);
        setInt (176, 3);            // free delay time
        setValue (175, 180.0f);
        setInt (204, 9);            // 10 bits
        setBool (206, true);
        setValue (205, 30.0f);
        setBool (210, true);
        setValue (211, 20.0f);
        setInt (215, 1);            // Dyn 1: compressor with 1 ms look-ahead
        setBool (218, true);
        setInt (219, BD);
        setInt (234, 0);            // Dyn 2: VCA opened by the snare and the hats
        setInt (245, SD + 1);
        setInt (246, CH + 1);
        setValue (251, 60.0f);
        setValue (258, 50.0f);      // filter LFO
        setValue (265, 2.0f);
    }

    BrumveltParameterManager manager { nullptr };
    SampleRateConstants constants { 44100.0 };
    std::unique_ptr<BrumveltCore> core;
};

// A busy pattern of 16th notes on all seven voices at 132 bpm with seeded velocities.
struct Pattern
{
    double samplesPerStep;
    explicit Pattern (double rate) : samplesPerStep (rate * 60.0 / 132.0 / 4.0) {}

    // Calls hit (instrument, velocity) for the notes of one step.
    template <typename Hit>
    static void step (int index, Lcg& rng, Hit&& hit)
    {
        const int s = index % 16;
        if (s % 4 == 0 || s == 10)
            hit (BD, 0.6 + 0.4 * rng.unit());
        if (s == 4 || s == 12 || rng.unit() < 0.1)
            hit (SD, 0.3 + 0.7 * rng.unit());
        if (s % 8 == 6)
            hit (LT, 0.5 + 0.5 * rng.unit());
        if (s % 8 == 7)
            hit (HT, 0.5 + 0.5 * rng.unit());
        if (s % 2 == 0)
            hit (CH, 0.2 + 0.8 * rng.unit());
        if (s % 4 == 2)
            hit (OH, 0.4 + 0.6 * rng.unit());
        if (s == 0)
            hit (CY, 0.5 + 0.5 * rng.unit());
    }
};
} // namespace reference_scene
