#include "frame/BasePlugin.h"
#include "frame/SentParameter.h"

// The requests to the sound core: made on any thread, handed to the audio thread while it holds
// the core, delivered at once while it does not.

BasePlugin::CoreRequest BasePlugin::CoreRequest::parameterChanged (Parameter& parameter)
{
    CoreRequest request;
    request.index = parameter.getIndex();
    request.parameter = &parameter;
    request.value = parameter.getValue();
    request.normalised = parameter.getNormalisedValue();
    request.intValue = parameter.getIntValue();
    request.boolValue = parameter.getBoolValue();
    return request;
}

BasePlugin::CoreRequest BasePlugin::CoreRequest::ofKind (Kind kind, int index) noexcept
{
    CoreRequest request;
    request.kind = kind;
    request.index = index;
    return request;
}

void BasePlugin::sendToCore (const CoreRequest& request)
{
    // The audio thread holds the core for the whole of its block.
    if (isRenderingBlock())
    {
        deliverNow (request);
        return;
    }

    bool queued = false;

    if (coreWithAudio.load())
    {
        coreRequests.send (request);
        queued = true;

        // Either a release that takes the core back finds this request in the queue, or
        // this sender sees that the core was taken back and delivers what waits itself.
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (coreWithAudio.load())
            return;
    }

    const juce::ScopedLock sl (lock);

    if (coreWithAudio.load())
    {
        if (! queued)
            coreRequests.send (request);

        return;
    }

    deliverWaitingRequests();

    if (! queued)
        deliverNow (request);
}

void BasePlugin::deliverNow (const CoreRequest& request)
{
    auto* core = getCore();

    if (core == nullptr)
        return;

    if (request.kind == CoreRequest::Kind::parameterChanged && request.parameter != nullptr)
        core->parameterChanged (*request.parameter);
    else
        deliverAsSent (*core, request);

    publishCoreLatency();
}

void BasePlugin::deliverAsSent (EngineCore& core, const CoreRequest& request) noexcept
{
    switch (request.kind)
    {
        case CoreRequest::Kind::parameterChanged:
            core.parameterChanged (static_cast<SentParameter&> (*sentParameter).hold (request));
            break;

        case CoreRequest::Kind::instrumentsEnabled:
            for (int k = 0; k < EngineCore::numSources - EngineCore::FirstInstrumentSource; ++k)
                core.setInstrumentEnabled (k, (request.index & (1 << k)) != 0);
            break;

        case CoreRequest::Kind::routingEnabled:
            core.setRoutingEnabled (request.index, request.boolValue);
            break;

        case CoreRequest::Kind::beginPresetLoad:
            core.beginPresetLoad (request.index);
            break;

        case CoreRequest::Kind::endPresetLoad:
            core.endPresetLoad (request.index);
            break;

        case CoreRequest::Kind::snapSmoothedValues:
            core.snapSmoothedValues();
            break;
    }
}

void BasePlugin::takeCoreRequests() noexcept
{
    auto* core = getCore();
    const int taken = coreRequests.take ([this, core] (const CoreRequest& request)
    {
        if (core != nullptr)
            deliverAsSent (*core, request);
    });

    // The host hears a changed latency from the message thread.
    if (taken > 0)
    {
        publishCoreLatency();
        latencyPending.exchange (1);
    }
}

void BasePlugin::deliverWaitingRequests()
{
    auto* core = getCore();
    const int taken = coreRequests.takeAll ([this, core] (const CoreRequest& request)
    {
        if (core != nullptr)
            deliverAsSent (*core, request);
    });

    if (taken > 0)
        publishCoreLatency();
}

void BasePlugin::publishCoreLatency() noexcept
{
    publishedLatency.store (readCoreLatency());
}

void BasePlugin::setCoreRequestCapacity (int capacity)
{
    const juce::ScopedLock sl (lock);
    coreRequests.setCapacity (capacity);
}

bool BasePlugin::takeCoreBack()
{
    const juce::ScopedLock sl (lock);
    const bool audioHeldIt = coreWithAudio.exchange (false);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    deliverWaitingRequests();
    return audioHeldIt;
}

void BasePlugin::handCoreOver (bool toAudioThread)
{
    const juce::ScopedLock sl (lock);
    publishCoreLatency();
    coreWithAudio.store (toAudioThread);
}
