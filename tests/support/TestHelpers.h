#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace testing_support
{
// Delivers pending message-thread work (async updaters, callbacks) for up to the given time.
// Modal loops are off in this build, so tests pump the system queue themselves.
void pumpMessages (int milliseconds = 50);

// Delivers what is pending now, without waiting for more.
void drainMessages();

// Delivers messages until the condition holds or the limit passes; true when it held. The
// limit is generous: under a sanitizer on two busy cores the window system's events and other
// threads' work may take many times as long as on a quiet machine.
bool waitUntil (const std::function<bool()>& condition, int limitMilliseconds = 30000);

// Resident memory of this process in bytes (from /proc), or -1 where that cannot be read.
long long residentBytes();

// A fresh folder under the system's temporary folder, deleted with the object.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};
} // namespace testing_support
