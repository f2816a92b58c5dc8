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
    noticesStopped.store (true);
    deferredRelay.stop();
    contentChangeNotificator.stop();
    nextNoticeDelivery.stop();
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

    // What the audio thread noted (it asks for no delivery), its edits before its presses. When
    // a delivery is asked for already, the edits come now only if the audio thread noted some
    // (the one asked for finds them delivered), so a host's restores that keep a delivery asked
    // for cost the relay no turn of the preset work.
    if (! noticesAsked.exchange (true))
    {
        deliverAskedNotices();
    }
    else
    {
        if (hasNotedEdits())
            deliverContentChanges();

        commands.deliverUnlessAsked();
    }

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

    // A callback that loaded something learns what is loaded now, not what its delivery found.
    if (callbacksThread.load() == std::this_thread::get_id())
        callbacksThread.store (std::thread::id());

    askForNoticeDelivery();
}

void BasePlugin::askForNoticeDelivery()
{
    if (! noticesAsked.exchange (true))
    {
        noticesAskedElsewhere.store (! juce::MessageManager::existsAndIsCurrentThread());
        contentChangeNotificator.trigger();
    }
}

bool BasePlugin::hasPendingNotices() const noexcept
{
    for (const auto& flag : contentChangedFlags)
        if (flag.load() != 0)
            return true;

    return hasNotedEdits();
}

void BasePlugin::deliverContentChanges()
{
    if (! hasPendingNotices())
        return;

    // One turn of the preset work for everything that waits, however many restores, loads and
    // edits noted it: a host that restores again and again costs the message thread one wait
    // for the preset work per delivery, not one per restore and type.
    // The callbacks run outside it (they may read files), and what they ask of the loaded
    // items is answered from what this turn found.
    std::array<bool, maxPresetTypes> changed {};
    bool anyChanged = false;
    // A delivery inside a callback (one that runs the message loop) asks afresh.
    const auto outer = callbacksThread.exchange (std::thread::id());
    {
        const PresetWork::Scope work (presetWork);
        deliverNotedEdits();

        for (int type = 0; type < maxPresetTypes; ++type)
        {
            changed[(size_t) type] = contentChangedFlags[(size_t) type].exchange (0) == 1;

            if (changed[(size_t) type])
            {
                anyChanged = true;
                contentChangeDelivered (type);
            }
        }

        // What the changes themselves noted (the settings shown again for a pattern that came
        // in) goes with them: left for the next delivery, a load coming first would meet it as
        // an edit.
        if (anyChanged)
            deliverNotedEdits();

        if (anyChanged && contentChangeCallback)
            for (int type = 0; type < maxPresetTypes; ++type)
            {
                auto& delivered = deliveredItems[(size_t) type];
                delivered.generation = getLoadGeneration (type);
                readLoadedItem (type, delivered);
            }
    }

    if (anyChanged && contentChangeCallback)
    {
        callbacksThread.store (std::this_thread::get_id());

        for (int type = 0; type < maxPresetTypes; ++type)
            if (changed[(size_t) type] && contentChangeCallback)
                contentChangeCallback (type);
    }

    callbacksThread.store (outer);
}

bool BasePlugin::findDeliveredItem (int type, juce::String& location, juce::String& name) const
{
    LoadedItem item;

    if (! findDeliveredItem (type, item))
        return false;

    location = item.location;
    name = item.name;
    return true;
}

bool BasePlugin::findDeliveredItem (int type, LoadedItem& item) const
{
    if (callbacksThread.load() != std::this_thread::get_id() || ! juce::isPositiveAndBelow (type, maxPresetTypes))
        return false;

    item = deliveredItems[(size_t) type];
    return true;
}

void BasePlugin::deliverPacedNotices()
{
    if (! DeliveryPacing::postpone (nextNoticeDelivery, noticesStopped))
        deliverAskedNotices();
}

void BasePlugin::deliverAskedNotices()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    deliverContentChanges();

    // Then the presses no one asked a delivery for (the audio thread's), after the edits noted
    // before them: a command noted after them (a Reload, a preset load) acts on an edited preset
    // and clears its mark, not the other way round.
    commands.deliverUnlessAsked();
    DeliveryPacing::ended (started);

    // What was noted while this delivered comes with the next delivery, from the timer, not as a
    // message posted at once: the queue runs empty first and the window's events get their turn.
    // A notice noted after the flag is down asks itself.
    noticesAsked.store (false);

    if (hasPendingNotices() && ! noticesAsked.exchange (true) && ! noticesStopped.load())
        nextNoticeDelivery.start (nextNoticeDeliveryMs);
}

void BasePlugin::pushAllParametersToCore()
{
    if (getCore() != nullptr)
        for (auto* p : parameterManager->getParameterList())
            sendToCore (CoreRequest::parameterChanged (*p));
}
