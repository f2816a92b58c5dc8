#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>

// Drives the built VST3 as a host does: it edits the plug-in's own state chunk (the only host
// route to routing, "Int Seq" and the patterns), plays MIDI in, runs a transport and reads back
// audio and MIDI.
namespace
{
constexpr double sampleRate = 48000.0;

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BRUMVELT_VST3_BUNDLE);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, 512, error);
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

// A fresh VST3 with every voice routed to its own output only (out of the master mix) and the
// sequencer off, so that incoming notes sound the voices directly.
std::unique_ptr<juce::AudioPluginInstance> makeRoutedInstance()
{
    auto plugin = loadVst3();

    if (plugin == nullptr || ! enableAllOutputs (*plugin))
        return {};

    StateChunk chunk (*plugin);
    EXPECT_TRUE (chunk.isValid());

    if (! chunk.isValid())
        return {};

    EXPECT_TRUE (chunk.setValue ("ParametersState", "Int Seq", "Off"));

    for (const auto& v : voices)
    {
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Out", "Output " + juce::String (v.outputBus)));
        EXPECT_TRUE (chunk.setValue ("NotPresetableParams", juce::String (v.code) + " Out Routing Enabled", "Off"));
    }

    chunk.applyTo (*plugin);

    // The instance reads back what was set: the host route really reached the engine.
    StateChunk check (*plugin);
    EXPECT_EQ (check.getValue ("ParametersState", "Int Seq"), "Off");
    EXPECT_EQ (check.getValue ("NotPresetableParams", "SD Out"), "Output 3");
    EXPECT_EQ (check.getValue ("NotPresetableParams", "SD Out Routing Enabled"), "Off");

    plugin->prepareToPlay (sampleRate, voiceBlockSize);
    return plugin;
}

// Renders one note-on at the start of the first block; returns every channel over the whole time.
juce::AudioBuffer<float> renderNote (juce::AudioPluginInstance& plugin, int note, int velocity)
{
    const int channels = plugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> result (channels, numVoiceBlocks * voiceBlockSize);
    juce::AudioBuffer<float> block (channels, voiceBlockSize);

    for (int b = 0; b < numVoiceBlocks; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), 0);
        if (b == 4)
            midi.addEvent (juce::MidiMessage::noteOff (10, note), 0);

        block.clear();
        plugin.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, b * voiceBlockSize, block, ch, 0, voiceBlockSize);
    }

    return result;
}

struct Levels
{
    bool finite = true;
    float peakInside = 0.0f;   // on the routed output's two channels
    float peakOutside = 0.0f;  // on every other channel
    int firstOutsideChannel = -1;
};

Levels measure (const juce::AudioBuffer<float>& audio, int outputBus)
{
    Levels l;
    const int left = 2 * (outputBus - 1);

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
        }

        if (ch == left || ch == left + 1)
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
        const auto levels = measure (renderNote (*plugin, voice.note, velocity), voice.outputBus);

        EXPECT_TRUE (levels.finite);
        // A drum voice at full level stays far below this; anything above is a blow-up.
        EXPECT_LT (levels.peakInside, 2.0f);
        EXPECT_EQ (levels.peakOutside, 0.0f) << "channel " << levels.firstOutsideChannel;
        peaks[velocity] = levels.peakInside;
    }

    // The metallic voices have a drive threshold, so the softest note may stay silent;
    // from the middle up every voice sounds and grows with velocity.
    EXPECT_GT (peaks[64], 0.01f);
    EXPECT_GT (peaks[64], peaks[1]);
    EXPECT_GT (peaks[127], peaks[64]);
    plugin->releaseResources();
}

TEST_P (HostVoiceTest, SameNoteRendersTheSameSamplesInFreshInstances)
{
    const auto voice = GetParam();
    auto first = makeRoutedInstance();
    auto second = makeRoutedInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    const auto a = renderNote (*first, voice.note, 100);
    const auto b = renderNote (*second, voice.note, 100);
    ASSERT_GT (measure (a, voice.outputBus).peakInside, 0.0f);

    const int left = 2 * (voice.outputBus - 1);

    for (int ch : { left, left + 1 })
        for (int s = 0; s < a.getNumSamples(); ++s)
            ASSERT_EQ (a.getSample (ch, s), b.getSample (ch, s)) << "channel " << ch << " sample " << s;
}

INSTANTIATE_TEST_SUITE_P (Voices, HostVoiceTest, ::testing::ValuesIn (voices),
                          [] (const auto& info) { return std::string (info.param.code); });
} // namespace
