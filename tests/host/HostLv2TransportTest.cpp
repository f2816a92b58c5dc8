#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostLoading.h"
#include "Lv2TestHost.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// The built LV2 driven by a minimal host of our own (lilv), as hosts that JUCE's hosting does not
// imitate drive it: a transport given in bars and beats only and sent when it changes (Ardour),
// the bundle's preset description read by a host, the plug-in's window opened and closed; and the
// VST3 under JUCE's hosting for the sequencer's timing against a host's note.
namespace
{
using host_test::Lv2TestHost;

// The instance's state document inside its LV2 state text ("<size>.<base64>" of the chunk).
std::unique_ptr<juce::XmlElement> stateDocument (const juce::String& stateText)
{
    juce::MemoryBlock chunk;

    if (! chunk.fromBase64Encoding (stateText))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

juce::String stateText (const juce::XmlElement& document)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (document, chunk);
    return chunk.toBase64Encoding();
}

juce::XmlElement* findParam (juce::XmlElement& document, const juce::String& section, const juce::String& name)
{
    if (auto* s = document.getChildByName (section))
        if (auto* preset = s->getChildByName ("Preset"))
            if (auto* parameters = preset->getChildByName ("Parameters"))
                for (auto* param : parameters->getChildWithTagNameIterator ("param"))
                    if (param->getStringAttribute ("name") == name)
                        return param;

    return nullptr;
}

// A parameter by name wherever the document keeps it.
juce::XmlElement* findAnyParam (juce::XmlElement& element, const juce::String& name)
{
    if (element.hasTagName ("param") && element.getStringAttribute ("name") == name)
        return &element;

    for (auto* child : element.getChildIterator())
        if (auto* found = findAnyParam (*child, name))
            return found;

    return nullptr;
}

juce::XmlElement* findEditorParam (juce::XmlElement& document, const juce::String& name)
{
    if (auto* editor = document.getChildByName ("Editor"))
        if (auto* preset = editor->getChildByName ("Preset"))
            if (auto* parameters = preset->getChildByName ("Parameters"))
                for (auto* param : parameters->getChildWithTagNameIterator ("param"))
                    if (param->getStringAttribute ("name") == name)
                        return param;

    return nullptr;
}

// "Int Seq" as given, master on "Output 1", and the first pattern of the bank a single bass drum
// on its first step (or on the steps given), so that the first sound of the instance is that hit.
bool prepareDocument (juce::XmlElement& document, bool intSeq, const char* bassDrumSteps = "o...............")
{
    auto* seq = findParam (document, "ParametersState", "Int Seq");
    auto* master = findParam (document, "NotPresetableParams", "Master Out");

    if (seq == nullptr || master == nullptr)
        return false;

    seq->setAttribute ("value", intSeq ? "On" : "Off");
    master->setAttribute ("value", "Output 1");

    auto* preset = document.getChildByName ("ParametersState")->getChildByName ("Preset");
    auto* extra = preset != nullptr ? preset->getChildByName ("ExtraData") : nullptr;
    auto* sequencer = extra != nullptr ? extra->getChildByName ("Sequencer") : nullptr;
    auto* patterns = sequencer != nullptr ? sequencer->getChildByName ("Patterns") : nullptr;
    auto* pattern = patterns != nullptr ? patterns->getChildElement (0) : nullptr;
    auto* tracks = pattern != nullptr ? pattern->getChildByName ("Tracks") : nullptr;

    if (tracks == nullptr)
        return false;

    pattern->setAttribute ("rate", "1/16");
    pattern->setAttribute ("shuffle", 0);

    const auto empty = juce::String::repeatedString (".", (int) std::strlen (bassDrumSteps));

    for (auto* track : tracks->getChildIterator())
        track->setAttribute ("steps", track->hasTagName ("BD") ? juce::String (bassDrumSteps) : empty);

    return true;
}

bool prepareInstance (Lv2TestHost& host, bool intSeq)
{
    auto document = stateDocument (host.saveState());
    return document != nullptr && prepareDocument (*document, intSeq) && host.restoreState (stateText (*document));
}

// The first sample of any output channel that is not silent, counted from the first block.
struct Listener
{
    juce::int64 firstSound = -1;
    juce::int64 now = 0;

    void take (const Lv2TestHost::Output& out, int numSamples)
    {
        for (int s = 0; s < numSamples && firstSound < 0; ++s)
            for (const auto& channel : out.audio)
                if (std::abs (channel[(size_t) s]) > 1.0e-6f)
                {
                    firstSound = now + s;
                    break;
                }

        now += numSamples;
    }

    void take (const juce::AudioBuffer<float>& buffer)
    {
        for (int s = 0; s < buffer.getNumSamples() && firstSound < 0; ++s)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (std::abs (buffer.getSample (ch, s)) > 1.0e-6f)
                {
                    firstSound = now + s;
                    break;
                }

        now += buffer.getNumSamples();
    }
};

struct BarBeatCase
{
    double rate;
    int64_t bar;
    float barBeat, beatsPerBar;
    int32_t beatUnit;

    friend void PrintTo (const BarBeatCase& c, std::ostream* os)
    {
        *os << c.rate << " Hz, bar " << c.bar << " beat " << c.barBeat << " of " << c.beatsPerBar << "/" << c.beatUnit;
    }
};

class Lv2BarBeatTransport : public ::testing::TestWithParam<BarBeatCase>
{
};

// Ardour's position carries the bar, the beat in the bar, the meter, the tempo, the speed and the
// frame, and no beat count; it is sent when the transport starts and not again while it runs on.
// The sequencer plays from there, and the pattern's first hit sounds on the sample where a note
// the host sends for the same position sounds.
TEST_P (Lv2BarBeatTransport, FirstPatternHitSoundsWithTheHostsNoteForTheSamePosition)
{
    const auto c = GetParam();
    constexpr int blockSize = 256;
    constexpr float bpm = 120.0f;
    const double samplesPerQuarter = c.rate * 60.0 / bpm;

    // The pattern (four quarter notes) starts again at the next multiple of four quarters.
    const double ppq = ((double) c.bar * c.beatsPerBar + c.barBeat) * 4.0 / c.beatUnit;
    const double nextStart = std::ceil (ppq / 4.0) * 4.0;
    const auto barLine = (juce::int64) std::llround ((nextStart - ppq) * samplesPerQuarter) + blockSize; // after one stopped block

    Lv2TestHost sequencer (c.rate, blockSize), reference (c.rate, blockSize);
    ASSERT_TRUE (sequencer.isValid()) << sequencer.getError().toStdString();
    ASSERT_TRUE (reference.isValid()) << reference.getError().toStdString();
    ASSERT_TRUE (prepareInstance (sequencer, true));
    ASSERT_TRUE (prepareInstance (reference, false));

    Lv2TestHost::Position position;
    position.bar = c.bar;
    position.barBeat = c.barBeat;
    position.beatsPerBar = c.beatsPerBar;
    position.beatUnit = c.beatUnit;
    position.beatsPerMinute = bpm;
    position.frame = 0;
    position.speed = 0.0f;

    Listener played, heard;
    const auto totalBlocks = (int) ((barLine + (juce::int64) c.rate) / blockSize) + 1;

    for (int block = 0; block < totalBlocks; ++block)
    {
        const juce::int64 start = (juce::int64) block * blockSize;
        const Lv2TestHost::Position* sent = nullptr;

        // Parked for a block, then rolling: a position only when the transport changes.
        if (block == 0)
            sent = &position;

        Lv2TestHost::Position rolling = position;

        if (block == 1)
        {
            rolling.speed = 1.0f;
            sent = &rolling;
        }

        played.take (sequencer.run (blockSize, sent), blockSize);

        std::vector<Lv2TestHost::MidiEvent> note;

        if (barLine >= start && barLine < start + blockSize)
            note.push_back ({ (int) (barLine - start), { 0x90, 36, 64 } });

        heard.take (reference.run (blockSize, sent, note), blockSize);
    }

    ASSERT_GE (heard.firstSound, barLine) << "the host's note did not sound";
    ASSERT_GE (played.firstSound, 0) << "the sequencer did not play";
    EXPECT_LE (std::abs (played.firstSound - heard.firstSound), 1)
        << "first hit at " << played.firstSound << ", the host's note at " << heard.firstSound << ", bar line " << barLine;
}

INSTANTIATE_TEST_SUITE_P (Positions, Lv2BarBeatTransport,
                          ::testing::Values (BarBeatCase { 44100.0, 0, 3.5f, 4.0f, 4 },  // half a beat before the first bar line
                                             BarBeatCase { 48000.0, 3, 2.0f, 4.0f, 4 },  // two beats into bar 4
                                             BarBeatCase { 96000.0, 2, 1.0f, 3.0f, 4 },  // 3/4: quarter 7, a quarter before the pattern starts again
                                             BarBeatCase { 48000.0, 1, 2.0f, 6.0f, 8 })); // 6/8: two eighths into bar 2, on the pattern's start

// The VST3 under JUCE's hosting, which gives the position at every block: the same rule at 44.1,
// 48 and 96 kHz.
class EveryBlockPlayHead : public juce::AudioPlayHead
{
public:
    double ppq = 0.0;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }
};

std::unique_ptr<juce::AudioPluginInstance> makeVst3 (double rate, int blockSize, bool intSeq)
{
    juce::PluginDescription description;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin ("VST3", description, error, {}, rate, blockSize);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return {};

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    bool prepared = false;
    EXPECT_TRUE (host_test::editInstanceState (state, [&] (juce::XmlElement& document) { prepared = prepareDocument (document, intSeq); }));
    EXPECT_TRUE (prepared);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    return plugin;
}

TEST (Vst3Transport, FirstPatternHitSoundsWithTheHostsNoteForTheSamePosition)
{
    constexpr int blockSize = 256;
    constexpr double startPpq = 3.5; // half a beat before the pattern starts again

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto barLine = (juce::int64) std::llround (0.5 * rate * 60.0 / 120.0) + blockSize; // after one stopped block
        auto sequencer = makeVst3 (rate, blockSize, true);
        auto reference = makeVst3 (rate, blockSize, false);
        ASSERT_TRUE (sequencer != nullptr && reference != nullptr);

        EveryBlockPlayHead transport;
        transport.ppq = startPpq;
        Listener played, heard;

        for (auto* plugin : { sequencer.get(), reference.get() })
        {
            plugin->setPlayHead (&transport);
            plugin->prepareToPlay (rate, blockSize);
        }

        juce::AudioBuffer<float> buffer (sequencer->getTotalNumOutputChannels(), blockSize);
        const int totalBlocks = (int) ((barLine + (juce::int64) rate) / blockSize) + 1;

        for (int block = 0; block < totalBlocks; ++block)
        {
            const juce::int64 start = (juce::int64) block * blockSize;
            transport.playing = block > 0;
            transport.ppq = startPpq + (double) juce::jmax ((juce::int64) 0, start - blockSize) * 120.0 / (60.0 * rate);

            juce::MidiBuffer none;
            buffer.clear();
            sequencer->processBlock (buffer, none);
            played.take (buffer);

            juce::MidiBuffer note;

            if (barLine >= start && barLine < start + blockSize)
                note.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 64), (int) (barLine - start));

            buffer.clear();
            reference->processBlock (buffer, note);
            heard.take (buffer);
        }

        for (auto* plugin : { sequencer.get(), reference.get() })
        {
            plugin->releaseResources();
            plugin->setPlayHead (nullptr);
        }

        ASSERT_GE (heard.firstSound, barLine) << "the host's note did not sound";
        ASSERT_GE (played.firstSound, 0) << "the sequencer did not play";
        EXPECT_LE (std::abs (played.firstSound - heard.firstSound), 1)
            << "first hit at " << played.firstSound << ", the host's note at " << heard.firstSound << ", bar line " << barLine;
    }
}

// A host that compensates the instance's latency as Ardour does hands it its notes that many
// samples early and reports the position of the output; one that does not hands them over at
// their own time. The instances take the host's rule from BRUMVELT_HOST_TIMING ("output" for
// the first kind), read when an instance is made.
class HostTimingScope
{
public:
    explicit HostTimingScope (bool positionOfOutput)
    {
        setenv ("BRUMVELT_HOST_TIMING", positionOfOutput ? "output" : "input", 1);
    }

    ~HostTimingScope() { unsetenv ("BRUMVELT_HOST_TIMING"); }
};

bool switchLimiter (juce::XmlElement& document, bool on)
{
    auto* limiter = findParam (document, "ParametersState", "Master Limiter Active");

    if (limiter == nullptr)
        return false;

    limiter->setAttribute ("value", on ? "On" : "Off");
    return true;
}

struct HostTimingCase
{
    bool positionOfOutput, limiter;
    double rate;

    friend void PrintTo (const HostTimingCase& c, std::ostream* os)
    {
        *os << (c.positionOfOutput ? "notes early, position of the output" : "notes on time, position of the input")
            << (c.limiter ? ", limiter on, " : ", limiter off, ") << c.rate << " Hz";
    }
};

const auto hostTimingCases = ::testing::Values (HostTimingCase { true, false, 48000.0 },
                                                HostTimingCase { true, true, 48000.0 },
                                                HostTimingCase { true, true, 44100.0 },
                                                HostTimingCase { false, false, 48000.0 },
                                                HostTimingCase { false, true, 48000.0 });

class Lv2HostTiming : public ::testing::TestWithParam<HostTimingCase>
{
};

// The transport starts half a beat before the pattern's bar line; the host's note for that bar
// line goes in when the host's rule puts it, and the pattern's hit sounds on the sample where
// the note sounds, whatever the latency.
TEST_P (Lv2HostTiming, PatternHitsSoundWithTheHostsNotes)
{
    const auto c = GetParam();
    constexpr int blockSize = 256;
    const HostTimingScope timing (c.positionOfOutput);
    const double samplesPerQuarter = c.rate * 60.0 / 120.0;
    const auto barLine = (juce::int64) std::llround (0.5 * samplesPerQuarter) + blockSize; // on the output's time line

    Lv2TestHost sequencer (c.rate, blockSize), reference (c.rate, blockSize);
    ASSERT_TRUE (sequencer.isValid()) << sequencer.getError().toStdString();
    ASSERT_TRUE (reference.isValid()) << reference.getError().toStdString();

    for (auto* host : { &sequencer, &reference })
    {
        auto document = stateDocument (host->saveState());
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (prepareDocument (*document, host == &sequencer));
        ASSERT_TRUE (switchLimiter (*document, c.limiter));
        ASSERT_TRUE (host->restoreState (stateText (*document)));
    }

    Lv2TestHost::Position position;
    position.bar = 0;
    position.barBeat = 3.5f;
    position.beatsPerBar = 4.0f;
    position.beatUnit = 4;
    position.beatsPerMinute = 120.0f;
    position.frame = 0;
    position.speed = 0.0f;

    // Parked until both report the latency of their state (it reaches the host from the
    // instance's message thread); that is what the host compensates from then on.
    juce::int64 latency = 0;
    const auto settled = [&c] (float reported) { return c.limiter ? reported > 100.0f : reported > 0.0f; };
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < giveUp)
    {
        sequencer.run (blockSize, &position);
        reference.run (blockSize, &position);

        if (settled (sequencer.getReportedLatency()) && settled (reference.getReportedLatency()))
            break;

        juce::Thread::sleep (2);
    }

    latency = (juce::int64) std::lround (sequencer.getReportedLatency());
    ASSERT_TRUE (settled ((float) latency)) << "latency " << latency;
    ASSERT_EQ (latency, (juce::int64) std::lround (reference.getReportedLatency()));

    Listener played, heard;
    const auto totalBlocks = (int) ((barLine + (juce::int64) c.rate / 2) / blockSize) + 1;

    for (int block = 0; block < totalBlocks; ++block)
    {
        const juce::int64 start = (juce::int64) block * blockSize;
        const Lv2TestHost::Position* sent = block == 0 ? &position : nullptr;
        Lv2TestHost::Position rolling = position;

        if (block == 1)
        {
            rolling.speed = 1.0f;
            sent = &rolling;
        }

        played.take (sequencer.run (blockSize, sent), blockSize);

        std::vector<Lv2TestHost::MidiEvent> note;
        const auto noteAt = barLine - (c.positionOfOutput ? latency : 0);

        if (block > 0 && noteAt >= start && noteAt < start + blockSize)
            note.push_back ({ (int) (noteAt - start), { 0x90, 36, 64 } });

        heard.take (reference.run (blockSize, sent, note), blockSize);
    }

    ASSERT_GE (heard.firstSound, 0) << "the host's note did not sound";
    ASSERT_GE (played.firstSound, 0) << "the sequencer did not play";
    EXPECT_LE (std::abs (played.firstSound - heard.firstSound), 1)
        << "hit at " << played.firstSound << ", the host's note at " << heard.firstSound << ", latency " << latency;
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2HostTiming, hostTimingCases);

class Vst3HostTiming : public ::testing::TestWithParam<HostTimingCase>
{
};

// The same under JUCE's hosting of the VST3, with the position given at every block; then a
// start from the bar line itself still sounds the pattern's first hit in the first block.
TEST_P (Vst3HostTiming, PatternHitsSoundWithTheHostsNotes)
{
    const auto c = GetParam();
    constexpr int blockSize = 256;
    const HostTimingScope timing (c.positionOfOutput);

    for (const double startPpq : { 3.5, 0.0 })
    {
        SCOPED_TRACE (startPpq);
        const double samplesPerQuarter = c.rate * 60.0 / 120.0;
        const auto barLine = (juce::int64) std::llround ((startPpq > 0.0 ? 4.0 - startPpq : 0.0) * samplesPerQuarter) + blockSize;

        std::unique_ptr<juce::AudioPluginInstance> plugins[2];

        for (int i = 0; i < 2; ++i)
        {
            juce::PluginDescription description;
            juce::String error;
            plugins[i] = host_test::loadBuiltPlugin ("VST3", description, error, {}, c.rate, blockSize);
            ASSERT_NE (plugins[i], nullptr) << error;
            // Prepared first, so that the only latency change to wait for is the state's.
            plugins[i]->prepareToPlay (c.rate, blockSize);

            juce::MemoryBlock state;
            plugins[i]->getStateInformation (state);
            bool prepared = false;
            ASSERT_TRUE (host_test::editInstanceState (state, [&] (juce::XmlElement& document) {
                prepared = prepareDocument (document, i == 0) && switchLimiter (document, c.limiter);
            }));
            ASSERT_TRUE (prepared);
            plugins[i]->setStateInformation (state.getData(), (int) state.getSize());
        }

        auto& sequencer = *plugins[0];
        auto& reference = *plugins[1];
        EveryBlockPlayHead transport;
        Listener played, heard;

        for (auto* plugin : { &sequencer, &reference })
            plugin->setPlayHead (&transport);

        juce::AudioBuffer<float> buffer (sequencer.getTotalNumOutputChannels(), blockSize);
        const int totalBlocks = (int) ((barLine + (juce::int64) c.rate / 2) / blockSize) + 1;

        // Parked until both report the latency of their state.
        const auto settled = [&c] (int reported) { return c.limiter ? reported > 100 : reported > 0; };
        const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
        transport.ppq = startPpq;
        transport.playing = false;

        while (juce::Time::getMillisecondCounter() < giveUp)
        {
            for (auto* plugin : { &sequencer, &reference })
            {
                juce::MidiBuffer none;
                buffer.clear();
                plugin->processBlock (buffer, none);
            }

            if (settled (sequencer.getLatencySamples()) && settled (reference.getLatencySamples()))
                break;

            testing_support::pumpMessages (2);
        }

        const juce::int64 latency = sequencer.getLatencySamples();
        ASSERT_TRUE (settled ((int) latency)) << "latency " << latency;
        ASSERT_EQ (latency, reference.getLatencySamples());

        for (int block = 0; block < totalBlocks; ++block)
        {
            const juce::int64 start = (juce::int64) block * blockSize;
            transport.playing = block > 0;
            transport.ppq = startPpq + (double) juce::jmax ((juce::int64) 0, start - blockSize) / samplesPerQuarter;

            juce::MidiBuffer none;
            buffer.clear();
            sequencer.processBlock (buffer, none);
            played.take (buffer);

            juce::MidiBuffer note;
            const auto noteAt = barLine - (c.positionOfOutput ? latency : 0);

            if (block > 0 && noteAt >= start && noteAt < start + blockSize)
                note.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 64), (int) (noteAt - start));

            buffer.clear();
            reference.processBlock (buffer, note);
            heard.take (buffer);
        }

        for (auto* plugin : { &sequencer, &reference })
        {
            plugin->releaseResources();
            plugin->setPlayHead (nullptr);
        }

        ASSERT_GE (played.firstSound, 0) << "the sequencer did not play";

        if (startPpq > 0.0)
        {
            ASSERT_GE (heard.firstSound, 0) << "the host's note did not sound";
            EXPECT_LE (std::abs (played.firstSound - heard.firstSound), 1)
                << "hit at " << played.firstSound << ", the host's note at " << heard.firstSound << ", latency " << latency;
        }
        else
        {
            // Started on the bar line: the first hit comes in the first rolling block, its
            // sound the latency after it.
            EXPECT_GE (played.firstSound, blockSize);
            EXPECT_LE (played.firstSound, blockSize + latency + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, Vst3HostTiming, hostTimingCases);

// Ardour's VST3 play-head: the position in quarter notes rounded to Ardour's tick (1/1920 of a
// quarter note, 12.5 samples at 120 BPM and 48 kHz), the position in samples exact from bar 1 on
// and held at 0 before it; the position is the output's and the host's notes come the latency
// early. Its transport starts 768 samples before bar 1 in blocks of 760 and 8 samples.
class RoundingPlayHead : public juce::AudioPlayHead
{
public:
    double samplesPerQuarter = 24000.0;
    juce::int64 outputSample = 0; // relative to bar 1
    bool playing = false;
    double loopEnd = 0.0;         // quarter notes; a loop from bar 1 while above 0

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (std::round ((double) outputSample / samplesPerQuarter * 1920.0) / 1920.0);
        info.setTimeInSamples (juce::jmax ((juce::int64) 0, outputSample));
        info.setIsPlaying (playing);

        if (loopEnd > 0.0)
        {
            info.setIsLooping (true);
            info.setLoopPoints (LoopPoints { 0.0, loopEnd });
        }

        return info;
    }
};

// How many samples later (negative: earlier) `played` sounds what `heard` sounds from `at` on:
// the lag with the best normalised correlation over the attack of a hit.
int lagOfHit (const std::vector<float>& played, const std::vector<float>& heard, juce::int64 at)
{
    constexpr int window = 2048, maxLag = 64;
    int best = 0;
    double bestScore = -2.0;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double cross = 0.0, energyPlayed = 0.0, energyHeard = 0.0;

        for (juce::int64 t = at - 16; t < at + window; ++t)
        {
            const auto p = t + lag;

            if (t < 0 || p < 0 || t >= (juce::int64) heard.size() || p >= (juce::int64) played.size())
                continue;

            cross += (double) played[(size_t) p] * heard[(size_t) t];
            energyPlayed += (double) played[(size_t) p] * played[(size_t) p];
            energyHeard += (double) heard[(size_t) t] * heard[(size_t) t];
        }

        const double score = energyPlayed > 0.0 && energyHeard > 0.0 ? cross / std::sqrt (energyPlayed * energyHeard) : -1.0;

        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }

    return best;
}

struct RoundedHostCase
{
    bool limiter, hostLink;

    friend void PrintTo (const RoundedHostCase& c, std::ostream* os)
    {
        *os << (c.limiter ? "limiter on" : "limiter off") << (c.hostLink ? ", Host Link on" : ", Host Link off");
    }
};

class Vst3HostTimingRounded : public ::testing::TestWithParam<RoundedHostCase>
{
};

// A bass drum on every quarter note against the host's notes for the same quarters (on another
// instance), in a host like Ardour's VST3: the first hit comes from the block before bar 1,
// whose position is rounded; from the second on every hit sounds within 2 samples of the
// host's note, with and without Host Link.
TEST_P (Vst3HostTimingRounded, HitsFromTheSecondOnSoundWithTheHostsNotes)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 1024;
    constexpr juce::int64 preRoll = 768;
    constexpr int hits = 5;
    const HostTimingScope timing (true);
    const double samplesPerQuarter = rate * 60.0 / 120.0;

    std::unique_ptr<juce::AudioPluginInstance> plugins[2];

    for (int i = 0; i < 2; ++i)
    {
        juce::PluginDescription description;
        juce::String error;
        plugins[i] = host_test::loadBuiltPlugin ("VST3", description, error, {}, rate, maxBlock);
        ASSERT_NE (plugins[i], nullptr) << error;
        plugins[i]->prepareToPlay (rate, maxBlock);

        juce::MemoryBlock state;
        plugins[i]->getStateInformation (state);
        bool prepared = false;
        ASSERT_TRUE (host_test::editInstanceState (state, [&] (juce::XmlElement& document) {
            auto* hostLink = findAnyParam (document, "Host Link");

            prepared = prepareDocument (document, i == 0, "o...o...o...o...") && switchLimiter (document, c.limiter)
                       && hostLink != nullptr;

            if (hostLink != nullptr)
                hostLink->setAttribute ("value", c.hostLink ? "On" : "Off");
        }));
        ASSERT_TRUE (prepared);
        plugins[i]->setStateInformation (state.getData(), (int) state.getSize());
    }

    auto& sequencer = *plugins[0];
    auto& reference = *plugins[1];
    RoundingPlayHead transport;
    transport.samplesPerQuarter = samplesPerQuarter;
    transport.outputSample = -preRoll;

    for (auto* plugin : { &sequencer, &reference })
        plugin->setPlayHead (&transport);

    juce::AudioBuffer<float> buffer (sequencer.getTotalNumOutputChannels(), maxBlock);

    // Parked before bar 1 until both report the latency of their state.
    const auto settled = [&c] (int reported) { return c.limiter ? reported > 100 : reported > 0; };
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;

    while (juce::Time::getMillisecondCounter() < giveUp)
    {
        for (auto* plugin : { &sequencer, &reference })
        {
            juce::MidiBuffer none;
            buffer.setSize (buffer.getNumChannels(), maxBlock, false, false, true);
            buffer.clear();
            plugin->processBlock (buffer, none);
        }

        if (settled (sequencer.getLatencySamples()) && settled (reference.getLatencySamples()))
            break;

        testing_support::pumpMessages (2);
    }

    const juce::int64 latency = sequencer.getLatencySamples();
    ASSERT_TRUE (settled ((int) latency)) << "latency " << latency;
    ASSERT_EQ (latency, reference.getLatencySamples());

    // Rolling, recorded from the first rolling block on (index = output sample + preRoll).
    std::vector<float> played, heard;
    const auto end = (juce::int64) std::llround (hits * samplesPerQuarter) + maxBlock;
    transport.playing = true;

    const auto record = [] (std::vector<float>& into, const juce::AudioBuffer<float>& from) {
        for (int s = 0; s < from.getNumSamples(); ++s)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < from.getNumChannels(); ++ch)
                sum += from.getSample (ch, s);

            into.push_back (sum);
        }
    };

    for (juce::int64 start = -preRoll; start < end;)
    {
        const int length = start == -preRoll ? 760 : (start < 0 ? (int) -start : maxBlock);
        transport.outputSample = start;

        buffer.setSize (buffer.getNumChannels(), length, false, false, true);
        juce::MidiBuffer none;
        buffer.clear();
        sequencer.processBlock (buffer, none);
        record (played, buffer);

        juce::MidiBuffer notes;

        for (int k = 0; k < hits; ++k)
        {
            const auto noteAt = (juce::int64) std::llround (k * samplesPerQuarter) - latency;

            if (noteAt >= start && noteAt < start + length)
                notes.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), (int) (noteAt - start));
        }

        buffer.clear();
        reference.processBlock (buffer, notes);
        record (heard, buffer);
        start += length;
    }

    for (auto* plugin : { &sequencer, &reference })
    {
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }

    // The host's notes sound on the quarter notes of the output.
    const auto firstHeard = std::find_if (heard.begin(), heard.end(), [] (float v) { return std::abs (v) > 1.0e-6f; });
    ASSERT_NE (firstHeard, heard.end()) << "the host's notes did not sound";
    ASSERT_LE (std::abs ((juce::int64) (firstHeard - heard.begin()) - preRoll), 1) << "latency " << latency;
    ASSERT_TRUE (std::any_of (played.begin(), played.end(), [] (float v) { return std::abs (v) > 1.0e-6f; }))
        << "the sequencer did not play";

    // The first hit comes from a rounded position: within a tick (12.5 samples) at most.
    EXPECT_LE (std::abs (lagOfHit (played, heard, preRoll)), 7) << "the first hit, latency " << latency;

    for (int k = 1; k < hits; ++k)
    {
        const auto at = (juce::int64) std::llround (k * samplesPerQuarter) + preRoll;
        EXPECT_LE (std::abs (lagOfHit (played, heard, at)), 2)
            << "hit " << k + 1 << " sounds " << lagOfHit (played, heard, at) << " samples from the host's note, latency " << latency;
    }
}

INSTANTIATE_TEST_SUITE_P (Ardour, Vst3HostTimingRounded,
                          ::testing::Values (RoundedHostCase { false, false }, RoundedHostCase { true, false },
                                             RoundedHostCase { false, true }, RoundedHostCase { true, true }));

struct LoopCase
{
    bool lv2, limiter, hostLink;
    bool everyBlock = false; // LV2: a position at every block, its bar and beat rounded to the tick
    bool twoBars = false;    // a two-bar pattern whose second bar differs

    friend void PrintTo (const LoopCase& c, std::ostream* os)
    {
        *os << (c.lv2 ? "LV2" : "VST3") << (c.limiter ? ", limiter on" : ", limiter off") << (c.hostLink ? ", Host Link on" : ", Host Link off")
            << (c.everyBlock ? ", a rounded position at every block" : "") << (c.twoBars ? ", a two-bar pattern" : "");
    }
};

class HostTimingLoop : public ::testing::TestWithParam<LoopCase>
{
};

// A host that loops a bar as Ardour does: it compensates the latency (the instance's input comes
// the latency early), reports the position of the output, splits the block at the loop's end and
// reports the loop's start in the next block (the LV2 gets a position only at the start and at
// every wrap, or at every block with its bar and beat rounded to Ardour's tick as Ardour 7.3 sends
// it while looping; the VST3 gets one at every block, its quarter notes rounded to the tick, and
// the loop's points). A one-bar loop from bar 1 at 120 BPM and 48 kHz, a bass drum every half bar
// (over one bar, or over two whose second has a hit every quarter note): every pass after the
// first has exactly one note-on at the loop's start and one at half a bar, each the latency before
// the output reaches it, where the host hands over its own notes for those points.
TEST_P (HostTimingLoop, EveryPassHasOneHitAtTheLoopsStartAndOneAtHalfABar)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 1024;
    constexpr juce::int64 loopEnd = 96000;
    constexpr int passes = 5;
    const HostTimingScope timing (true);
    const auto prepare = [&c] (juce::XmlElement& document) {
        auto* hostLink = findAnyParam (document, "Host Link");

        const char* steps = c.twoBars ? "o.......o.......o...o...o...o..." : "o.......o.......";

        if (hostLink == nullptr || ! prepareDocument (document, true, steps) || ! switchLimiter (document, c.limiter))
            return false;

        hostLink->setAttribute ("value", c.hostLink ? "On" : "Off");
        return true;
    };

    std::unique_ptr<Lv2TestHost> lv2;
    std::unique_ptr<juce::AudioPluginInstance> vst3;
    RoundingPlayHead transport;
    transport.samplesPerQuarter = rate * 60.0 / 120.0;
    juce::AudioBuffer<float> buffer (2, maxBlock);

    if (c.lv2)
    {
        lv2 = std::make_unique<Lv2TestHost> (rate, maxBlock);
        ASSERT_TRUE (lv2->isValid()) << lv2->getError().toStdString();
        auto document = stateDocument (lv2->saveState());
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (prepare (*document));
        ASSERT_TRUE (lv2->restoreState (stateText (*document)));
    }
    else
    {
        juce::PluginDescription description;
        juce::String error;
        vst3 = host_test::loadBuiltPlugin ("VST3", description, error, {}, rate, maxBlock);
        ASSERT_NE (vst3, nullptr) << error;
        vst3->prepareToPlay (rate, maxBlock);
        juce::MemoryBlock state;
        vst3->getStateInformation (state);
        bool prepared = false;
        ASSERT_TRUE (host_test::editInstanceState (state, [&] (juce::XmlElement& document) { prepared = prepare (document); }));
        ASSERT_TRUE (prepared);
        vst3->setStateInformation (state.getData(), (int) state.getSize());
        vst3->setPlayHead (&transport);
        buffer.setSize (vst3->getTotalNumOutputChannels(), maxBlock);
    }

    // One block at the given output position; the note-ons the instance sends, by frame.
    const auto run = [&] (int length, juce::int64 outputSample, bool playing, bool sendPosition) {
        std::vector<int> noteOns;

        if (lv2 != nullptr)
        {
            Lv2TestHost::Position position;
            double beats = (double) outputSample / transport.samplesPerQuarter;

            if (c.everyBlock)
                beats = std::round (beats * 1920.0) / 1920.0;

            position.bar = (int64_t) std::floor (beats / 4.0);
            position.barBeat = (float) (beats - 4.0 * (double) *position.bar);
            position.beatsPerBar = 4.0f;
            position.beatUnit = 4;
            position.beatsPerMinute = 120.0f;
            position.frame = outputSample;
            position.speed = playing ? 1.0f : 0.0f;
            noteOns = lv2->run (length, sendPosition || c.everyBlock ? &position : nullptr).noteOnFrames;
        }
        else
        {
            transport.outputSample = outputSample;
            transport.playing = playing;
            buffer.setSize (buffer.getNumChannels(), length, false, false, true);
            buffer.clear();
            juce::MidiBuffer midi;
            vst3->processBlock (buffer, midi);

            for (const auto meta : midi)
                if (meta.getMessage().isNoteOn())
                    noteOns.push_back (meta.samplePosition);
        }

        return noteOns;
    };

    const auto latencyOf = [&] { return lv2 != nullptr ? (int) std::lround (lv2->getReportedLatency()) : vst3->getLatencySamples(); };
    const auto settled = [&c] (int reported) { return c.limiter ? reported > 100 : reported > 0; };
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;

    // Parked at bar 1 until the instance reports the latency of its state.
    for (bool first = true; juce::Time::getMillisecondCounter() < giveUp; first = false)
    {
        run (maxBlock, 0, false, first);

        if (settled (latencyOf()))
            break;

        if (lv2 == nullptr)
            testing_support::pumpMessages (2);
        else
            juce::Thread::sleep (2);
    }

    const juce::int64 latency = latencyOf();
    ASSERT_TRUE (settled ((int) latency)) << "latency " << latency;

    std::vector<juce::int64> hits; // samples since the transport started rolling
    juce::int64 now = 0, output = 0;
    bool wrapped = true;
    transport.loopEnd = (double) loopEnd / transport.samplesPerQuarter;

    while (now < passes * loopEnd)
    {
        const int length = (int) juce::jmin ((juce::int64) maxBlock, loopEnd - output);

        for (const int frame : run (length, output, true, wrapped))
            hits.push_back (now + frame);

        wrapped = output + length == loopEnd;
        output = (output + length) % loopEnd;
        now += length;
    }

    if (vst3 != nullptr)
    {
        vst3->releaseResources();
        vst3->setPlayHead (nullptr);
    }

    for (int pass = 1; pass < passes; ++pass)
    {
        SCOPED_TRACE (testing::Message() << "pass " << pass + 1 << ", latency " << latency);
        std::vector<juce::int64> inPass;
        const auto from = pass * loopEnd - latency - maxBlock;

        for (const auto h : hits)
            if (h >= from && h < from + loopEnd)
                inPass.push_back (h - pass * loopEnd);

        ASSERT_EQ (inPass.size(), 2u) << "note-ons at " << testing::PrintToString (inPass) << " from the loop's start";
        EXPECT_NEAR ((double) inPass[0], (double) -latency, 1.0);
        EXPECT_NEAR ((double) inPass[1], (double) (loopEnd / 2 - latency), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Ardour, HostTimingLoop,
                          ::testing::Values (LoopCase { true, false, true }, LoopCase { true, true, true },
                                             LoopCase { true, false, true, true }, LoopCase { true, true, true, true },
                                             LoopCase { false, false, true }, LoopCase { false, true, true },
                                             LoopCase { true, true, false }, LoopCase { false, true, false },
                                             LoopCase { true, false, true, false, true }, LoopCase { true, true, true, true, true },
                                             LoopCase { false, false, true, false, true }, LoopCase { false, true, true, false, true }));

// Positions and tempi no session reaches, as one time:Position object: the plug-in's sequencer
// (a bass drum on every 1/16 step, Host Link on) plays on as if the position were not there and
// at a tempo within the clocks' range, never more than one step per step length; before them the
// transport rolls from bar 1 for ten blocks.
TEST (Lv2HostilePositions, NoPositionOrTempoFloodsTheSequencer)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    const float inff = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        std::function<void (Lv2TestHost::Position&)> apply;
    };

    const Case cases[] = {
        { "bar INT64_MAX", [] (auto& p) { p.bar = std::numeric_limits<int64_t>::max(); } },
        { "bar INT64_MIN", [] (auto& p) { p.bar = std::numeric_limits<int64_t>::min(); } },
        { "barBeat 1e30", [] (auto& p) { p.barBeat = 1.0e30f; } },
        { "barBeat NaN", [nanf] (auto& p) { p.barBeat = nanf; } },
        { "beatsPerBar 1e30", [] (auto& p) { p.beatsPerBar = 1.0e30f; } },
        { "beatsPerBar infinite", [inff] (auto& p) { p.beatsPerBar = inff; } },
        { "bpm 1e30", [] (auto& p) { p.beatsPerMinute = 1.0e30f; } },
        { "bpm infinite", [inff] (auto& p) { p.beatsPerMinute = inff; } },
        { "beat 1e300", [] (auto& p) { p.beat = 1.0e300; } },
        { "beat 1e10", [] (auto& p) { p.beat = 1.0e10; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2TestHost host (rate, blockSize);
        ASSERT_TRUE (host.isValid()) << host.getError().toStdString();

        auto document = stateDocument (host.saveState());
        ASSERT_NE (document, nullptr);
        ASSERT_TRUE (prepareDocument (*document, true));
        auto* hostLink = findEditorParam (*document, "Host Link");
        ASSERT_NE (hostLink, nullptr);
        hostLink->setAttribute ("value", "On");

        for (auto* track : document->getChildByName ("ParametersState")->getChildByName ("Preset")->getChildByName ("ExtraData")
                               ->getChildByName ("Sequencer")->getChildByName ("Patterns")->getChildElement (0)
                               ->getChildByName ("Tracks")->getChildIterator())
            if (track->hasTagName ("BD"))
                track->setAttribute ("steps", "oooooooooooooooo");

        ASSERT_TRUE (host.restoreState (stateText (*document)));

        Lv2TestHost::Position position;
        position.bar = 0;
        position.barBeat = 0.0f;
        position.beatsPerBar = 4.0f;
        position.beatUnit = 4;
        position.beatsPerMinute = 120.0f;
        position.frame = 0;
        position.speed = 0.0f;

        std::vector<juce::int64> hits;
        int mostEvents = 0;
        const int blocks = 10 + (int) (rate / blockSize) + 1;

        for (int block = 0; block < blocks; ++block)
        {
            Lv2TestHost::Position sent = position;
            const Lv2TestHost::Position* given = nullptr;

            if (block == 0)
                given = &sent;

            if (block == 1)
            {
                sent.speed = 1.0f;
                given = &sent;
            }

            if (block == 10)
            {
                sent.speed = 1.0f;
                sent.frame = (int64_t) block * blockSize;
                c.apply (sent);
                given = &sent;
            }

            const auto out = host.run (blockSize, given);
            mostEvents = juce::jmax (mostEvents, out.numMidiEvents);

            for (const int frame : out.noteOnFrames)
                hits.push_back ((juce::int64) block * blockSize + frame);
        }

        ASSERT_FALSE (hits.empty()) << "the sequencer did not play";

        // 7/8 of a 1/16 at the fastest tempo a clock runs at (1000 BPM), two samples' leeway.
        const double shortest = rate * 60.0 / (1000.0 * 4.0) * 0.875 - 2.0;

        for (size_t i = 1; i < hits.size(); ++i)
            ASSERT_GE ((double) (hits[i] - hits[i - 1]), shortest) << "hits at " << hits[i - 1] << " and " << hits[i];

        EXPECT_LE (mostEvents, 2 * (blockSize / (int) shortest + 2));
    }
}

// The factory preset the bundle describes carries the program's name, so that a host does not
// list an empty entry.
TEST (Lv2Bundle, FactoryPresetHasTheProgramsName)
{
    Lv2TestHost host (48000.0, 512);
    ASSERT_TRUE (host.isValid()) << host.getError().toStdString();
    EXPECT_EQ (host.getPresetLabels(), juce::StringArray ("Brumvelt 2"));
}

// Opening and closing the plug-in's window is no edit: the window writes nothing to the host, and
// the plug-in reports no parameter change and no state change for it (a host marks its session
// modified on either).
TEST (Lv2Editor, OpeningAndClosingTheWindowWritesNothing)
{
    Lv2TestHost host (48000.0, 512);
    ASSERT_TRUE (host.isValid()) << host.getError().toStdString();

    // Whatever a fresh instance announces comes out in its first blocks.
    for (int block = 0; block < 4; ++block)
        host.run (512);

    juce::Component parent;
    parent.setSize (1400, 900);
    parent.addToDesktop (0);
    parent.setVisible (true);
    ASSERT_NE (parent.getPeer(), nullptr);

    int parameterSets = 0, stateChanges = 0;

    for (int round = 0; round < 2; ++round)
    {
        const int writes = host.openAndCloseEditor (parent.getPeer()->getNativeHandle(), 100);
        EXPECT_EQ (writes, 0) << "the window could not be opened, or wrote to the host";

        for (int block = 0; block < 4; ++block)
        {
            const auto out = host.run (512);
            parameterSets += out.numParameterSets;
            stateChanges += out.numStateChanges;

            for (const auto& [uri, value] : out.parameterValues)
                ADD_FAILURE() << "parameter written: " << uri << " = " << value;
        }
    }

    EXPECT_EQ (parameterSets, 0);
    EXPECT_EQ (stateChanges, 0);
}

// An LV2 host learns a slot's value only from the plug-in: after a restore the plug-in sends every
// slot's value, the one a slot's parameter holds and the one the host gave an empty slot.
TEST (Lv2HostSlots, RestoreSendsEverySlotsValue)
{
    const juce::String slotUri = juce::String (BRUMVELT_LV2_URI) + ":slot";
    Lv2TestHost host (48000.0, 512);
    ASSERT_TRUE (host.isValid()) << host.getError().toStdString();

    auto document = stateDocument (host.saveState());
    ASSERT_NE (document, nullptr);
    auto* volume = findParam (*document, "ParametersState", "Master Output Volume");
    ASSERT_NE (volume, nullptr);

    auto* map = document->getChildByName ("HostAutomationMap");
    ASSERT_NE (map, nullptr);
    auto* slot = map->createNewChildElement ("Slot");
    slot->setAttribute ("index", 1);
    slot->setAttribute ("param", "Master Output Volume");

    document->deleteAllChildElementsWithTagName ("HostValues");
    auto* values = document->createNewChildElement ("HostValues");
    auto* value = values->createNewChildElement ("Slot");
    value->setAttribute ("index", 10);
    value->setAttribute ("value", "0.25");

    for (int block = 0; block < 2; ++block)
        host.run (512);

    ASSERT_TRUE (host.restoreState (stateText (*document)));
    const auto out = host.run (512);

    ASSERT_EQ (out.parameterValues.count ((slotUri + "1").toStdString()), 1u);
    ASSERT_EQ (out.parameterValues.count ((slotUri + "10").toStdString()), 1u);
    EXPECT_GT (out.parameterValues.at ((slotUri + "1").toStdString()), 0.0f);
    EXPECT_FLOAT_EQ (out.parameterValues.at ((slotUri + "10").toStdString()), 0.25f);
    EXPECT_EQ (out.parameterValues.size(), 512u);
}

// The scene's name in a state document.
juce::String sceneName (const juce::XmlElement& document)
{
    auto* state = document.getChildByName ("ParametersState");
    auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
    return preset != nullptr ? preset->getStringAttribute ("name") : juce::String();
}

// A host that keeps the LV2 rules (run and restore on one thread, never at once) restores the
// state after every block, while a controller learnt to "Preset Next" is tapped in those blocks:
// the plug-in's own message thread steps through the scenes meanwhile. Before, both threads
// captured into the same current presets at once and the host went down within seconds.
TEST (Lv2Restore, AfterEveryBlockWhileALearntPresetNextIsTapped)
{
    constexpr int blockSize = 128, controller = 20, rounds = 300;
    Lv2TestHost host (48000.0, blockSize);
    ASSERT_TRUE (host.isValid()) << host.getError();

    auto document = stateDocument (host.saveState());
    ASSERT_NE (document, nullptr);
    auto* controls = document->getChildByName ("MidiControlMap");
    ASSERT_NE (controls, nullptr);
    controls->deleteAllChildElements();
    auto* assign = controls->createNewChildElement ("assign");
    assign->setAttribute ("CC", controller);
    assign->setAttribute ("param", "Preset Next");
    // A scene no list holds: each tap loads the first scene, whatever the order of the lists.
    auto* parameters = document->getChildByName ("ParametersState");
    ASSERT_NE (parameters, nullptr);
    auto* scene = parameters->getChildByName ("Preset");
    ASSERT_NE (scene, nullptr);
    const juce::String restoredName ("Restored Between Blocks");
    scene->setAttribute ("name", restoredName);
    const auto text = stateText (*document);

    const std::vector<Lv2TestHost::MidiEvent> tap { { 0, { 0xb0, (uint8_t) controller, 127 } },
                                                    { 8, { 0xb0, (uint8_t) controller, 0 } } };

    for (int round = 0; round < rounds; ++round)
    {
        host.run (blockSize, nullptr, tap);
        ASSERT_TRUE (host.restoreState (text));
    }

    // The taps reach the scenes: with the restores over, the next one loads a listed scene.
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    juce::String name = restoredName;

    while (name == restoredName && juce::Time::getMillisecondCounter() < end)
    {
        host.run (blockSize, nullptr, tap);
        juce::Thread::sleep (20);
        auto saved = stateDocument (host.saveState());
        ASSERT_NE (saved, nullptr);
        name = sceneName (*saved);
    }

    EXPECT_NE (name, restoredName);
}
} // namespace
