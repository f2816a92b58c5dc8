#include "frame/BasePlugin.h"

// What reaches its receiver later or on another thread: the deferred relay, the host's state
// notices, the latency and the content-change delivery (the requests to the sound core and their
// hand-off to the audio thread are in BasePluginCoreRequests.cpp).

void BasePlugin::startDeferredDelivery()
{
    deferredRelay.start (25);
}

void BasePlugin::stopDeferredDelivery()
{
    deferredRelay.stop();
    contentChangeNotificator.stop();
    commands.stop();
    stateNotifier.stop();

    // A change mark delivered now would set a preset name, and so reach every layer's listener.
    for (int type = 0; type < maxPresetTypes; ++type)
        if (auto* detector = getPresetChangeDetector (type))
            detector->stopNotifications();
}

void BasePlugin::deliverDeferredNotifications()
{
    // Requests a full queue held back move on as the audio thread makes room.
    coreRequests.flush();

    if (latencyPending.exchange (0) == 1)
        updateLatency();

    commands.deliver();
    deliverStateNotice();
}

bool BasePlugin::changesNonParameterState (int index) const
{
    for (int type : { 0, 29, editorViewPresetType })
        if (presetTypes[(size_t) type].parameterIds.contains (index))
            return true;

    return index == realtimeQualityIndex || index == offlineQualityIndex;
}

void BasePlugin::noteStateChange() noexcept
{
    if (! hostAcceptsStateNotices (hostTypeForNotices.load()))
        return;

    stateNoticePending.store (1);

    // The audio thread's notice waits for the 25 ms relay.
    if (! isRenderingBlock())
        stateNotifier.trigger();
}

void BasePlugin::deliverStateNotice()
{
    if (stateNoticePending.load() == 0 || stateNoticePending.exchange (0) == 0)
        return;

    if (auto* p = getProcessor())
        p->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void BasePlugin::updateLatency()
{
    if (processor == nullptr)
        return;

    if (isRenderingBlock())
    {
        latencyPending.exchange (1);
        return;
    }

    reportLatency (getLatencySamples());
}

void BasePlugin::reportLatency (int latency)
{
    if (processor == nullptr)
        return;

    if (latency != processor->getLatencySamples())
        processor->setLatencySamples (latency);

    reportedLatency.store (processor->getLatencySamples());
}

void BasePlugin::notifyContentChanged (int type)
{
    if (! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    contentChangedFlags[(size_t) type].exchange (1);
    contentChangeNotificator.trigger();
}

void BasePlugin::deliverContentChanges()
{
    for (int type = 0; type < maxPresetTypes; ++type)
    {
        if (contentChangedFlags[(size_t) type].exchange (0) != 1)
            continue;

        {
            const PresetWork::Scope work (presetWork);
            contentChangeDelivered (type);
        }

        if (contentChangeCallback)
            contentChangeCallback (type);
    }
}

void BasePlugin::pushAllParametersToCore()
{
    if (getCore() != nullptr)
        for (auto* p : parameterManager->getParameterList())
            sendToCore (CoreRequest::parameterChanged (*p));
}
