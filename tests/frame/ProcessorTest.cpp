#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"

namespace
{
using Processor = PluginAudioProcessor;

// Leaves the input buses empty, so the result differs from an accepted layout only by what a test
// then changes. A count of 0 gives a layout with no buses at all.
juce::AudioProcessor::BusesLayout stereoOutputs (int count)
{
    juce::AudioProcessor::BusesLayout layout;

    for (int i = 0; i < count; ++i)
        layout.outputBuses.add (juce::AudioChannelSet::stereo());

    return layout;
}

TEST (Processor, SixteenStereoOutputsNamedInOrderAndNoInput)
{
    Processor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 16);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 32);

    for (int i = 0; i < 16; ++i)
    {
        // Bus indices start at 0 but the names at 1, so index 0 is "Output 1" and index 15 is
        // "Output 16".
        auto* bus = p.getBus (false, i);
        EXPECT_EQ (bus->getName(), "Output " + juce::String (i + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
    }
}

TEST (Processor, WrapperTypeDoesNotLeakIntoTheNextInstance)
{
    PluginAudioProcessor aax (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (aax.wrapperType, juce::AudioProcessor::wrapperType_AAX);
    EXPECT_EQ (aax.getEngine().getWrapperTypeName(), "AAX");

    // Built while the AAX instance is still alive. A wrapper type handed over through shared state
    // and not reset would show up here.
    PluginAudioProcessor next;
    EXPECT_EQ (next.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}

TEST (Processor, HostFacingAnswers)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Brumvelt 2");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi()); // the sequencer sends MIDI out
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Brumvelt 2"); // the LV2 bundle lists it as its factory preset
    EXPECT_EQ (p.getLatencySamples(), p.getEngine().getLatencySamples());
}

// Each refused layout breaks one rule, so a failure names the rule through the text beside it. The
// loop after it covers every accepted count, from 1 to 16 stereo outputs.
TEST (Processor, BusLayoutTable)
{
    Processor p;

    auto withInput = stereoOutputs (2);
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());

    // The odd bus sits at index 2 of 4, behind valid ones, so checking only the first bus would
    // not be enough to refuse it.
    auto withMono = stereoOutputs (4);
    withMono.outputBuses.getReference (2) = juce::AudioChannelSet::mono();

    auto firstMono = stereoOutputs (1);
    firstMono.outputBuses.getReference (0) = juce::AudioChannelSet::mono();

    auto quad = stereoOutputs (3);
    quad.outputBuses.getReference (1) = juce::AudioChannelSet::quadraphonic();

    const std::pair<const char*, juce::AudioProcessor::BusesLayout> refused[] = {
        { "input bus", withInput }, { "17 outputs", stereoOutputs (17) }, { "no output", stereoOutputs (0) },
        { "mono output", withMono }, { "only output mono", firstMono }, { "quad output", quad },
    };

    for (auto& [name, layout] : refused)
        EXPECT_FALSE (p.isBusesLayoutSupported (layout)) << name;

    for (int n = 1; n <= 16; ++n)
        EXPECT_TRUE (p.isBusesLayoutSupported (stereoOutputs (n))) << n;
}

TEST (Processor, DisabledOutputBusesAreAllowedButNotAllOfThem)
{
    Processor p;
    auto layout = stereoOutputs (16);

    // Starts at 1 to keep bus 0 stereo: one enabled output is enough for the layout to be
    // accepted.
    for (int i = 1; i < 16; ++i)
        layout.outputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    EXPECT_TRUE (p.isBusesLayoutSupported (layout));

    layout.outputBuses.getReference (0) = juce::AudioChannelSet::disabled();
    EXPECT_FALSE (p.isBusesLayoutSupported (layout));
}

TEST (Processor, FiveHundredTwelveHostParametersNamedBySlot)
{
    Processor p;
    auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 512);

    for (int k = 0; k < 512; ++k)
    {
        EXPECT_EQ (params[k]->getParameterIndex(), k);
        EXPECT_EQ (params[k]->getName (100), "Parameter " + juce::String (k + 1));
        EXPECT_TRUE (params[k]->isAutomatable());
        EXPECT_FALSE (params[k]->isDiscrete());
        EXPECT_FALSE (params[k]->isMetaParameter());
        EXPECT_EQ (params[k]->getLabel(), "");
        // The ID is reachable only through this subclass. The assert ends the test before a null
        // pointer could be used.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[k]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), "slot" + juce::String (k + 1));
    }

    // Slot 512 is "Parameter 512", cut here to its first 6 characters. For names a maximum of 0
    // gives an empty string, whereas getText treats 0 as no limit.
    EXPECT_EQ (params[511]->getName (6), "Parame");
    EXPECT_EQ (params[0]->getName (0), "");
}

TEST (Processor, EmptySlotKeepsWhatTheHostWrote)
{
    Processor p;
    auto* param = p.getParameters()[7];
    EXPECT_EQ (param->getValue(), 0.0f);
    EXPECT_EQ (param->getDefaultValue(), 0.0f);

    param->setValue (0.25f);
    EXPECT_EQ (param->getValue(), 0.25f);
    EXPECT_EQ (param->getText (0.9f, 100), "0.25000000"); // the stored value, not the passed one
    EXPECT_EQ (param->getText (0.9f, 4), "0.25");
    // All of "0.25000000" comes back: 1 digit, the point and 8 decimals make 10 characters.
    EXPECT_EQ (param->getText (0.9f, 0).length(), 10);
}

TEST (Processor, TypedValueIsParsedNotZero)
{
    Processor p;
    auto* param = p.getParameters()[3];
    EXPECT_FLOAT_EQ (param->getValueForText ("0.75"), 0.75f);
    // Numbers outside 0 to 1 are clamped, so 3 becomes 1 and -1 becomes 0. Text without a number
    // gives 0.
    EXPECT_FLOAT_EQ (param->getValueForText ("3"), 1.0f);
    EXPECT_FLOAT_EQ (param->getValueForText ("-1"), 0.0f);
    EXPECT_FLOAT_EQ (param->getValueForText ("abc"), 0.0f);

    // The value must be stored first, because getText shows the stored value and ignores its
    // argument. Parsing that text must then give 0.4 back.
    param->setValue (0.4f);
    EXPECT_FLOAT_EQ (param->getValueForText (param->getText (param->getValue(), 100)), 0.4f);
}

TEST (Processor, LogicGetsTwoDecimalsOfThePassedValue)
{
    Processor logic (juce::AudioProcessor::wrapperType_AudioUnit, true);
    auto* param = logic.getParameters()[0];
    // Stored 0.5 differs from the 0.123 passed below, so the text reveals which of the two was
    // used.
    param->setValue (0.5f);
    EXPECT_TRUE (logic.isLogicHost());
    EXPECT_EQ (param->getText (0.123f, 100), "0.12");
    EXPECT_EQ (param->getText (1.0f, 1), "1.00"); // not cut

    Processor other (juce::AudioProcessor::wrapperType_AudioUnit, false);
    // Same wrapper type but not Logic: the text is the stored value, still 0, with eight decimals.
    EXPECT_EQ (other.getParameters()[0]->getText (0.123f, 100), "0.00000000");
}

TEST (Processor, PrepareAndReleaseDriveTheRunningFlag)
{
    Processor p;
    auto& engine = p.getEngine();
    EXPECT_EQ (engine.running.load(), 0);

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (engine.running.load(), 1);
    EXPECT_EQ (engine.getBlockSize(), 256);
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_EQ (engine.offline.load(), 0);

    p.releaseResources();
    EXPECT_EQ (engine.running.load(), 0);

    // Set before the prepare, after which the engine's offline flag is expected to be 1.
    p.setNonRealtime (true);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (engine.offline.load(), 1);
}

TEST (Processor, CorePreparedOnlyWhenRateOrBlockSizeChanges)
{
    Processor p;
    // Swapped in before the first prepare, so that its counter sees every one.
    auto* core = &p.getEngine().useStandInCore();
    ASSERT_NE (core, nullptr);

    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (core->getNumPrepares(), 1);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (core->getNumPrepares(), 1);
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (core->getNumPrepares(), 2);
    // A smaller block also prepares again, and the capacity follows it down from 256 to 128.
    p.prepareToPlay (44100.0, 128);
    EXPECT_EQ (core->getNumPrepares(), 3);
    EXPECT_EQ (core->getCapacity(), 128);
}

// A prepare whose core runs out of memory leaves the instance silent, and nothing of it is
// remembered: the host's next prepare with the very same rate and size prepares the core
// again, which then plays whole blocks of that size. The failure may be the first prepare, a
// rate change, a size change or both.
TEST (Processor, AFailedPrepareIsForgottenSoTheSameValuesPrepareAgain)
{
    // A firstRate of 0 means no earlier prepare, so the failing one is the instance's first.
    struct Case { const char* name; double firstRate; int firstSize; double rate; int size; };
    for (const auto& k : { Case { "first prepare", 0.0, 0, 48000.0, 512 },
                           Case { "rate change", 44100.0, 256, 48000.0, 256 },
                           Case { "size change", 44100.0, 256, 44100.0, 1024 },
                           Case { "both", 44100.0, 256, 96000.0, 2048 } })
    {
        SCOPED_TRACE (k.name);
        Processor p;
        auto& engine = p.getEngine();
        auto& core = engine.useStandInCore();
        // A constant source makes the result exact: the core is either silent or at 0.5 on every
        // sample of channel 0.
        core.setConstantOutput (EngineCore::MasterSource, 0.5);
        engine.setOutputRouting (EngineCore::MasterSource, 1);
        if (k.firstRate > 0.0)
            p.prepareToPlay (k.firstRate, k.firstSize);
        const int preparesBefore = core.getNumPrepares();

        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), k.size);
        juce::MidiBuffer midi;
        // Armed only after the earlier prepare, which would otherwise use up the failure.
        core.failNextPrepare();
        EXPECT_NO_THROW (p.prepareToPlay (k.rate, k.size));
        // Cleared first, so any sound found afterwards was written by processBlock.
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 0, k.size), 0.0f);

        p.prepareToPlay (k.rate, k.size);
        // Only the successful prepare counts. In the rate change case the counter goes from 1 to 2
        // over both calls.
        EXPECT_EQ (core.getNumPrepares(), preparesBefore + 1);
        EXPECT_EQ (core.getCapacity(), k.size);
        EXPECT_EQ (engine.getSampleRate(), k.rate);
        buffer.clear();
        p.processBlock (buffer, midi);
        // Minimum and maximum both at 0.5 mean every sample was filled; a block played only in
        // part would leave zeros and lower the minimum.
        EXPECT_EQ (buffer.findMinMax (0, 0, k.size), juce::Range<float> (0.5f, 0.5f));
    }
}
} // namespace
