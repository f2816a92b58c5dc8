#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include "support/TestHelpers.h"
#include "support/WindowManagerAtoms.h"

#include <cstdlib>

namespace
{
// Every instance a test program starts, plug-ins loaded by the host test included, finds its
// folders in a temporary place, never in the real home: the roots are redirected before the
// first test runs.
class RedirectedRoots : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = std::make_unique<testing_support::TempFolder>();
        ::setenv ("BRUMVELT_COMMON_DATA_ROOT", (*folder / "common").getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_USER_DATA_ROOT", (*folder / "user").getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_TEMP_ROOT", (*folder / "temp").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.reset(); }

private:
    std::unique_ptr<testing_support::TempFolder> folder;
};
} // namespace

// JUCE needs its message manager and singletons for every test.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new RedirectedRoots());
    testing_support::makeWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
