#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "support/TestHelpers.h"
#include "Lv2TestHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

// Drives the built VST3 as a host does: it edits the plug-in's own state chunk (the host's route
// to routing, "Int Seq", "Enable Midi Out", the drum map, the patterns and learnt controllers),
// plays MIDI in, runs a transport and reads back audio and MIDI.
namespace
{
constexpr double sampleRate = 48000.0;

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate = sampleRate)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BRUMVELT_VST3_BUNDLE);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), rate, 512, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// Every output bus enabled, as a multi-output host sets it up.
bool enableAllOutputs (juce::AudioPluginInstance& plugin)
{
    auto layout = plugin.getBusesLayout();

    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();

    return plugin.setBusesLayout (layout);
}

// The plug-in's state as the VST3 host keeps it: the component's chunk inside the host's own
// XML, and in that chunk the plug-in's "PluginState" document.
class StateChunk
{
public:
    explicit StateChunk (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        outer = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr)
            return;

        juce::MemoryBlock component;

        if (! component.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText()))
            return;

        state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    bool isValid() const { return state != nullptr && state->hasTagName ("PluginState"); }

    // Replaces the value of a named parameter inside one section ("ParametersState" or
    // "NotPresetableParams"); false when the section does not carry it.
    bool setValue (const juce::String& section, const juce::String& name, const juce::String& value)
    {
        auto* parameters = findParameters (section);

        if (parameters == nullptr)
            return false;

        for (auto* param : parameters->getChildWithTagNameIterator ("param"))
        {
            if (param->getStringAttribute ("name") == name)
            {
                param->setAttribute ("value", value);
                return true;
            }
        }

        return false;
    }

    juce::String getValue (const juce::String& section, const juce::String& name) const
    {
        if (auto* parameters = const_cast<StateChunk*> (this)->findParameters (section))
            for (auto* param : parameters->getChildWithTagNameIterator ("param"))
                if (param->getStringAttribute ("name") == name)
                    return param->getStringAttribute ("value");

        return {};
    }

    // The pattern at a bank index in the scene's "Sequencer" tree.
    juce::XmlElement* getPattern (int index)
    {
        if (auto* preset = getSectionPreset ("ParametersState"))
            if (auto* extra = preset->getChildByName ("ExtraData"))
                if (auto* sequencer = extra->getChildByName ("Sequencer"))
                    if (auto* patterns = sequencer->getChildByName ("Patterns"))
                        return patterns->getChildElement (index);

        return nullptr;
    }

    // The instrument code the state's drum map gives a note, or an empty text.
    juce::String getDrumMapInstrument (int note)
    {
        if (auto* map = getChild ("DrumMap"))
            for (auto* assign : map->getChildWithTagNameIterator ("assign"))
                if (assign->getIntAttribute ("midiNote", -1) == note)
                    return assign->getStringAttribute ("instrument");

        return {};
    }

    // Replaces the drum map's assignments (note, instrument code).
    void setDrumMap (const std::vector<std::pair<int, juce::String>>& assignments)
    {
        if (auto* map = getChild ("DrumMap"))
        {
            map->deleteAllChildElementsWithTagName ("assign");

            for (const auto& [note, code] : assignments)
            {
                auto* assign = map->createNewChildElement ("assign");
                assign->setAttribute ("midiNote", note);
                assign->setAttribute ("instrument", code);
            }
        }
    }

    // A top-level part of the document, such as "MidiControlMap".
    juce::XmlElement* getChild (const juce::String& tag) { return state != nullptr ? state->getChildByName (tag) : nullptr; }

    void applyTo (juce::AudioPluginInstance& plugin) const
    {
        juce::MemoryBlock component;
        juce::AudioProcessor::copyXmlToBinary (*state, component);

        juce::XmlElement edited (*outer);
        edited.getChildByName ("IComponent")->deleteAllTextElements();
        edited.getChildByName ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (edited, block);
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }

private:
    juce::XmlElement* getSectionPreset (const juce::String& section)
    {
        if (state == nullptr)
            return nullptr;

        if (auto* s = state->getChildByName (section))
            return s->getChildByName ("Preset");

        return nullptr;
    }

    juce::XmlElement* findParameters (const juce::String& section)
    {
        if (auto* preset = getSectionPreset (section))
            return preset->getChildByName ("Parameters");

        return nullptr;
    }

    std::unique_ptr<juce::XmlElement> outer, state;
};

//==============================================================================
struct Voice
{
    const char* code;
    int note;
    int outputBus; // 1-based, as the "Output n" items count

    friend void PrintTo (const Voice& v, std::ostream* os) { *os << v.code << " note " << v.note; }
};

// The factory drum map's notes, each voice sent to an output of its own.
const Voice voices[] = { { "BD", 36, 2 }, { "SD", 38, 3 }, { "LT", 41, 4 }, { "HT", 48, 5 },
                         { "CH", 42, 6 }, { "OH", 46, 7 }, { "CY", 49, 8 } };

constexpr int numVoiceBlocks = 48; // one second at 1000-sample blocks
constexpr int voiceBlockSize = 1000;
constexpr int noteSample = 333;    // inside the first block, so the event's own position counts

// A fresh VST3 with every voice routed to an output of its own, out of the master mix unless
// asked otherwise, and the sequencer off, so that incoming notes sound the voices directly
// (with "Int Seq" on, the default, notes go to the sequencer instead).
std::unique_ptr<juce::AudioPluginInstance> makeRoutedInstance (bool alsoInMasterMix = false)
{
    auto plugin = loadVst3();

    if (plugin == nullptr || ! enableAllOutputs (*plugin))
        return {};

    StateChunk chunk (*plugin);
    EXPECT_TRUE (chunk.isValid());

    if (! chunk.isValid())
        return {};

    EXPECT_TRUE (chunk.setValue ("ParametersState", "Int Seq", "Off"));
    EXPECT_TRUE (chunk.setValue ("NotPresetableParams", "Master Out", "Output 1"));

    for (const auto& v : voices)
    {
        // The instance's own (factory) drum map must send the note to the voice.
        EXPECT_EQ (chunk.getDrumMapInstrument (v.note), v.code) << "note " << v.note;
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Mute", "Off"));
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Solo", "Off"));
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Out", "Output " + juce::String (v.outputBus)));
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Out Routing Enabled",
                                     alsoInMasterMix ? "On" : "Off"));
    }

    chunk.applyTo (*plugin);

    // The instance reads back what was set: the host route really reached the engine.
    StateChunk check (*plugin);
    EXPECT_EQ (check.getValue ("ParametersState", "Int Seq"), "Off");
    EXPECT_EQ (check.getValue ("NotPresetableParams", "SD Out"), "Output 3");
    EXPECT_EQ (check.getValue ("NotPresetableParams", "SD Out Routing Enabled"), alsoInMasterMix ? "On" : "Off");
    EXPECT_EQ (check.getValue ("NotPresetableParams", "Master Out"), "Output 1");

    plugin->prepareToPlay (sampleRate, voiceBlockSize);
    return plugin;
}

// Renders one note-on inside the first block; returns every channel over the whole time.
juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin, int note, int velocity)
{
    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> result (channels, numVoiceBlocks * voiceBlockSize);
    juce::AudioBuffer<float> block (channels, voiceBlockSize);

    for (int b = 0; b < numVoiceBlocks; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), noteSample);
        if (b == 4)
            midi.addEvent (juce::MidiMessage::noteOff (10, note), 0);

        block.clear();
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, b * voiceBlockSize, block, ch, 0, voiceBlockSize);
    }

    return result;
}

// Renders silence until a whole block is exactly zero on every channel: the voices went idle.
// Returns the time that took, or -1 when they are still sounding after the limit.
double secondsUntilSilent (juce::AudioPluginInstance& plugin, double limitSeconds = 20.0)
{
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), voiceBlockSize);

    for (int b = 0; b * voiceBlockSize < limitSeconds * sampleRate; ++b)
    {
        juce::MidiBuffer midi;
        block.clear();
        plugin.processBlock (block, midi);
        float peak = 0.0f;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, voiceBlockSize));

        if (peak == 0.0f)
            return (double) (b * voiceBlockSize) / sampleRate;
    }

    return -1.0;
}

struct Levels
{
    bool finite = true;
    bool silentBeforeNote = true;
    float peakInside = 0.0f;   // on the routed outputs' channels
    float peakOutside = 0.0f;  // on every other channel
    int firstOutsideChannel = -1;
};

Levels measure (const juce::AudioBuffer<float>& audio, std::initializer_list<int> outputBuses)
{
    Levels l;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* data = audio.getReadPointer (ch);
        float peak = 0.0f;

        for (int s = 0; s < audio.getNumSamples(); ++s)
        {
            if (! std::isfinite (data[s]))
                l.finite = false;
            else
                peak = juce::jmax (peak, std::abs (data[s]));

            if (s < noteSample && data[s] != 0.0f)
                l.silentBeforeNote = false;
        }

        const bool routed = std::any_of (outputBuses.begin(), outputBuses.end(),
                                         [ch] (int bus) { return ch / 2 == bus - 1; });

        if (routed)
        {
            l.peakInside = juce::jmax (l.peakInside, peak);
        }
        else if (peak > l.peakOutside)
        {
            l.peakOutside = peak;
            l.firstOutsideChannel = ch;
        }
    }

    return l;
}

class HostVoiceTest : public ::testing::TestWithParam<Voice>
{
};

TEST_P (HostVoiceTest, NoteSoundsOnlyOnItsRoutedOutputAtEveryVelocity)
{
    const auto voice = GetParam();
    auto plugin = makeRoutedInstance();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 32);

    // The ends, the middle and a sweep across the whole range.
    std::vector<int> velocities { 1, 64, 127 };
    for (int v = 8; v < 127; v += 17)
        velocities.push_back (v);

    std::map<int, float> peaks;

    for (int velocity : velocities)
    {
        SCOPED_TRACE ("velocity " + std::to_string (velocity));
        const auto levels = measure (renderNote (*plugin, voice.note, velocity), { voice.outputBus });

        EXPECT_TRUE (levels.finite);
        EXPECT_TRUE (levels.silentBeforeNote);
        // A drum voice at full level stays far below this; anything above is a blow-up.
        EXPECT_LT (levels.peakInside, 2.0f);
        EXPECT_EQ (levels.peakOutside, 0.0f) << "channel " << levels.firstOutsideChannel;
        peaks[velocity] = levels.peakInside;

        // The tail ends in true silence, so the next note starts from nothing.
        EXPECT_GE (secondsUntilSilent (*plugin), 0.0);
    }

    // The metallic voices have a drive threshold, so the softest note may stay silent;
    // from the middle up every voice sounds and grows with velocity.
    EXPECT_GT (peaks[64], 0.01f);
    EXPECT_GT (peaks[64], peaks[1]);
    EXPECT_GT (peaks[127], peaks[64]);
    plugin->releaseResources();
}

// The shared noise and oscillators run freely from an instance's construction, so a later note
// in the same instance meets them elsewhere; the same note in two fresh instances must match.
TEST_P (HostVoiceTest, SameNoteRendersTheSameSamplesInFreshInstances)
{
    const auto voice = GetParam();
    auto first = makeRoutedInstance();
    auto second = makeRoutedInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto a = renderNote (*first, voice.note, 100);
    const auto b = renderNote (*second, voice.note, 100);
    ASSERT_GT (measure (a, { voice.outputBus }).peakInside, 0.0f);

    const int left = 2 * (voice.outputBus - 1);

    for (int ch : { left, left + 1 })
        for (int s = 0; s < a.getNumSamples(); ++s)
            ASSERT_EQ (a.getSample (ch, s), b.getSample (ch, s)) << "channel " << ch << " sample " << s;
}

// With its routing-enabled box ticked a voice also stays in the master mix: it sounds on its
// own output and on the master's, and nowhere else.
TEST_P (HostVoiceTest, VoiceKeptInTheMixSoundsOnItsOutputAndTheMaster)
{
    const auto voice = GetParam();
    auto plugin = makeRoutedInstance (true);
    ASSERT_NE (plugin, nullptr);

    const auto audio = renderNote (*plugin, voice.note, 100);
    const auto both = measure (audio, { 1, voice.outputBus });
    EXPECT_TRUE (both.finite);
    EXPECT_TRUE (both.silentBeforeNote);
    EXPECT_EQ (both.peakOutside, 0.0f) << "channel " << both.firstOutsideChannel;

    // Counting only the voice's own output, the master's channels (0 and 1) carry the rest.
    const auto own = measure (audio, { voice.outputBus });
    EXPECT_GT (own.peakInside, 0.01f);
    EXPECT_GT (own.peakOutside, 0.01f);
    EXPECT_LT (own.peakOutside, 2.0f);
    EXPECT_LT (own.firstOutsideChannel, 2);
}

INSTANTIATE_TEST_SUITE_P (Voices, HostVoiceTest, ::testing::ValuesIn (voices),
                          [] (const auto& info) { return std::string (info.param.code); });

//==============================================================================
// A host transport: fixed tempo, position advancing with every block while it plays.
class HostTransport : public juce::AudioPlayHead
{
public:
    explicit HostTransport (double rate) : hostRate (rate) {}

    const double hostRate;
    double bpm = 120.0;
    double ppq = 0.0;
    juce::int64 timeInSamples = 0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setTimeInSamples (timeInSamples);
        info.setTimeInSeconds ((double) timeInSamples / hostRate);
        info.setIsPlaying (playing);
        return info;
    }

    void advance (int numSamples)
    {
        timeInSamples += numSamples;

        if (playing)
            ppq += (double) numSamples * bpm / (60.0 * hostRate);
    }
};

struct NoteOn
{
    juce::int64 sample; // counted from the first block the host plays
    int note;
    int velocity;

    bool operator== (const NoteOn& o) const { return sample == o.sample && note == o.note && velocity == o.velocity; }
    bool operator< (const NoteOn& o) const { return sample != o.sample ? sample < o.sample : note < o.note; }

    friend std::ostream& operator<< (std::ostream& os, const NoteOn& n)
    {
        return os << "{" << n.sample << ", note " << n.note << ", vel " << n.velocity << "}";
    }
};

// One bar of sixteenths in the pattern's own step text, one row per track.
struct PatternRow
{
    const char* track;
    const char* steps;
};

const PatternRow testPattern[] = { { "GA", "............o..." }, { "BD", "o.......o......." },
                                   { "SD", "....O.......O..." }, { "LT", "................" },
                                   { "HT", "................" }, { "CH", "..o...o...o...o." },
                                   { "OH", ".........x......" }, { "CY", "................" } };

// The drum map the sequencer tests put in the state. The sequencer plays each instrument's
// lowest note: BD 36, SD 38, CH 42, OH 46.
const std::vector<std::pair<int, juce::String>> sequencerDrumMap { { 36, "BD" }, { 47, "BD" }, { 38, "SD" }, { 40, "SD" },
                                                                   { 41, "LT" }, { 48, "HT" }, { 42, "CH" }, { 46, "OH" },
                                                                   { 49, "CY" } };

// What the pattern must send, from its steps alone: a step's note starts on the first sample at
// or after its musical point; a flam's main note follows its grace note by the flam gate of the
// step (0.05 + 0.0045 x grace delay, single precision). Velocities: normal 64, accent 96, the
// global accent adds 32 (capped at 127), a grace note has half the velocity (grace volume 50 %).
std::vector<NoteOn> expectedNoteOns (double rate, double startPpq, double endPpq)
{
    struct Hit { double beat; int note; int velocity; };
    const double stepBeats = 0.25;
    const double flamGate = (double) (0.05f + 0.0045f * 25.0f);
    const Hit bar[] = { { 0 * stepBeats, 36, 64 },  { 2 * stepBeats, 42, 64 },  { 4 * stepBeats, 38, 96 },
                        { 6 * stepBeats, 42, 64 },  { 8 * stepBeats, 36, 64 },  { 9 * stepBeats, 46, 32 },
                        { 9 * stepBeats + stepBeats * flamGate, 46, 64 },
                        { 10 * stepBeats, 42, 64 }, { 12 * stepBeats, 38, 127 }, { 14 * stepBeats, 42, 64 } };

    const double samplesPerBeat = rate * 60.0 / 120.0;
    std::vector<NoteOn> result;

    for (double barStart = 0.0; barStart < endPpq; barStart += 4.0)
        for (const auto& hit : bar)
        {
            const double beat = barStart + hit.beat;

            if (beat < startPpq || beat >= endPpq)
                continue;

            // Points that fall on a sample within rounding noise belong to that sample.
            const auto sample = (juce::int64) std::ceil ((beat - startPpq) * samplesPerBeat - 1.0e-6);
            result.push_back ({ sample, hit.note, hit.velocity });
        }

    std::sort (result.begin(), result.end());
    return result;
}

struct TransportCase
{
    double rate;
    double startPpq;
    int blockSize;

    friend void PrintTo (const TransportCase& c, std::ostream* os)
    {
        *os << c.rate << " Hz, start " << c.startPpq << ", block " << c.blockSize;
    }
};

// A fresh VST3 whose state carries the test pattern in the first slot of the scene's pattern
// bank, with "Int Seq" and "Enable Midi Out" as given.
// A controller taught to a parameter, as MIDI learn stores it in the state.
struct ControllerAssignment
{
    int controller;
    const char* parameter;
};

std::unique_ptr<juce::AudioPluginInstance> makeSequencerInstance (double rate, bool intSeq, bool midiOut,
                                                                 std::vector<ControllerAssignment> controllers = {})
{
    auto plugin = loadVst3 (rate);

    if (plugin == nullptr || ! plugin->producesMidi() || ! enableAllOutputs (*plugin))
        return {};

    StateChunk chunk (*plugin);
    auto* pattern = chunk.getPattern (0);
    auto* tracks = pattern != nullptr ? pattern->getChildByName ("Tracks") : nullptr;
    EXPECT_NE (tracks, nullptr);

    if (tracks == nullptr)
        return {};

    EXPECT_TRUE (chunk.setValue ("ParametersState", "Int Seq", intSeq ? "On" : "Off"));
    EXPECT_TRUE (chunk.setValue ("NotPresetableParams", "Enable Midi Out", midiOut ? "true" : "false"));
    EXPECT_TRUE (chunk.setValue ("NotPresetableParams", "Master Out", "Output 1"));
    chunk.setDrumMap (sequencerDrumMap);

    pattern->setAttribute ("rate", "1/16");
    pattern->setAttribute ("modifier", "Full");
    pattern->setAttribute ("shuffle", 0);
    pattern->setAttribute ("name", "Host Test");

    // Every setting the expected velocities and flam timing rest on.
    auto setChild = [pattern] (const char* tag, std::initializer_list<std::pair<const char*, int>> values)
    {
        auto* child = pattern->getChildByName (tag);

        if (child == nullptr)
            child = pattern->createNewChildElement (tag);

        for (const auto& [name, value] : values)
            child->setAttribute (name, value);
    };

    setChild ("Dynamics", { { "normalVelocity", 64 }, { "accentedVelocity", 96 }, { "globalAccentBoost", 32 } });
    setChild ("Flam", { { "graceDelay", 25 }, { "graceVolume", 50 } });
    setChild ("SubStep", { { "startVolume", 100 }, { "endVolume", 100 } });

    for (const auto& row : testPattern)
    {
        auto* track = tracks->getChildByName (row.track);
        EXPECT_NE (track, nullptr) << row.track;

        if (track != nullptr)
            track->setAttribute ("steps", row.steps);
    }

    if (! controllers.empty())
    {
        auto* map = chunk.getChild ("MidiControlMap");
        EXPECT_NE (map, nullptr);

        if (map == nullptr)
            return {};

        for (const auto& c : controllers)
        {
            auto* assign = map->createNewChildElement ("assign");
            assign->setAttribute ("CC", c.controller);
            assign->setAttribute ("param", c.parameter);
        }
    }

    chunk.applyTo (*plugin);

    if (! controllers.empty())
    {
        StateChunk check (*plugin);
        auto* map = check.getChild ("MidiControlMap");
        EXPECT_TRUE (map != nullptr && map->getNumChildElements() == (int) controllers.size());
    }

    // The instance hands the pattern back: it was taken, not just accepted.
    StateChunk check (*plugin);
    auto* stored = check.getPattern (0);
    EXPECT_NE (stored, nullptr);

    if (stored != nullptr)
        EXPECT_EQ (stored->getChildByName ("Tracks")->getChildByName ("OH")->getStringAttribute ("steps"), ".........x......");

    EXPECT_EQ (check.getDrumMapInstrument (47), "BD");

    return plugin;
}

struct TransportRun
{
    std::vector<NoteOn> noteOns;   // sorted, samples counted from the first block
    std::map<int, int> openNotes;  // note-ons minus note-offs per note
    int noteOnsWhileStopped = 0;
    int misplacedEvents = 0;       // positions outside the block
    juce::int64 playStart = 0;     // the first sample the host plays
    juce::int64 playEnd = 0;       // the first sample after it stopped
    float peak = 0.0f;             // of all audio
};

// MIDI the host sends in, at a sample counted from the first block.
struct HostEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// The host relocates its play position (a loop or a click in the timeline) at a block start.
struct HostJump
{
    juce::int64 sample;
    double ppq;
};

constexpr int prerollBlocks = 3;

// Three blocks parked at the start position, then playing for the given time, then two blocks
// stopped.
TransportRun runTransport (juce::AudioPluginInstance& plugin, double rate, double startPpq, int blockSize, double seconds,
                           const std::vector<HostEvent>& events = {}, const std::vector<HostJump>& jumps = {})
{
    HostTransport transport (rate);
    transport.ppq = startPpq;
    plugin.setPlayHead (&transport);
    plugin.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    TransportRun run;

    const int playBlocks = (int) std::ceil (seconds * rate / blockSize);
    run.playStart = (juce::int64) prerollBlocks * blockSize;
    run.playEnd = run.playStart + (juce::int64) playBlocks * blockSize;

    for (int block = 0; block < prerollBlocks + playBlocks + 2; ++block)
    {
        const juce::int64 now = (juce::int64) block * blockSize;
        transport.playing = now >= run.playStart && now < run.playEnd;

        for (const auto& jump : jumps)
            if (jump.sample == now)
                transport.ppq = jump.ppq;

        juce::MidiBuffer midi;

        for (const auto& e : events)
            if (e.sample >= now && e.sample < now + blockSize)
                midi.addEvent (e.message, (int) (e.sample - now));

        buffer.clear();
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            run.peak = juce::jmax (run.peak, buffer.getMagnitude (ch, 0, blockSize));

        for (const auto meta : midi)
        {
            const auto message = meta.getMessage();

            if (! juce::isPositiveAndBelow (meta.samplePosition, blockSize))
                ++run.misplacedEvents;

            if (message.isNoteOn())
            {
                if (! transport.playing)
                    ++run.noteOnsWhileStopped;

                run.noteOns.push_back ({ now + meta.samplePosition, message.getNoteNumber(), message.getVelocity() });
                ++run.openNotes[message.getNoteNumber()];
            }
            else if (message.isNoteOff())
            {
                --run.openNotes[message.getNoteNumber()];
            }
        }

        transport.advance (blockSize);
    }

    plugin.setPlayHead (nullptr);
    plugin.releaseResources();
    std::sort (run.noteOns.begin(), run.noteOns.end());
    return run;
}

// The pattern's notes between two beat positions, moved to start at a given sample.
std::vector<NoteOn> expectedNoteOnsFrom (juce::int64 firstSample, double rate, double startPpq, double endPpq)
{
    auto notes = expectedNoteOns (rate, startPpq, endPpq);

    for (auto& n : notes)
        n.sample += firstSample;

    return notes;
}

double beatsIn (juce::int64 samples, double rate) { return (double) samples / (rate * 60.0 / 120.0); }

class HostSequencerTest : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P (HostSequencerTest, PatternNotesLeaveOnTheMidiOutputAtTheirSamples)
{
    const auto tc = GetParam();
    // "Live" mode (the default) starts the sequencer where the host starts playing.
    auto plugin = makeSequencerInstance (tc.rate, true, true);
    ASSERT_NE (plugin, nullptr);

    const auto run = runTransport (*plugin, tc.rate, tc.startPpq, tc.blockSize, 4.5);
    EXPECT_EQ (run.misplacedEvents, 0);
    EXPECT_EQ (run.noteOnsWhileStopped, 0);

    const double endPpq = tc.startPpq + beatsIn (run.playEnd - run.playStart, tc.rate);
    const auto expected = expectedNoteOnsFrom (run.playStart, tc.rate, tc.startPpq, endPpq);
    ASSERT_GT (expected.size(), 15u);
    EXPECT_EQ (run.noteOns, expected);

    // The stop ended every note the sequencer had started.
    for (const auto& [note, open] : run.openNotes)
        EXPECT_EQ (open, 0) << "note " << note;

    // The notes also played the voices.
    EXPECT_GT (run.peak, 0.01f);
}

// "Host Link" and "Sequencer Mode" travel in no state and no host slot; a user reaches them
// from the host by MIDI learn. The state carries the learnt controllers, and the host sends them.
constexpr int hostLinkController = 21;
constexpr int sequencerModeController = 20;

// With "Host Link" the sequencer follows a jump of the host's position at once (a loop back
// to beat 2); without it, it keeps its own time from where the host started.
TEST (HostSequencerLinkTest, HostLinkFollowsAJumpOfThePlayPosition)
{
    const double rate = 48000.0;
    const int blockSize = 500;

    for (const bool linked : { true, false })
    {
        SCOPED_TRACE (linked ? "Host Link on" : "Host Link off");
        auto plugin = makeSequencerInstance (rate, true, true, { { hostLinkController, "Host Link" } });
        ASSERT_NE (plugin, nullptr);

        const juce::int64 playStart = prerollBlocks * blockSize;
        const juce::int64 jumpAt = playStart + 200 * blockSize; // beat 4 1/6, just past the bar line
        const auto run = runTransport (*plugin, rate, 0.0, blockSize, 4.0,
                                       { { 0, juce::MidiMessage::controllerEvent (1, hostLinkController, linked ? 127 : 0) } },
                                       { { jumpAt, 2.0 } });
        EXPECT_EQ (run.misplacedEvents, 0);

        auto expected = expectedNoteOnsFrom (playStart, rate, 0.0, beatsIn (jumpAt - playStart, rate));

        if (linked)
        {
            // Beat 2 again from the jump's sample on: the bass drum of step 8 sounds right there.
            const auto after = expectedNoteOnsFrom (jumpAt, rate, 2.0, 2.0 + beatsIn (run.playEnd - jumpAt, rate));
            ASSERT_FALSE (after.empty());
            EXPECT_EQ (after.front(), (NoteOn { jumpAt, 36, 64 }));
            expected.insert (expected.end(), after.begin(), after.end());
        }
        else
        {
            expected = expectedNoteOnsFrom (playStart, rate, 0.0, beatsIn (run.playEnd - playStart, rate));
        }

        EXPECT_EQ (run.noteOns, expected);

        for (const auto& [note, open] : run.openNotes)
            EXPECT_EQ (open, 0) << "note " << note;
    }
}

// "Host" mode: a note from 24 up picks a pattern and plays it from that note's sample at the
// host's tempo; its note-off stops it.
TEST (HostSequencerModeTest, PatternNoteStartsAndStopsThePattern)
{
    const double rate = 48000.0;
    const int blockSize = 256;
    auto plugin = makeSequencerInstance (rate, true, true, { { sequencerModeController, "Sequencer Mode" } });
    ASSERT_NE (plugin, nullptr);

    const juce::int64 playStart = prerollBlocks * blockSize;
    const juce::int64 noteAt = playStart + 10007;
    const juce::int64 releaseAt = noteAt + 100000; // beat 4 1/6 of the pattern: between two steps

    const auto run = runTransport (*plugin, rate, 0.0, blockSize, 4.0,
                                   { { 0, juce::MidiMessage::controllerEvent (1, sequencerModeController, 127) },
                                     { noteAt, juce::MidiMessage::noteOn (1, 24, (juce::uint8) 100) },
                                     { releaseAt, juce::MidiMessage::noteOff (1, 24) } });
    EXPECT_EQ (run.misplacedEvents, 0);
    EXPECT_EQ (run.noteOns, expectedNoteOnsFrom (noteAt, rate, 0.0, beatsIn (releaseAt - noteAt, rate)));

    for (const auto& [note, open] : run.openNotes)
        EXPECT_EQ (open, 0) << "note " << note;
}

// From the bar start with a block size that the step length is no multiple of, from positions
// inside a step, and at 44.1 kHz where every odd sixteenth falls between two samples.
INSTANTIATE_TEST_SUITE_P (Transport, HostSequencerTest,
                          ::testing::Values (TransportCase { 48000.0, 0.0, 512 }, TransportCase { 48000.0, 3.3, 480 },
                                             TransportCase { 48000.0, 1.9, 64 }, TransportCase { 44100.0, 0.0, 441 },
                                             TransportCase { 44100.0, 2.7, 256 }));

//==============================================================================
// What reaches the host's MIDI input with the sequencer on or off and MIDI out enabled or not:
// the sequencer's notes, the incoming MIDI passed through, or nothing.
struct MidiOutCase
{
    bool intSeq;
    bool midiOut;
    enum Expect { sequencerNotes, passThrough, nothing } expect;

    friend void PrintTo (const MidiOutCase& c, std::ostream* os)
    {
        *os << "Int Seq " << (c.intSeq ? "On" : "Off") << ", Midi Out " << (c.midiOut ? "on" : "off");
    }
};

class HostMidiOutTest : public ::testing::TestWithParam<MidiOutCase>
{
};

TEST_P (HostMidiOutTest, MidiOutputFollowsTheSequencerAndTheSwitch)
{
    const auto mc = GetParam();
    auto plugin = makeSequencerInstance (48000.0, mc.intSeq, mc.midiOut);
    ASSERT_NE (plugin, nullptr);

    const juce::int64 incomingAt = prerollBlocks * 512 + 7777;
    const auto run = runTransport (*plugin, 48000.0, 0.0, 512, 2.0,
                                   { { incomingAt, juce::MidiMessage::noteOn (10, 60, (juce::uint8) 90) } });
    EXPECT_EQ (run.misplacedEvents, 0);

    switch (mc.expect)
    {
        case MidiOutCase::sequencerNotes:
            // The pattern as played; the incoming note selects nothing in "Live" mode and is not echoed.
            EXPECT_EQ (run.noteOns, expectedNoteOnsFrom (run.playStart, 48000.0, 0.0, beatsIn (run.playEnd - run.playStart, 48000.0)));
            break;

        case MidiOutCase::passThrough:
            ASSERT_EQ (run.noteOns.size(), 1u);
            EXPECT_EQ (run.noteOns.front(), (NoteOn { incomingAt, 60, 90 }));
            break;

        case MidiOutCase::nothing:
            EXPECT_TRUE (run.noteOns.empty());
            break;
    }

    // With the sequencer on its notes play the voices, whether or not they are sent out.
    if (mc.intSeq)
        EXPECT_GT (run.peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Switches, HostMidiOutTest,
                          ::testing::Values (MidiOutCase { true, true, MidiOutCase::sequencerNotes },
                                             MidiOutCase { true, false, MidiOutCase::nothing },
                                             MidiOutCase { false, true, MidiOutCase::passThrough },
                                             MidiOutCase { false, false, MidiOutCase::nothing }));

//==============================================================================
// Through the built VST3: at the lowest and highest rates a host may offer every voice on its
// own output stays finite and below 2.0 (each rate change starts the voices from rest); a rate
// no host offers leaves the instance silent, the host running and its memory as it was, and
// the instance plays again once prepared at a real rate.
TEST (HostRateTest, EveryVoiceStaysFiniteAtExtremeRatesAndAbsurdRatesAreRefused)
{
    auto plugin = makeRoutedInstance();
    ASSERT_NE (plugin, nullptr);

    for (double rate : { 8000.0, 11025.0, 705600.0, 768000.0 })
    {
        plugin->prepareToPlay (rate, voiceBlockSize);

        for (const auto& v : voices)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << v.code);
            const auto levels = measure (renderNote (*plugin, v.note, 127), { v.outputBus });
            EXPECT_TRUE (levels.finite);
            EXPECT_LT (levels.peakInside, 2.0f);
            EXPECT_GT (levels.peakInside, 0.01f);
        }
    }

    for (double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1.0e9 })
    {
        SCOPED_TRACE (rate);
        const long long before = testing_support::residentBytes();
        plugin->prepareToPlay (rate, voiceBlockSize);
        const auto levels = measure (renderNote (*plugin, voices[6].note, 127), { voices[6].outputBus });
        if (before > 0)
            EXPECT_LT (testing_support::residentBytes() - before, 64LL << 20);
        EXPECT_EQ (levels.peakInside, 0.0f);
        EXPECT_EQ (levels.peakOutside, 0.0f);
        plugin->releaseResources();
    }

    plugin->prepareToPlay (sampleRate, voiceBlockSize);
    EXPECT_GT (measure (renderNote (*plugin, voices[6].note, 127), { voices[6].outputBus }).peakInside, 0.01f);
    plugin->releaseResources();
}

//==============================================================================
// Through our own LV2 host: a maximum block length of 0 or less, or one beyond any block a
// host plays (as a Long of 2^32 too), makes no instance, where the wrapper sized its own
// buffers and the instance's by it (a crash at -1, garbled sound at 0 and 2^32); a large but
// possible one plays the bits an instance announced at the blocks it is given plays.
TEST (Lv2BlockLength, AnUnusableMaximumMakesNoInstanceAndALargeOnePlaysAsUsual)
{
    using host_test::Lv2TestHost;
    const auto render = [] (Lv2TestHost& host)
    {
        std::vector<std::vector<float>> out;
        for (int block = 0; block < 16; ++block)
        {
            std::vector<Lv2TestHost::MidiEvent> midi;
            if (block == 0 || block == 5)
                midi.push_back ({ block == 0 ? 0 : 300, { 0x90, 36, 127 } });
            const auto o = host.run (512, nullptr, midi);
            out.resize (std::max (out.size(), o.audio.size()));
            for (size_t c = 0; c < o.audio.size(); ++c)
                out[c].insert (out[c].end(), o.audio[c].begin(), o.audio[c].end());
        }
        return out;
    };

    Lv2TestHost usual (48000.0, 512);
    ASSERT_TRUE (usual.isValid()) << usual.getError();
    const auto reference = render (usual);
    float peak = 0.0f;
    for (const auto& channel : reference)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.1f);

    for (int64_t announced : { (int64_t) 4096, (int64_t) 65536 })
    {
        SCOPED_TRACE (announced);
        Lv2TestHost host (48000.0, 512, announced);
        ASSERT_TRUE (host.isValid()) << host.getError();
        EXPECT_TRUE (render (host) == reference);
    }

    for (int64_t announced : { (int64_t) 0, (int64_t) -1, (int64_t) INT32_MIN, (int64_t) 65537, (int64_t) 1 << 32, (int64_t) 1 << 40 })
    {
        SCOPED_TRACE (announced);
        Lv2TestHost host (48000.0, 512, announced);
        EXPECT_FALSE (host.isValid());
    }
}

// A VST3 host hands the plug-in a block of fewer than zero samples (a validator's tough test sends
// -50000): the call returns, writes nothing into the host's channels, and the plug-in plays on as
// usual. A block of no samples likewise. Before, the outputs were cleared with the negative count.
TEST (HostVst3Block, ABlockOfNoSamplesOrFewerReturnsAtOnceAndWritesNothing)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, 512);

    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IAudioProcessor* audio = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &audio), Steinberg::kResultOk);
    ASSERT_NE (audio, nullptr);

    constexpr float untouched = 7.0f;
    const int numBuses = component->getBusCount (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
    ASSERT_GT (numBuses, 0);

    for (Steinberg::int32 numSamples : { -50000, -1, 0 })
    {
        std::vector<std::vector<float>> memory;
        std::vector<std::vector<float*>> pointers ((size_t) numBuses);
        std::vector<Steinberg::Vst::AudioBusBuffers> buses ((size_t) numBuses);

        for (int b = 0; b < numBuses; ++b)
        {
            Steinberg::Vst::BusInfo info {};
            component->getBusInfo (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, b, info);

            for (int ch = 0; ch < info.channelCount; ++ch)
                memory.emplace_back (256, untouched);

            buses[(size_t) b].numChannels = info.channelCount;
        }

        size_t next = 0;

        for (int b = 0; b < numBuses; ++b)
        {
            for (int ch = 0; ch < buses[(size_t) b].numChannels; ++ch)
                pointers[(size_t) b].push_back (memory[next++].data());

            buses[(size_t) b].channelBuffers32 = pointers[(size_t) b].data();
        }

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = numSamples;
        data.numOutputs = numBuses;
        data.outputs = buses.data();

        audio->process (data);

        for (const auto& channel : memory)
            for (float sample : channel)
                ASSERT_EQ (sample, untouched) << numSamples;
    }

    audio->release();

    // The next block through the host plays a note as usual.
    juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), 512);
    float peak = 0.0f;

    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127), 0);

        block.clear();
        plugin->processBlock (block, midi);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            peak = juce::jmax (peak, block.getMagnitude (ch, 0, 512));
    }

    EXPECT_GT (peak, 0.0f);
    plugin->releaseResources();
}

} // namespace
