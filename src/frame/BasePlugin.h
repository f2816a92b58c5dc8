#pragma once

#include "frame/SoftwareDesignation.h"

// The engine object of one plug-in instance; the host glue forwards every call here.
class BasePlugin : public SoftwareDesignation
{
public:
    BasePlugin() = default;
    ~BasePlugin() override = default;

    // Identity
    virtual juce::String getPluginName() const { return "BasePlugin"; }
    virtual juce::String getProductShortCode() const { return "XX"; }
    virtual juce::String getProductCode() const = 0;

    juce::String getProductName() const override { return getPluginName(); }

    // The JUCE wrapper type (juce::AudioProcessor::WrapperType) the instance runs under.
    void setWrapperType (int type) noexcept { wrapperType = type; }
    int getWrapperType() const noexcept { return wrapperType; }

    juce::String getWrapperTypeName() const;
    juce::String getVersionInfoText() const;

    static juce::String wrapperTypeName (int wrapperType);

private:
    int wrapperType = 0;

    JUCE_DECLARE_NON_COPYABLE (BasePlugin)
};
