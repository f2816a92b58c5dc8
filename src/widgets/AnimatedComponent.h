#pragma once

#include <juce_events/juce_events.h>

// Where the animations read the time. The system clock normally; tests put a hand-stepped
// clock in so they can move time without waiting.
class AnimationClock
{
public:
    virtual ~AnimationClock() = default;

    // Milliseconds, wrapping like juce::Time::getMillisecondCounter.
    virtual juce::uint32 getMillisecondCounter() const = 0;

    // The clock every animation uses unless given another.
    static AnimationClock& getSystemClock();
};

// A clock that moves only when told to.
class ManualAnimationClock : public AnimationClock
{
public:
    explicit ManualAnimationClock (juce::uint32 start = 0) noexcept : now (start) {}

    juce::uint32 getMillisecondCounter() const override { return now; }

    void setTime (juce::uint32 ms) noexcept { now = ms; }
    void advance (juce::uint32 ms) noexcept { now += ms; }

private:
    juce::uint32 now;
};

// The frame position of an image-drawn widget behind a small virtual interface, stepped by a
// timer. Not a component: the widget that mixes it in is.
//
// A caller chooses the mode by writing the public fields and then calls startAnimation. The
// timer starts only there, never from a constructor, and the destructor stops it. A widget that
// derives from this should stop the timer first thing in its own destructor.
class AnimatedComponent : public juce::Timer
{
public:
    // What the next tick does.
    enum Mode
    {
        modeNone = 0,
        modeFlash = 1,     // show targetFrame and stop
        modeBlink = 2,     // toggle blinkOn, keep running
        modeForward = 3,   // firstFrame towards lastFrame by elapsed time
        modeBackward = 4   // lastFrame towards firstFrame by elapsed time
    };

    AnimatedComponent() = default;
    ~AnimatedComponent() override;

    void timerCallback() override;

    // setFrame (floor (getNumFrames() * x + 0.5)), in single precision. Note the product uses
    // the frame count, not one less: x = 1 asks for the frame past the last.
    virtual void setFrameFromValue (float x);
    virtual bool setFrame (int frame);
    virtual int getFrame() const { return 0; }
    virtual int getNumFrames() const { return 0; }
    virtual int getPreviousFrame() const;
    virtual int getNextFrame() const;
    virtual int getPreviousPageFrame() const { return getPreviousFrame(); }
    virtual int getNextPageFrame() const { return getNextFrame(); }
    // Widgets that blink repaint here.
    virtual void blinkToggled() {}

    // Starts (or restarts) the timer with this period, then records the start time and the
    // period. A period below 1 ms runs at 1 ms. The mode and its fields are left as written.
    void startAnimation (int intervalMs);
    // When running: stops the timer and sets the mode to none. When idle: nothing.
    void stopAnimation();

    // The usual ways to start each mode.
    // Flash: remembers the frame shown before the first of overlapping flashes, shows flashFrame
    // and returns after durationMs.
    void startFlash (int flashFrame, int durationMs);
    // Blink: alternates the current frame with frameToAlternate every periodMs; nothing when
    // another mode runs.
    void startBlink (int frameToAlternate, int periodMs);
    // Ends a blink and lets the widget repaint without the blink frame.
    void endBlink();
    // Run: forward (modeForward) or backward (modeBackward) over [first, last], wrapping when
    // looping. Without a loop length the loop covers first..last.
    void startRun (int runMode, int first, int last, bool loop, int intervalMs, int cycleLength = 0);

    // Not owned; must outlive this object. Null puts the system clock back.
    void setClock (AnimationClock* newClock) noexcept;
    juce::uint32 getCurrentTime() const { return clock->getMillisecondCounter(); }

    int mode = modeNone;
    int targetFrame = 0;
    int blinkFrame = 0;
    bool blinkOn = false;
    int firstFrame = 0;
    int lastFrame = 0;
    int loopLength = 0;
    bool looping = false;
    juce::uint32 startTime = 0;
    int frameInterval = 0;

private:
    // Frames elapsed since the start, rounded half to even, never negative.
    int getElapsedFrames() const;

    AnimationClock* clock = &AnimationClock::getSystemClock();

    JUCE_DECLARE_NON_COPYABLE (AnimatedComponent)
};
