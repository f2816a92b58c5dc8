/*
 * Pins the identifiers, names, MIDI ports and bus configurations that getAaxDescription returns,
 * so that an accidental change to any of them fails a test.
 */
#include <gtest/gtest.h>
#include "frame/AaxDescription.h"

TEST (AaxDescription, HoldsProductValues)
{
    auto d = getAaxDescription();

    EXPECT_EQ (d.effectIdentifier, "com.k48group.brumvelt2");
    EXPECT_EQ (d.manufacturerName, "K48 Group Audio Software");
    EXPECT_EQ (d.componentName, "Brumvelt 2");
    EXPECT_EQ (d.effectNames, juce::StringArray ({ "Brumvelt 2", "Brumvelt 2" }));
    EXPECT_EQ (d.packageVersion, 0x20002u);
    EXPECT_EQ (d.category, 2048u);
    EXPECT_EQ (d.manufacturerId, 0x6B343867u);
    EXPECT_EQ (d.productId, 0x42765132u);
    EXPECT_EQ (d.midiInput.name, "Brumvelt 2");
    EXPECT_EQ (d.midiOutput.name, "Brumvelt 2 Out");
    EXPECT_EQ (d.midiInput.channelMask, 0xffffu);
    EXPECT_EQ (d.midiOutput.channelMask, 0xffffu);

    // Asserted rather than expected, because the loop indexes all sixteen entries.
    ASSERT_EQ (d.configurations.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (d.configurations[i].numInputChannels, 0);
        // Configuration 0 has one output bus and configuration 15 has sixteen.
        EXPECT_EQ (d.configurations[i].numOutputBuses, i + 1);
        EXPECT_NE (d.configurations[i].pluginId, 0);
        // Compares the two ids within one configuration, not across configurations.
        EXPECT_NE (d.configurations[i].pluginId, d.configurations[i].audioSuiteId);
    }
}
