#include "frame/BasePlugin.h"

juce::String BasePlugin::wrapperTypeName (int type)
{
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3",
                                         "AAX", "Standalone", "Unity", "LV2" };

    if (type < 0 || type >= (int) std::size (names))
        return {};

    return names[type];
}

juce::String BasePlugin::getWrapperTypeName() const
{
    return wrapperTypeName (wrapperType);
}

juce::String BasePlugin::getVersionInfoText() const
{
    auto version = getBranch();

    if (getBranch().contains ("release") && getDisplayVersion().isNotEmpty())
        version = getDisplayVersion();

    return getWrapperTypeName() + " | " + getArchitecture() + " | " + version
         + " | " + getBuildDate() + " | " + getBuildId();
}
