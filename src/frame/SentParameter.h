#pragma once

#include "frame/BasePlugin.h"

// The values a parameter change was sent with, read by the core as a parameter. The audio
// thread reuses one, so a queued change costs no allocation and reads no live parameter
// (a text parameter's getters lock). Made by the engine, filled where requests are delivered.
class SentParameter final : public Parameter
{
public:
    Parameter& hold (const BasePlugin::CoreRequest& request) noexcept
    {
        setIndex (request.index);
        sent = request;
        return *this;
    }

    Parameter* clone (int, const juce::String&) const override { return nullptr; }
    float getValue() const override { return sent.value; }
    float getNormalisedValue() const override { return sent.normalised; }
    int getIntValue() const override { return sent.intValue; }
    bool getBoolValue() const override { return sent.boolValue; }
    juce::String getText() const override { return {}; }
    juce::var toVar() const override { return sent.value; }

    void setValue (float, bool) override {}
    void setNormalisedValue (float, bool) override {}
    void setIntValue (int, bool) override {}
    void setBoolValue (bool, bool) override {}
    void setText (const juce::String&, bool) override {}
    void setValueFrom (const Parameter&, bool) override {}

private:
    BasePlugin::CoreRequest sent;
};
