/*
 * A scoped listener: it hooks onto the processor when constructed and unhooks when destroyed, so
 * the processor must outlive it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace testing_support
{
// Counts the "non-parameter state changed" notices a processor gives its host.
struct HostNotices : juce::AudioProcessorListener
{
    explicit HostNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotices() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    // Atomic, so a notice arriving on one thread can be counted while the test reads from another.
    std::atomic<int> count { 0 };
};
} // namespace testing_support
