#pragma once

// The interval between a window's display frames, measured from the frames themselves: a
// running mean that leaves out pauses (a hidden or stalled window).
class FrameInterval
{
public:
    // A frame shown at nowMs; returns the interval measured so far (0 until two frames came).
    double frame (double nowMs) noexcept
    {
        if (lastFrame >= 0.0)
        {
            const double gap = nowMs - lastFrame;

            if (gap > 0.0 && gap < maxGapMs)
                interval = interval > 0.0 ? 0.875 * interval + 0.125 * gap : gap;
        }

        lastFrame = nowMs;
        return interval;
    }

    double get() const noexcept { return interval; }

    // Longer than any display leaves between two frames.
    static constexpr double maxGapMs = 100.0;

private:
    double lastFrame = -1.0;
    double interval = 0.0;
};
