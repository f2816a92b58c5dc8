#pragma once

#include "frame/PluginFolders.h"
#include "support/TestHelpers.h"

namespace bench
{
// A fresh temporary folder holding an instance's data folders, removed with the object.
struct InstanceFolders : testing_support::TempFolder
{
    PluginFolders::Roots roots() const { return { *this / "common", *this / "user", *this / "temp" }; }
};
} // namespace bench
