/*
 * Runs a piece of work on a background thread while a modal window shows how far it has come. The
 * constructor lays out and shows the window before it starts the thread and a 50 ms timer. The two
 * threads share one atomic float: the work writes it and each tick copies it to the bar. The tick
 * that finds the thread ended fills the bar, runs the completion and then answers the caller.
 */
#include "editor/ProgressAlert.h"

#include <cmath>

namespace K48
{
ProgressAlert::Operation::Operation (Work workToRun)
    : juce::Thread ("Progress Window Operation Thread"), work (std::move (workToRun))
{
}

ProgressAlert::Operation::~Operation()
{
    // The work may use its progress and its own captures until it returns.
    signalThreadShouldExit();
    // -1 waits without a time limit, so destruction blocks for as long as the work ignores the
    // exit signal.
    waitForThreadToExit (-1);
}

void ProgressAlert::Operation::run()
{
    if (work)
        work (progress);
}

//==============================================================================
void ProgressAlert::ProgressBar::setProgress (float newProgress)
{
    progress = clampProgress (newProgress);
    repaint();
}

void ProgressAlert::ProgressBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF000000));
    g.drawRect (getLocalBounds().toFloat(), 1.3f);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() * progress), (float) getHeight()));
}

//==============================================================================
ProgressAlert::ProgressAlert (Work work, std::function<void()> completionToRun, Caller* c, const juce::String& title)
    : AlertWindow (c, title, {}),
      operation (std::make_unique<Operation> (std::move (work))),
      completion (std::move (completionToRun))
{
    setCloseButtonVisible (false);
    addAndMakeVisible (progressBar);
    updateSizeFromContent();
    showOver (this, dynamic_cast<juce::Component*> (c));

    // Everything the thread and the ticks use exists now.
    operation->startThread();
    startTimer (50);
}

ProgressAlert::~ProgressAlert()
{
    stopTimer();
    operation.reset();
}

float ProgressAlert::clampProgress (float value) noexcept
{
    // NaN and infinities give 0, since limiting alone would not turn NaN into a usable bar width.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

void ProgressAlert::getContentSize (int& width, int& height)
{
    width = 200;
    height = 20;
}

void ProgressAlert::resized()
{
    AlertWindow::resized();
    progressBar.setBounds (contentArea);
}

void ProgressAlert::timerCallback()
{
    if (finished)
        return;

    progressBar.setProgress (operation->progress.load());

    if (operation->isThreadRunning())
        return;

    finished = true;
    progressBar.setProgress (1.0f);
    stopTimer();

    // The completion may delete this window. The weak reference is then null and is tested first,
    // so caller, a member, is not read from a deleted object.
    juce::WeakReference<AlertWindow> self (this);
    if (completion)
        completion();

    if (self != nullptr && caller != nullptr)
        caller->alertWindowResult (this, okId);
}
} // namespace K48
