#include <gtest/gtest.h>
#include "support/TestHelpers.h"

namespace
{
// Every instance this program starts finds its folders in a temporary place, never in the
// real home: the roots are redirected before the first test runs.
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

[[maybe_unused]] auto* const redirectedRoots = ::testing::AddGlobalTestEnvironment (new RedirectedRoots());
} // namespace
