/*
 * Lets code read a product's identity through one interface: a derived class must supply the pure
 * virtual getters, while build id, branch and display version fall back to empty strings and
 * architecture to a fixed text.
 */
#pragma once

#include <juce_core/juce_core.h>

// Names, version and build information of a product built on the frame.
class SoftwareDesignation
{
public:
    virtual ~SoftwareDesignation() = default;

    virtual juce::String getProductName() const = 0;
    virtual juce::String getCategory() const = 0;
    virtual juce::String getVersion() const = 0;
    virtual juce::String getWebPage() const = 0;
    virtual juce::String getYear() const = 0;
    virtual juce::String getBuildDate() const = 0;
    virtual juce::String getBuildId() const { return {}; }
    virtual juce::String getArchitecture() const { return "64bit"; }
    virtual juce::String getBranch() const { return {}; }
    virtual juce::String getDisplayVersion() const { return {}; }
};
