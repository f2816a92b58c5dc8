#pragma once

namespace testing_support
{
// Makes the window-manager atoms a bare X server lacks, so that JUCE can open windows
// under Xvfb, and keeps X errors from ending the test program. Call before JUCE connects
// to the display; does nothing without DISPLAY.
void makeWindowManagerAtoms();
} // namespace testing_support
