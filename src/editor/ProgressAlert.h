#pragma once

#include "editor/AlertWindow.h"

#include <atomic>
#include <functional>

namespace K48
{
// Runs one long operation on its own thread behind a modal window with a progress bar and
// answers its caller with OK (3) once the work has ended. The user cannot close it.
//
// The work runs on the "Progress Window Operation Thread" and reports through the atomic
// progress value (0 to 1; other values are clamped for display); a long work should return
// when juce::Thread::currentThreadShouldExit() becomes true. Completion and answer run on the
// message thread after the thread has ended, completion first.
class ProgressAlert final : public AlertWindow,
                            public juce::Timer
{
public:
    using Work = std::function<void (std::atomic<float>& progress)>;

    class Operation : public juce::Thread
    {
    public:
        explicit Operation (Work workToRun);
        ~Operation() override;

        void run() override;

        Work work;
        std::atomic<float> progress { 0.0f };
    };

    class ProgressBar : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void setProgress (float newProgress);
        float getProgress() const noexcept { return progress; }

    private:
        float progress = 0.0f;
    };

    ProgressAlert (Work work, std::function<void()> completion, Caller* caller, const juce::String& title);
    // Stops the timer, then waits for the work to return before any member goes.
    ~ProgressAlert() override;

    void resized() override;
    void getContentSize (int& width, int& height) override;
    void timerCallback() override;

    ProgressBar& getProgressBar() noexcept { return progressBar; }
    bool isOperationRunning() const { return operation->isThreadRunning(); }
    // Message thread: waits (at most the time given, -1 for ever) for the work to return.
    bool waitForOperation (int timeoutMs) { return operation->waitForThreadToExit (timeoutMs); }

    static float clampProgress (float value) noexcept;

private:
    std::unique_ptr<Operation> operation;
    std::function<void()> completion;
    ProgressBar progressBar;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressAlert)
};
} // namespace K48
