// The measured interval between display frames.
#include "editor/FrameInterval.h"

#include <gtest/gtest.h>

#include <vector>

TEST (FrameInterval, FollowsTheFramesAndLeavesOutPauses)
{
    struct Case
    {
        const char* what;
        std::vector<double> frames;
        double expected;
    };

    // A step of zero or one too long for a display frame does not count: in 0, 10, 20, 520, 530
    // the 500 ms step is left out and the other steps give 10.
    const Case cases[] = {
        { "no frame yet", {}, 0.0 },
        { "one frame", { 1000.0 }, 0.0 },
        { "two frames", { 1000.0, 1016.0 }, 16.0 },
        { "steady 100 Hz", { 0.0, 10.0, 20.0, 30.0, 40.0, 50.0 }, 10.0 },
        { "a pause of half a second is no frame rate", { 0.0, 10.0, 20.0, 520.0, 530.0 }, 10.0 },
        { "a pause before the first interval", { 0.0, 400.0, 410.0 }, 10.0 },
        { "the same time twice", { 0.0, 10.0, 10.0, 20.0 }, 10.0 },
    };

    for (const auto& c : cases)
    {
        FrameInterval interval;
        for (double t : c.frames)
            interval.frame (t);
        EXPECT_DOUBLE_EQ (interval.get(), c.expected) << c.what;
    }

    // A new rate takes over within a few dozen frames.
    FrameInterval interval;
    // The time runs on from 100, so the change of rate brings no gap. Of the 6.67 ms between 10
    // and 16.67, all but 0.01 must be covered within 60 frames.
    double t = 0.0;
    for (int i = 0; i < 10; ++i)
        interval.frame (t += 10.0);
    for (int i = 0; i < 60; ++i)
        interval.frame (t += 1000.0 / 60.0);
    EXPECT_NEAR (interval.get(), 1000.0 / 60.0, 0.01);
}
