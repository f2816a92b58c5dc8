#pragma once

// How loud each voice of a drum kit is, as a musician hears it when switching kits: a fresh
// plug-in instance per kit (factory default state, no settings file, the build's factory
// packages), the kit loaded as the browser loads it, each voice struck at MIDI velocity 127
// once the one before has died away, and the master output (Output 1) measured over its
// loudest 400 ms: plain RMS in dBFS and a K-weighted loudness (the BS.1770 weighting, no
// gating) in LUFS.

#include "frame/PluginAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brumvelt_kitlevels
{
constexpr double windowSeconds = 0.4;

//==============================================================================
// Measures. A stereo signal's mean square is the mean of its two channels' mean squares,
// so a voice in the middle reads as either channel alone.

// One biquad section, direct form I.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    void process (std::vector<double>& x) const
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& s : x)
        {
            const double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = s;
            y2 = y1;
            y1 = y;
            s = y;
        }
    }
};

// The K-weighting pre-filter (a high shelf of about +4 dB above 1.5 kHz) and the RLB
// high-pass, designed for any rate from the analogue prototypes; at 48 kHz they give the
// published coefficients.
inline Biquad kWeightingShelf (double rate)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// Second-order Butterworth sections (RBJ form), for splitting a hit at a frequency.
inline Biquad butterworth (double rate, double frequency, bool highPass)
{
    const double w0 = 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double alpha = std::sin (w0) / (2.0 * 0.7071067811865476);
    const double c = std::cos (w0), a0 = 1.0 + alpha;
    const double b1 = highPass ? -(1.0 + c) : 1.0 - c;
    const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    return { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

inline Biquad kWeightingHighPass (double rate)
{
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (juce::MathConstants<double>::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// The highest mean square over any run of `window` samples (the whole signal when shorter),
// the channels' squares averaged sample by sample.
inline double loudestMeanSquare (const std::vector<std::vector<double>>& channels, int window)
{
    if (channels.empty() || channels[0].empty())
        return 0.0;

    const size_t n = channels[0].size();
    const size_t w = std::min<size_t> (n, (size_t) std::max (1, window));
    std::vector<double> sums (n + 1, 0.0);

    for (size_t i = 0; i < n; ++i)
    {
        double square = 0.0;
        for (const auto& c : channels)
            square += c[i] * c[i];
        sums[i + 1] = sums[i] + square / (double) channels.size();
    }

    double best = 0.0;
    for (size_t end = w; end <= n; ++end)
        best = std::max (best, sums[end] - sums[end - w]);

    return best / (double) w;
}

inline double toDecibels (double meanSquare, double floor = -200.0)
{
    return meanSquare > 0.0 ? std::max (floor, 10.0 * std::log10 (meanSquare)) : floor;
}

struct Level
{
    double rmsDb = -200.0;        // loudest 400 ms RMS, dBFS
    double loudnessLufs = -200.0; // K-weighted loudness of the loudest 400 ms, LUFS
    double highOverLowDb = 0.0;   // the whole hit's energy above 1 kHz against below (a snare's noise against its body)
};

// Energy above the split against energy below, in dB, each side through two Butterworth
// sections (24 dB per octave).
inline double highOverLow (const std::vector<std::vector<double>>& channels, double rate, double split = 1000.0)
{
    double energy[2] = {};
    for (int side = 0; side < 2; ++side)
        for (auto c : channels)
        {
            const auto filter = butterworth (rate, split, side == 1);
            filter.process (c);
            filter.process (c);
            for (double v : c)
                energy[side] += v * v;
        }
    return toDecibels (energy[1]) - toDecibels (energy[0]);
}

inline Level measure (const std::vector<std::vector<double>>& channels, double rate)
{
    const int window = (int) std::lround (rate * windowSeconds);
    Level level;
    level.rmsDb = toDecibels (loudestMeanSquare (channels, window));
    level.highOverLowDb = highOverLow (channels, rate);

    auto weighted = channels;
    const auto shelf = kWeightingShelf (rate);
    const auto highPass = kWeightingHighPass (rate);
    for (auto& c : weighted)
    {
        shelf.process (c);
        highPass.process (c);
    }

    // Loudness sums the channels' mean squares (weight 1 for left and right).
    const double sum = loudestMeanSquare (weighted, window) * (double) weighted.size();
    level.loudnessLufs = sum > 0.0 ? -0.691 + 10.0 * std::log10 (sum) : -200.0;
    return level;
}

//==============================================================================
// Rendering through the plug-in.

struct Settings
{
    double rate = 48000.0;
    int blockSize = 512;
    double seconds = 1.2;            // rendered from the hit on
    double settleSeconds = 0.5;      // after the kit loads, before the hit: the level smoothers settle
    int velocity = 127;
};

// Runs whatever the message thread has been given, without waiting for more.
inline void drainMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A plug-in instance rooted in a folder of its own: nothing installed, no settings file, so
// it starts from the factory default state and finds the packages this build signed.
class Instance
{
public:
    explicit Instance (const juce::File& root, const Settings& s)
        : settings (s),
          processor (juce::AudioProcessor::wrapperType_Undefined, false,
                     PluginFolders::Roots { root.getChildFile ("common"), root.getChildFile ("user"),
                                            root.getChildFile ("temp") })
    {
        processor.prepareToPlay (settings.rate, settings.blockSize);
        drainMessages();
    }

    ~Instance() { processor.releaseResources(); }

    Brumvelt& engine() noexcept { return processor.getEngine(); }

    // A kit of the factory (or user) content by item name.
    bool loadKit (const juce::String& name)
    {
        const auto item = engine().findContentItemForFile (name, 1);
        const bool ok = item != nullptr && item->source != nullptr && item->source->loadItem (*item);
        drainMessages();
        return ok;
    }

    // A kit preset file, applied the way the content sources apply what they read.
    bool loadKitFile (const juce::File& file)
    {
        Preset preset;
        if (! file.existsAsFile()
            || ! preset.readFromXmlText (file.loadFileAsString(), &engine().getPresetParameterNames(), false))
            return false;
        preset.name = file.getFileNameWithoutExtension();
        engine().loadPresetFromContent (preset, 1, false);
        drainMessages();
        return true;
    }

    // Output 1 from the hit on: the instance settles, then the voice's first drum-map note
    // starts the block that follows.
    std::vector<std::vector<double>> strike (int instrument)
    {
        render (settings.settleSeconds, -1);
        return render (settings.seconds, engine().getDrumMap().getFirstNote (instrument));
    }

    // Runs until Output 1 has stayed below -120 dBFS for 100 ms (at most `limit` seconds),
    // so that the next voice is heard alone; false when it never fell silent.
    bool waitForSilence (double limit = 60.0)
    {
        const int quiet = (int) std::lround (settings.rate * 0.1);
        int silentFor = 0;
        for (double t = 0.0; t < limit; t += 0.1)
        {
            const auto block = render (0.1, -1);
            for (size_t i = 0; i < block[0].size(); ++i)
                silentFor = std::abs (block[0][i]) < 1.0e-6 && std::abs (block[1][i]) < 1.0e-6 ? silentFor + 1 : 0;
            if (silentFor >= quiet)
                return true;
        }
        return false;
    }

private:
    std::vector<std::vector<double>> render (double seconds, int note)
    {
        const int total = (int) std::lround (settings.rate * seconds);
        std::vector<std::vector<double>> out (2);
        out[0].reserve ((size_t) total);
        out[1].reserve ((size_t) total);

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), settings.blockSize);
        juce::MidiBuffer midi;

        for (int done = 0; done < total;)
        {
            const int n = std::min (settings.blockSize, total - done);
            buffer.setSize (buffer.getNumChannels(), n, false, false, true);
            buffer.clear();
            midi.clear();
            if (done == 0 && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) settings.velocity), 0);

            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    out[(size_t) ch].push_back ((double) buffer.getSample (std::min (ch, buffer.getNumChannels() - 1), i));
            done += n;
        }
        return out;
    }

    Settings settings;
    PluginAudioProcessor processor;
};

//==============================================================================
// The whole table: every kit, every voice.

struct Kit
{
    juce::String name;
    juce::File file;   // loaded from this file when set, else by name from the content
};

struct Table
{
    std::vector<juce::String> kits;
    std::vector<std::vector<Level>> levels;   // [kit][instrument]
    juce::StringArray failures;               // kits that did not load

    struct Spread
    {
        double spread = 0.0;
        int quietest = -1, loudest = -1;   // kit rows
    };

    static double valueOf (const Level& l, bool loudness) { return loudness ? l.loudnessLufs : l.rmsDb; }

    // Across the kits, for one instrument, by RMS or by loudness.
    Spread spreadOf (int instrument, bool loudness) const
    {
        Spread s;
        auto at = [&] (int row) { return valueOf (levels[(size_t) row][(size_t) instrument], loudness); };
        for (int k = 0; k < (int) levels.size(); ++k)
        {
            if (s.quietest < 0 || at (k) < at (s.quietest))
                s.quietest = k;
            if (s.loudest < 0 || at (k) > at (s.loudest))
                s.loudest = k;
        }
        if (s.quietest >= 0)
            s.spread = at (s.loudest) - at (s.quietest);
        return s;
    }
};

// The factory kits in the content's order.
inline std::vector<Kit> factoryKits (const juce::File& root, const Settings& settings)
{
    Instance instance (root, settings);
    std::vector<Kit> kits;
    if (auto* factory = instance.engine().getFactoryContent (1))
        for (const auto& name : factory->getItemNames())
            kits.push_back ({ name, {} });
    return kits;
}

// Every kit's seven voices, one after the other in an instance of the kit's own, each once
// the one before has died away; instances live in folders under `root`.
inline Table measureKits (const std::vector<Kit>& kits, const juce::File& root, const Settings& settings)
{
    Table table;

    for (const auto& kit : kits)
    {
        Instance instance (root, settings);
        const bool loaded = kit.file != juce::File() ? instance.loadKitFile (kit.file) : instance.loadKit (kit.name);
        std::vector<Level> row;

        for (int k = 0; k < BRUMVELT::numInstruments && loaded; ++k)
        {
            row.push_back (measure (instance.strike (k), settings.rate));
            if (! instance.waitForSilence())
            {
                table.failures.add (kit.name + " (" + DrumMachine::getInstrumentCode (k) + " never fell silent)");
                break;
            }
        }

        if (! loaded)
            table.failures.add (kit.name);
        else if ((int) row.size() == BRUMVELT::numInstruments)
        {
            table.kits.push_back (kit.name);
            table.levels.push_back (std::move (row));
        }
    }
    return table;
}
} // namespace brumvelt_kitlevels
