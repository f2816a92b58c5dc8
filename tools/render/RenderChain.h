#pragma once

// Offline renders for listening: the product core with the parameter table's defaults,
// struck voice by voice, or played by the step sequencer through the factory drum map
// (the same sample loop the engine runs). Every render builds a fresh core, whose sound
// sources start from their owners' fixed seeds, so the same call gives the same samples.

#include "engine/BrumveltCore.h"
#include "engine/effects/InsertBitCrusher.h"
#include "engine/effects/InsertReverb.h"
#include "engine/voices/NoiseSource.h"
#include "frame/DrumMap.h"
#include "parameters/InstrumentTypes.h"
#include "parameters/DrumMachineParameterManager.h"
#include "parameters/Parameter.h"
#include "sequencer/Pattern.h"
#include "sequencer/StepNoteMap.h"
#include "sequencer/StepSequencer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brumvelt_render
{
// One instrument start as the core received it.
struct Hit
{
    juce::int64 sample = 0;   // position in the rendered file
    int instrument = -1;
    double velocity = 0.0;    // 0..1, as passed to triggerInstrument
};

struct Render
{
    double sampleRate = 0.0;
    int latency = 0;                    // samples dropped from the front (delay compensation)
    juce::AudioBuffer<double> audio;    // master output, stereo
    std::vector<Hit> hits;

    double peak() const
    {
        double p = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                p = std::max (p, std::abs (audio.getSample (ch, i)));
        return p;
    }

    bool allFinite() const
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (ch, i)))
                    return false;
        return true;
    }
};

struct Settings
{
    double seconds = 6.0;
    double bpm = 120.0;
    int blockSize = 512;
    std::optional<std::uint32_t> seed;   // replaces the owners' default seeds when set
};

// Velocities of the voice renders, loudest first, and the silence before the first hit.
inline const std::vector<double>& voiceVelocities()
{
    static const std::vector<double> v { 1.0, 0.75, 0.5, 0.25 };
    return v;
}
constexpr double voiceLeadIn = 0.01;

inline juce::int64 lengthInSamples (double rate, double seconds)
{
    return (juce::int64) std::llround (rate * seconds);
}

// The parameter table with its default values, built once and shared by every render.
inline std::unique_ptr<BrumveltParameterManager> makeDefaultParameters()
{
    auto manager = std::make_unique<BrumveltParameterManager> (nullptr);
    manager->buildParameters();
    return manager;
}

// The product core at one rate, given every parameter and driven like the engine does:
// bursts of at most one block, the master output collected after the delay compensation.
class CoreRig
{
public:
    CoreRig (double rate, const ParameterManager& parameters, const Settings& s)
        : constants (44100.0), core (constants), settings (s)
    {
        constants.setSampleRate (rate);
        core.setBlockSize (settings.blockSize);
        core.prepare (true, true);

        for (auto* p : parameters.getParameterList())
            core.parameterChanged (ParameterReading::make (p->getIndex(), (double) p->getValue(),
                                                           (double) p->getNormalisedValue(),
                                                           p->getIntValue(), p->getBoolValue()));
        for (int k = 0; k < BRUMVELT::numInstruments; ++k)
            if (auto* instrument = core.getInstrument (k))
                instrument->setEnabled (true);

        core.setTempo (settings.bpm);

        if (settings.seed.has_value())
            reseed (*settings.seed);

        // The level smoothers start from silence and settle within about 0.1 s; the files
        // begin once they have, so the first hit sounds like the others.
        for (auto left = lengthInSamples (rate, warmUpSeconds); left > 0;)
        {
            const int n = (int) std::min<juce::int64> (left, settings.blockSize);
            core.process (n, false);
            left -= n;
        }

        latency = core.getLatencySamples();
        result.sampleRate = rate;
        result.latency = latency;
    }

    // Every random source of the core starts again from words derived from one seed.
    void reseed (std::uint32_t seed)
    {
        if (auto* noise = dynamic_cast<NoiseSource*> (core.getSharedSource (0)))
            noise->setSeed (seed, seed * 2654435761u + 1u);
        if (auto* reverb = dynamic_cast<effects::InsertReverb*> (core.getInsertEffect (InsertEffectType::InsertReverb)))
            reverb->setSeed (seed ^ 0x5bd1e995u);
        if (auto* crusher = dynamic_cast<effects::InsertBitCrusher*> (core.getInsertEffect (InsertEffectType::InsertBitCrusher)))
            crusher->setSeed (seed ^ 0x27d4eb2fu);
    }

    // A hit now sounds at this position of the compensated output: the core's output is
    // `latency` samples late and finish() drops that many from the front.
    juce::int64 position() const noexcept { return rendered; }

    void trigger (int instrument, double velocity)
    {
        core.triggerInstrument (instrument, velocity);
        result.hits.push_back ({ position(), instrument, velocity });
    }

    void render (juce::int64 numSamples)
    {
        while (numSamples > 0)
        {
            const int n = (int) std::min<juce::int64> (numSamples, settings.blockSize);
            core.process (n, false);
            const auto& master = core.getMasterBuffer();
            for (int ch = 0; ch < 2; ++ch)
            {
                const double* src = master.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                    samples[(size_t) ch].push_back (src[i]);
            }
            rendered += n;
            numSamples -= n;
        }
    }

    // The first `length` compensated samples; hits at or after the end are left out.
    Render finish (juce::int64 length)
    {
        if (rendered < length + latency)
            render (length + latency - rendered);

        result.audio.setSize (2, (int) length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) length; ++i)
                result.audio.setSample (ch, i, samples[(size_t) ch][(size_t) (i + latency)]);

        result.hits.erase (std::remove_if (result.hits.begin(), result.hits.end(),
                                           [length] (const Hit& h) { return h.sample >= length; }),
                           result.hits.end());
        return std::move (result);
    }

    static constexpr double warmUpSeconds = 0.5;

    SampleRateConstants constants;
    BrumveltCore core;
    Settings settings;
    int latency = 0;
    juce::int64 rendered = 0;   // samples the core has produced
    std::vector<double> samples[2];
    Render result;
};

// One voice struck at each of voiceVelocities(), evenly spaced over the file, the first
// after voiceLeadIn seconds.
inline Render renderVoice (int instrument, double rate, const ParameterManager& parameters, const Settings& settings)
{
    CoreRig rig (rate, parameters, settings);
    const juce::int64 length = lengthInSamples (rate, settings.seconds);
    const auto& velocities = voiceVelocities();
    const double spacing = settings.seconds / (double) velocities.size();

    for (size_t i = 0; i < velocities.size(); ++i)
    {
        const juce::int64 at = lengthInSamples (rate, voiceLeadIn + spacing * (double) i);
        if (at > rig.rendered)
            rig.render (at - rig.rendered);
        rig.trigger (instrument, velocities[i]);
    }

    return rig.finish (length);
}

// The sequencer's view of the drum map.
class DrumMapNotes : public StepNoteMap
{
public:
    explicit DrumMapNotes (const DrumMap& m) : map (m) {}
    int getFirstNote (int instrument) const noexcept override { return map.getFirstNote (instrument); }
    int getInstrumentForNote (int note) const noexcept override { return map.getInstrumentForNote (note); }

private:
    const DrumMap& map;
};

// What the drum map asks of the engine; the factory table gives every instrument a note,
// so the fill of unassigned instruments never uses the key range.
struct RenderMapOwner : DrumMap::Owner
{
    juce::String getPluginName() const override { return "Brumvelt 2"; }
    juce::String getProductShortCode() const override { return "BV2"; }
    int getNumDrumMapKeys() const override { return 37; }
    int getDrumMapFirstNote() const override { return 24; }
    int getSelectedDrumMapInstrument() const override { return -1; }
    void requestPadTrigger (int) override {}
};

// A one-bar beat with all seven tracks: 16 sixteenth steps, the backbeat accented; light
// enough that the sum stays below full scale at the default settings.
inline void makeDemoPattern (Pattern& p)
{
    p.name = "Render Demo";
    p.setLength (16);
    p.track (BRUMVELT::BD).parseSteps ("o.....o.o.o.....");
    p.track (BRUMVELT::SD).parseSteps ("....O.......O..o");
    p.track (BRUMVELT::LT).parseSteps ("..............o.");
    p.track (BRUMVELT::HT).parseSteps (".............o..");
    p.track (BRUMVELT::CH).parseSteps ("..o.o.o.o.o.o...");
    p.track (BRUMVELT::OH).parseSteps ("..............o.");
    p.track (BRUMVELT::CY).parseSteps ("o...............");
    p.globalAccent().parseSteps ("................");
}

// The pattern played from position 0 at settings.bpm by the step sequencer; each note-on
// with a velocity above 0 goes through the factory drum map to triggerInstrument at
// velocity x (1/127 in single precision), after the samples before it were rendered.
inline Render renderPattern (const Pattern& pattern, double rate, const ParameterManager& parameters, const Settings& settings)
{
    CoreRig rig (rate, parameters, settings);
    const juce::int64 length = lengthInSamples (rate, settings.seconds);

    RenderMapOwner owner;
    DrumMap map (owner);
    map.setDefaultAssignments (DrumMap::factoryAssignments());
    DrumMapNotes notes (map);

    StepSequencer sequencer (notes);
    sequencer.getBank().pattern (0).copyFrom (pattern);
    sequencer.prepare (rate);
    sequencer.setTempo (settings.bpm);

    juce::MidiBuffer midiIn, midiOut;
    juce::int64 played = 0;
    const juce::int64 total = length;

    while (played < total)
    {
        const int n = (int) std::min<juce::int64> (total - played, settings.blockSize);
        StepSequencer::TransportInfo transport;
        transport.bpm = settings.bpm;
        transport.isPlaying = true;
        transport.ppqPosition = (double) played * settings.bpm / (60.0 * rate);

        midiOut.clear();
        sequencer.processBlock (n, transport, midiIn, midiOut);

        const juce::int64 blockStart = rig.rendered;
        for (const auto meta : midiOut)
        {
            const auto message = meta.getMessage();
            if (! message.isNoteOn() || message.getVelocity() == 0)
                continue;

            const juce::int64 at = blockStart + meta.samplePosition;
            if (at > rig.rendered)
                rig.render (at - rig.rendered);

            const int instrument = map.getInstrumentForNote (std::min (127, message.getNoteNumber()));
            if (instrument >= 0 && instrument < BRUMVELT::numInstruments)
                rig.trigger (instrument, (double) ((float) message.getVelocity() * 0.007874016f));
        }

        if (blockStart + n > rig.rendered)
            rig.render (blockStart + n - rig.rendered);
        played += n;
    }

    return rig.finish (length);
}

// Writes the render as a stereo WAV file, 24-bit integer or (bits 32) floating point, which
// keeps peaks above full scale; false with a message on failure.
inline bool writeWav (const Render& render, const juce::File& file, juce::String& error, int bits = 24)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), render.sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
    {
        error = "no WAV writer for " + file.getFullPathName();
        return false;
    }
    stream.release();   // the writer owns it now

    juce::AudioBuffer<float> out (2, render.audio.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (ch, i, (float) render.audio.getSample (ch, i));

    if (! writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples()))
    {
        error = "write failed: " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace brumvelt_render
