/*
 * Steps a widget's frame from a timer, in one of four modes. The start methods write the mode and
 * its fields, then startAnimation arms the timer and marks the start time; timerCallback acts on
 * those fields. Runs work out their frame from the time elapsed, not from a count of ticks, so a
 * late tick skips frames instead of slowing the run. Frames are shown through the virtual
 * setFrame, which the widget overrides.
 */
#include "widgets/AnimatedComponent.h"

#include <cmath>
#include <limits>

namespace
{
class SystemAnimationClock final : public AnimationClock
{
public:
    juce::uint32 getMillisecondCounter() const override { return juce::Time::getMillisecondCounter(); }
};

// Frame indices from float arithmetic; NaN and values beyond int are kept in range.
int toFrameIndex (float value) noexcept
{
    // NaN would pass through jlimit, as its comparisons are false, and casting it to int is
    // undefined.
    if (std::isnan (value))
        return 0;

    // Exact as a float and inside int's range; int's own maximum would round up to 2^31 and
    // overflow the cast.
    constexpr float limit = 1.0e9f;
    return (int) juce::jlimit (-limit, limit, value);
}

// A frame clamped to [0, count - 1]; 0 when there are no frames.
int clampFrame (juce::int64 frame, int count) noexcept
{
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (count - 1, 0), frame);
}
} // namespace

AnimationClock& AnimationClock::getSystemClock()
{
    static SystemAnimationClock systemClock;
    return systemClock;
}

AnimatedComponent::~AnimatedComponent()
{
    stopTimer();
}

void AnimatedComponent::setClock (AnimationClock* newClock) noexcept
{
    clock = newClock != nullptr ? newClock : &AnimationClock::getSystemClock();
}

int AnimatedComponent::getElapsedFrames() const
{
    // Unsigned difference, so a wrap of the counter between start and now still measures right.
    const auto elapsed = (juce::uint32) (clock->getMillisecondCounter() - startTime);
    // The interval is 0 until the first startAnimation, hence the floor of 1. With 20 ms frames,
    // 50 ms gives 2.5 and rounds to 2, while 70 ms gives 3.5 and rounds to 4.
    const auto frames = (float) elapsed / (float) juce::jmax (frameInterval, 1);
    return juce::roundToInt (juce::jmin (frames, 1.0e9f));
}

void AnimatedComponent::timerCallback()
{
    switch (mode)
    {
        case modeFlash:
            // Stopping first means setFrame runs with the mode already none, so an override may
            // start a new animation there without it being cancelled.
            stopAnimation();
            setFrame (targetFrame);
            break;

        case modeBlink:
            blinkOn = ! blinkOn;
            blinkToggled();
            break;

        case modeForward:
        {
            const auto n = (juce::int64) getElapsedFrames();

            if (looping)
            {
                // With firstFrame 2 and loopLength 4, n = 0 to 5 gives 2, 3, 4, 5, 2, 3. lastFrame
                // plays no part here.
                setFrame ((int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                              (juce::int64) std::numeric_limits<int>::max(),
                                              (juce::int64) firstFrame + n % juce::jmax (loopLength, 1)));
            }
            else if ((juce::int64) firstFrame + n <= (juce::int64) lastFrame)
            {
                setFrame ((int) (firstFrame + n));
            }
            else
            {
                // A tick that comes late, past the end, still lands exactly on the last frame.
                setFrame (lastFrame);
                stopAnimation();
            }
            break;
        }

        case modeBackward:
        {
            const auto n = (juce::int64) getElapsedFrames();

            if (looping)
            {
                // Counts down from lastFrame: 5 with loopLength 4 gives 5, 4, 3, 2, then 5 again.
                setFrame ((int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                              (juce::int64) std::numeric_limits<int>::max(),
                                              (juce::int64) lastFrame - n % juce::jmax (loopLength, 1)));
            }
            else if ((juce::int64) lastFrame - n >= (juce::int64) firstFrame)
            {
                setFrame ((int) (lastFrame - n));
            }
            else
            {
                setFrame (firstFrame);
                stopAnimation();
            }
            break;
        }

        default:
            stopTimer();
            break;
    }
}

void AnimatedComponent::setFrameFromValue (float x)
{
    setFrame (toFrameIndex (std::floor ((float) getNumFrames() * x + 0.5f)));
}

bool AnimatedComponent::setFrame (int)
{
    return false;
}

int AnimatedComponent::getPreviousFrame() const
{
    // Widened before the subtraction so it cannot overflow; at frame 0 it stays at 0 and does not
    // wrap.
    return clampFrame ((juce::int64) getFrame() - 1, getNumFrames());
}

int AnimatedComponent::getNextFrame() const
{
    return clampFrame ((juce::int64) getFrame() + 1, getNumFrames());
}

void AnimatedComponent::startAnimation (int intervalMs)
{
    const auto period = juce::jmax (intervalMs, 1);
    startTimer (period);
    startTime = clock->getMillisecondCounter();
    frameInterval = period;
}

void AnimatedComponent::stopAnimation()
{
    // Leaves a mode written ahead of startAnimation untouched while the timer is idle.
    if (! isTimerRunning())
        return;

    stopTimer();
    mode = modeNone;
}

void AnimatedComponent::startFlash (int flashFrame, int durationMs)
{
    // A flash over a flash keeps the frame from before the first one.
    if (mode == modeNone)
        targetFrame = getFrame();

    setFrame (flashFrame);
    mode = modeFlash;
    startAnimation (durationMs);
}

void AnimatedComponent::startBlink (int frameToAlternate, int periodMs)
{
    if (mode != modeNone)
        return;

    mode = modeBlink;
    // The current frame stays for one full period; the first tick turns this on.
    blinkOn = false;
    blinkFrame = frameToAlternate;
    startAnimation (periodMs);
}

void AnimatedComponent::endBlink()
{
    stopAnimation();
    blinkToggled();
}

void AnimatedComponent::startRun (int runMode, int first, int last, bool loop, int intervalMs, int cycleLength)
{
    firstFrame = first;
    lastFrame = last;
    looping = loop;

    if (loop)
        loopLength = juce::jmax (cycleLength > 0 ? cycleLength : last - first + 1, 1);

    mode = runMode;
    startAnimation (intervalMs);
}
