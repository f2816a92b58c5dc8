#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// How a host lines the instance's input up with the position it reports.
//  - positionOfInput: the reported position is the time of the block's first input sample (most
//    hosts, and what a host that compensates no latency gives).
//  - positionOfOutput: the host compensates the instance's latency by handing it its input
//    (notes) that many samples early, but reports the position of the output (Ardour, in both
//    formats). The step sequencer then runs ahead of the reported position by the latency so that
//    its hits, delayed by the latency like the host's notes, land on the host's grid.
// The environment variable BRUMVELT_HOST_TIMING ("output" or "input") overrides what the host
// detection gives, for hosts built on Ardour that the detection does not name.
namespace HostTimingRule
{
enum Rule
{
    positionOfInput = 0,
    positionOfOutput = 1
};

inline Rule fromName (const juce::String& name, Rule otherwise) noexcept
{
    if (name.equalsIgnoreCase ("output"))
        return positionOfOutput;
    if (name.equalsIgnoreCase ("input"))
        return positionOfInput;
    return otherwise;
}

// The rule for the process this instance lives in (read once per instance, off the audio thread).
inline Rule forThisHost()
{
    const Rule detected = juce::PluginHostType().isArdour() ? positionOfOutput : positionOfInput;
    return fromName (juce::SystemStats::getEnvironmentVariable ("BRUMVELT_HOST_TIMING", {}), detected);
}
} // namespace HostTimingRule
