#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A minimal LV2 host over lilv (the copy JUCE's hosting already links), for what JUCE's own
// LV2 hosting cannot show: it sends the transport as a host of its own choosing does (time
// fields left out, sent only when the transport changes) and reads every event the plug-in
// writes to its output port (patch:Set, state:StateChanged).
namespace host_test
{
class Lv2TestHost
{
public:
    // Loads the built bundle and makes an instance; isValid() tells whether that worked. The
    // host's buffers hold maxBlockSize samples; the maximum block length it announces is that,
    // or announcedMaxBlock when given (an Int option within 32 bits, a Long one beyond).
    Lv2TestHost (double sampleRate, int maxBlockSize, std::optional<int64_t> announcedMaxBlock = std::nullopt);
    ~Lv2TestHost();

    bool isValid() const noexcept { return instance != nullptr; }
    juce::String getError() const { return error; }

    // The time fields a host sends in one time:Position object; unset fields are left out.
    struct Position
    {
        std::optional<int64_t> frame, bar;
        std::optional<double> beat;
        std::optional<float> barBeat, beatsPerBar, beatsPerMinute, speed;
        std::optional<int32_t> beatUnit;
    };

    struct MidiEvent
    {
        int frame;
        std::vector<uint8_t> bytes;
    };

    // What one block received: the audio of every output channel and the events written.
    struct Output
    {
        std::vector<std::vector<float>> audio;
        int numParameterSets = 0;        // patch:Set objects
        std::map<std::string, float> parameterValues; // by property URI, the last one written
        int numStateChanges = 0;         // state:StateChanged objects
        int numMidiEvents = 0;           // MIDI events written
        std::vector<int> noteOnFrames;   // the frames of the note-ons among them
    };

    // Runs one block; the position (when given) goes at frame 0, before the MIDI.
    Output run (int numSamples, const Position* position = nullptr, const std::vector<MidiEvent>& midi = {});

    // The plug-in's own state text (what it stores through the state extension), and a restore of it.
    juce::String saveState();
    bool restoreState (const juce::String& stateText);

    int getNumAudioOutputs() const noexcept { return (int) audioOutputs.size(); }
    float getReportedLatency() const noexcept { return latency; }

    // The label of every preset the bundle describes for the plug-in.
    juce::StringArray getPresetLabels();

    // Opens the plug-in's own window as a host does (instance access, a parent window of the
    // host's), lets it run its idle calls, and closes it again. Returns the number of values
    // the window wrote to the host through its write function.
    int openAndCloseEditor (void* parentWindow, int idleRounds);

    uint32_t map (const char* uri);
    const char* unmap (uint32_t urid);

private:
    static uint32_t mapCallback (void* handle, const char* uri);
    static const char* unmapCallback (void* handle, uint32_t urid);

    std::mutex uridLock;
    std::map<std::string, uint32_t> uris;
    std::vector<std::string> uriNames;

    juce::String error;
    double rate;
    int maxBlock;
    void* world = nullptr;      // LilvWorld
    const void* plugin = nullptr; // LilvPlugin
    void* instance = nullptr;   // LilvInstance

    std::vector<uint32_t> audioOutputs;
    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controls;
    uint32_t atomIn = UINT32_MAX, atomOut = UINT32_MAX;
    std::vector<uint8_t> inBuffer, outBuffer;
    float latency = 0.0f;

    struct Features;
    std::unique_ptr<Features> features;
};
} // namespace host_test
