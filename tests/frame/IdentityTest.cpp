/*
 * Pins the identity strings the engine reports, and the info line that joins wrapper name,
 * architecture, branch or version, date and build code with " | ". The expected texts are
 * literals, so changing one of these strings in the product means changing it here as well. The
 * wrapper type reaches the engine through the processor's constructor or through setWrapperType.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"

namespace
{
// Overrides the branch alone, which is enough to make the info line show the version in the
// branch's place.
struct ReleaseBuild : Brumvelt
{
    juce::String getBranch() const override { return "release/2.0"; }
};

TEST (ProductIdentity, VersionLineUnderStandalone)
{
    PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (processor.getEngine().getVersionInfoText(), "Standalone | 64bit | master | 2025-07-21 | 3AAF594F");
}

TEST (ProductIdentity, WrapperTypeNames)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "Undefined" }, { 1, "VST" }, { 2, "VST3" }, { 3, "AU" }, { 4, "AUv3" },
        { 5, "AAX" }, { 6, "Standalone" }, { 7, "Unity" }, { 8, "LV2" }, { 9, "" }, { -1, "" },
    };

    for (auto& [type, name] : cases)
        EXPECT_EQ (BasePlugin::wrapperTypeName (type), name) << type;
}

TEST (ProductIdentity, UnknownWrapperLeavesFirstFieldEmpty)
{
    // The field for an unknown type is empty but its separator stays, so later fields keep their
    // positions.
    Brumvelt engine;
    engine.setWrapperType (42);
    EXPECT_EQ (engine.getVersionInfoText(), " | 64bit | master | 2025-07-21 | 3AAF594F");
}

TEST (ProductIdentity, ReleaseBranchShowsDisplayVersion)
{
    ReleaseBuild engine;
    engine.setWrapperType (5);
    EXPECT_EQ (engine.getVersionInfoText(), "AAX | 64bit | 2.0.2 | 2025-07-21 | 3AAF594F");
}

TEST (ProductIdentity, Getters)
{
    Brumvelt b;
    EXPECT_EQ (b.getProductName(), "Brumvelt 2");
    EXPECT_EQ (b.getPluginName(), "Brumvelt 2");
    EXPECT_EQ (b.getProductShortCode(), "BV");
    EXPECT_EQ (b.getProductCode(), "Brumvelt2");
    EXPECT_EQ (b.getCategory(), "Drum Machine");
    EXPECT_EQ (b.getVersion(), "2.0.2");
    EXPECT_EQ (b.getYear(), "2023");
    EXPECT_EQ (b.getArchitecture(), "64bit");
    EXPECT_EQ (b.getBranch(), "master");
    EXPECT_TRUE (b.getWebPage().startsWith ("https://"));
}
} // namespace
