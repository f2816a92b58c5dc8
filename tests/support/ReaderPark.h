#pragma once

// Holds the first reader of one file inside the bounded reader (its bytes read, nothing parsed
// yet) until the test lets it go: what another thread does while a file is read. Installed with
// BoundedXml::setReadObserver (&ReaderPark::observe), or for a scope with ReaderPark::Installed.
#include <juce_events/juce_events.h>

#include "parameters/BoundedXml.h"

#include <atomic>

struct ReaderPark
{
    static ReaderPark& get()
    {
        static ReaderPark park;
        return park;
    }

    static void observe (const juce::File& file)
    {
        auto& p = get();

        if (file.getFileName() != p.fileName || ! p.armed.exchange (false))
            return;

        p.parked = true;
        p.reached.signal();
        p.resume.wait (60000);
        p.parked = false;
    }

    void arm (const juce::String& name)
    {
        fileName = name;
        reached.reset();
        resume.reset();
        armed = true;
    }

    // The park watches the bounded reader while this lives; afterwards it is disarmed.
    struct Installed
    {
        Installed() { BoundedXml::setReadObserver (&ReaderPark::observe); }
        ~Installed() { BoundedXml::setReadObserver (nullptr); ReaderPark::get().armed = false; }
    };

    juce::String fileName;
    std::atomic<bool> armed { false }, parked { false };
    juce::WaitableEvent reached, resume;
};
