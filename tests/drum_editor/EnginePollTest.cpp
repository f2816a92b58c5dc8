// The 25 ms poll of lights and meters, driven by hand: readings set by the test, the flash
// timers' expiry called directly.
#include "DrumEditorTestSupport.h"

using namespace drum_editor_test;

namespace
{
// A light with a strip of the given frame count and no skin.
std::unique_ptr<ImgAnim> makeLight (int frames)
{
    auto light = std::make_unique<ImgAnim> ("light");
    // The image is one frame wide and frames high, in 4-pixel squares: 3 frames give 4 x 12
    // pixels. It is cleared to transparent, because the tests here look at frame numbers and never
    // at pixels.
    juce::Image image (juce::Image::ARGB, 4, 4 * frames, true);
    light->strip.setImage (image, frames);
    // Called after setImage, so that the light takes up a strip that already has its image and
    // frame count.
    light->stripChanged();
    return light;
}
} // namespace

// A light of n frames has n - 1 lit steps, so four lights share (n - 1) x 4 steps. The meter
// lights ceil (steps x level) of them, filling each light to its last frame before the next one
// gets any. With 3 frames and level 0.3 that is ceil (2.4) = 3 steps: 2 on the first light, 1 on
// the second.
TEST (VUMeter, LightsFollowTheLevel)
{
    struct Case
    {
        // Counts the unlit frame 0 too, so a 2-frame light is simply off or on.
        int frames;
        float level;
        // The frame wanted of each light, first to last. Its size also decides how many lights the
        // meter is given.
        std::vector<int> expected;
    };

    const Case cases[] = {
        { 2, 0.0f, { 0, 0, 0, 0 } },
        { 2, -0.5f, { 0, 0, 0, 0 } },
        { 2, 0.26f, { 1, 1, 0, 0 } },   // ceil (1 x 4 x 0.26) = 2 lights
        { 2, 1.0f, { 1, 1, 1, 1 } },
        { 2, 7.0f, { 1, 1, 1, 1 } },    // above 1 lights everything
        { 3, 0.3f, { 2, 1, 0, 0 } },    // lit = ceil (2 x 4 x 0.3) = 3 half-steps
        { 3, 0.5f, { 2, 2, 0, 0 } },
        { 3, 0.9f, { 2, 2, 2, 2 } },    // ceil (7.2) = 8
        { 9, 0.1f, { 4, 0, 0, 0 } },    // ceil (8 x 4 x 0.1) = 4
    };

    for (const auto& c : cases)
    {
        // Holds the lights while the meter works on plain pointers to them. It is declared before
        // the meter, so the meter is destroyed first.
        std::vector<std::unique_ptr<ImgAnim>> owned;
        juce::Array<ImgAnim*> lights;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            owned.push_back (makeLight (c.frames));
            lights.add (owned.back().get());
        }

        VUMeterComp meter;
        ASSERT_TRUE (meter.setLights (lights));
        // Setting the level alone moves no light; update() turns it into frames.
        meter.level = c.level;
        meter.update();

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (lights[(int) i]->getFrame(), c.expected[i]) << "frames " << c.frames << " level " << c.level << " light " << i;
    }
}

TEST (VUMeter, RefusesListsItCannotShow)
{
    // The two differ in frame count, which the step arithmetic cannot serve: it multiplies one
    // count by the number of lights.
    auto a = makeLight (3), b = makeLight (2);
    VUMeterComp meter;
    EXPECT_FALSE (meter.setLights ({}));
    EXPECT_FALSE (meter.setLights ({ a.get(), nullptr }));
    EXPECT_FALSE (meter.setLights ({ a.get(), b.get() }));
    // A refused list leaves nothing behind, not even the usable light that stood before the null
    // or the odd one.
    EXPECT_TRUE (meter.getLights().isEmpty());
    meter.level = 1.0f;
    meter.update(); // nothing to light, nothing breaks
}

// Tests on this fixture write into readings what the engine would report, call updateFromEngine()
// for one poll, then look at the lights.
class EnginePoll : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (true);
        useManualReadings();
        // The engine runs no timers of its own here: the test is the clock.
        editor().stopTimers();
    }
};

TEST_F (EnginePoll, ANoteFlashesItsLightsFor175msAndAnotherRestartsTheFlash)
{
    set (284, 1);
    auto& sd = editor().instrumentControls[1];
    // One light for the whole editor, unlike the two that belong to each instrument. It flashes
    // with instrument 1 here and stays dark for instrument 4 further down.
    auto* strip = editor().skinControls.stripInstrumentActivity;
    ASSERT_NE (sd.activity, nullptr);
    ASSERT_NE (strip, nullptr);

    // The flag counts for one poll only, so it has to be set again for each further note.
    readings->triggered[1] = true;
    editor().updateFromEngine (true);

    for (auto* light : { sd.activity, sd.stripActivity, strip })
    {
        EXPECT_EQ (light->getFrame(), 1);
        EXPECT_EQ (light->mode, AnimatedComponent::modeFlash);
        EXPECT_EQ (light->getTimerInterval(), DrumMachineEditor::flashMs);
    }

    // Another note during the flash keeps the frame from before the first one.
    readings->triggered[1] = true;
    editor().updateFromEngine (true);
    // Had the second note taken the current frame, 1, as the one to go back to, the light would
    // stay lit once the timer ran out.
    EXPECT_EQ (sd.activity->targetFrame, 0);
    EXPECT_TRUE (sd.activity->isTimerRunning());

    // The flash ends: the light shows its earlier frame.
    sd.activity->timerCallback();
    EXPECT_EQ (sd.activity->getFrame(), 0);
    EXPECT_FALSE (sd.activity->isTimerRunning());

    // Another instrument's note leaves the strip light alone.
    strip->timerCallback();
    readings->triggered[4] = true;
    editor().updateFromEngine (true);
    EXPECT_EQ (strip->getFrame(), 0);
    EXPECT_EQ (editor().instrumentControls[4].activity->getFrame(), 1);
    // Stops the flashes still running, such as instrument 4's, so that no timer started here goes
    // on after the test.
    for (auto& ic : editor().instrumentControls)
        for (auto* l : { ic.activity, ic.stripActivity })
            l->stopAnimation();
}

TEST_F (EnginePoll, SlotLightsFallByAFactorEachTickOnceTheEngineIsReleased)
{
    // The fall without new levels belongs to an engine that is not prepared, so that state is made
    // sure of before the polls.
    ASSERT_FALSE (engine().isPrepared());
    auto& bus = editor().buses[0];
    auto* light = bus.slotVU[0][0];
    ASSERT_NE (light, nullptr);
    const int frames = light->getNumFrames();

    bus.heldLevels[0][0] = 1.0f;
    float expected = 1.0f;

    // The level goes 1, 0.675, 0.4556 and so on. After 12 polls it is about 0.009, no longer above
    // 0.01, so the 13th sets it to exactly 0. The remaining polls check that it stays there.
    for (int tick = 0; tick < 40; ++tick)
    {
        editor().updateFromEngine (true);
        // The light shows the level as it was before this poll's fall: the first poll shows the
        // last frame and leaves 0.675 for the second to show.
        EXPECT_EQ (light->getFrame(), juce::roundToInt ((float) (frames - 1) * expected)) << tick;
        expected = expected > 0.01f ? expected * 0.675f : 0.0f;
        EXPECT_FLOAT_EQ (bus.heldLevels[0][0], expected) << tick;
    }

    EXPECT_EQ (bus.heldLevels[0][0], 0.0f);
    EXPECT_EQ (light->getFrame(), 0);
}

TEST_F (EnginePoll, MetersShowWhatTheCoreReports)
{
    auto& e = editor();
    // Entry 0 is full and entry 1 silent, so exchanging the two master meters would fail both
    // loops below.
    readings->master = { 1.0, 0.0, 0.5, 0.0, 1.0 };
    readings->busLevels[1] = { 1.0, 0.0 };
    e.updateFromEngine (true);

    for (auto* l : e.masterMeters[0].getLights())
        EXPECT_EQ (l->getFrame(), l->getNumFrames() - 1);
    for (auto* l : e.masterMeters[1].getLights())
        EXPECT_EQ (l->getFrame(), 0);
    for (auto* l : e.buses[1].meters[0].getLights())
        EXPECT_EQ (l->getFrame(), l->getNumFrames() - 1);

    // Band 1's reduction lights light from "Led 7" on.
    const auto& band = e.bands[0].meter.getLights();
    // Only the two ends are checked: the first light of the list is on and the last is off, which
    // fixes the direction of filling but not the exact number lit.
    ASSERT_EQ (band.size(), 7);
    EXPECT_GT (band.getFirst()->getFrame(), 0);
    EXPECT_EQ (band.getLast()->getFrame(), 0);
}

TEST_F (EnginePoll, APollsRateSlowsAfterASecondOfNothingAndReturnsAtTheFirstNoteOrLevel)
{
    auto& e = editor();
    // Looks at the state once, after the last of the polls; a change in between goes unseen.
    auto quietAfter = [&] (int polls)
    {
        for (int i = 0; i < polls; ++i)
            e.updateFromEngine (true);
        return e.isEngineDisplayQuiet();
    };
    // Polls until quiet; how many it took.
    auto pollsUntilQuiet = [&]
    {
        int polls = 0;
        // The cap ends the loop for a display that never turns quiet, and the caller's check
        // against 1000 then reports it. A display that is already quiet gives 0.
        while (! e.isEngineDisplayQuiet() && polls < 1000)
        {
            e.updateFromEngine (true);
            ++polls;
        }
        return polls;
    };

    // From a poll that saw a note: 40 polls of nothing.
    readings->triggered[0] = true;
    EXPECT_FALSE (quietAfter (1));
    // With the limit at 40, these 39 empty polls must still leave the fast rate, and the one after
    // them makes the 40th. At 25 ms a poll that is one second.
    EXPECT_FALSE (quietAfter (DrumMachineEditor::quietPollsBeforeSlowing - 1));
    EXPECT_TRUE (quietAfter (1));

    struct Case
    {
        const char* what;
        // clear is empty where the cause ends by itself: a note's flag lasts one poll and a held
        // slot level falls to 0. The other causes stay until they are taken back.
        std::function<void()> set, clear;
    };

    const Case cases[] = {
        { "a note", [&] { readings->triggered[3] = true; }, [] {} },
        { "a master level", [&] { readings->master[1] = 0.001; }, [&] { readings->master[1] = 0.0; } },
        { "a band's reduction", [&] { readings->master[4] = 0.2; }, [&] { readings->master[4] = 0.0; } },
        { "a bus level", [&] { readings->busLevels[1][0] = 0.5; }, [&] { readings->busLevels[1][0] = 0.0; } },
        { "a slot light still falling", [&] { e.buses[0].heldLevels[2][1] = 0.5f; }, [] {} },
        { "the sequencer starting", [&] { e.sequencerStarted(); }, [&] { e.sequencerStopped(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case has to start from a quiet display, or the check after set() would pass without
        // the cause having done anything.
        ASSERT_LT (pollsUntilQuiet(), 1000);
        c.set();
        EXPECT_FALSE (quietAfter (1));
        c.clear();
        // A whole second of nothing again, from the poll after the change (a slot light falls
        // for a few polls first).
        EXPECT_GE (1 + pollsUntilQuiet(), DrumMachineEditor::quietPollsBeforeSlowing);
    }

    for (auto& ic : e.instrumentControls)
        for (auto* l : { ic.activity, ic.stripActivity })
            l->stopAnimation();
}

TEST_F (EnginePoll, APlayedNoteFlashesItsDrumMapKey)
{
    // The 24 set here is also the note of keys[0], hence the index note - 24 below. The accepted
    // notes run from 24 to 60, and the assertions keep the index within that range.
    set (293, 24);
    auto& map = engine().getDrumMap();
    const int note = map.getFirstNote (0);
    ASSERT_GE (note, 24);
    ASSERT_LT (note, 24 + 37);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> audio (engine().getProcessor()->getTotalNumOutputChannels(), 64);
    // The note goes through the processor itself, since the flags in readings name instruments and
    // not notes. The poll comes after the block and still has to find it.
    engine().getProcessor()->prepareToPlay (44100.0, 64);
    engine().getProcessor()->processBlock (audio, midi);
    engine().getProcessor()->releaseResources();

    editor().updateFromEngine (true);
    auto* key = editor().drumMap.keys[note - 24];
    ASSERT_NE (key, nullptr);
    EXPECT_EQ (key->mode, AnimatedComponent::modeFlash);
    EXPECT_EQ (key->getFrame(), 0); // a mapped key flashes its unlit frame
    key->stopAnimation();
}

// The whole way from the processor's MIDI input to the lights, with the engine's own readings.
class EnginePollFromTheProcessor : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (true);
        editor().stopTimers();
    }
};

// The processor is prepared once and plays three notes in turn. Each round plays one, polls once,
// checks all seven lights and the key, then ends the flashes by hand so that the next round starts
// dark.
TEST_F (EnginePollFromTheProcessor, ANoteThroughProcessBlockFlashesOnlyItsInstrumentsLightAndKey)
{
    set (293, 24);
    auto& map = engine().getDrumMap();
    auto* processor = engine().getProcessor();
    juce::AudioBuffer<float> audio (processor->getTotalNumOutputChannels(), 64);
    processor->prepareToPlay (44100.0, 64);

    for (int instrument : { 0, 3, 6 })
    {
        SCOPED_TRACE ("instrument " + juce::String (instrument));
        const int note = map.getFirstNote (instrument);
        ASSERT_GE (note, 24);
        ASSERT_LT (note, 24 + 37);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        audio.clear();
        processor->processBlock (audio, midi);
        editor().updateFromEngine (true);

        for (int i = 0; i < 7; ++i)
        {
            auto* light = editor().instrumentControls[(size_t) i].activity;
            ASSERT_NE (light, nullptr);
            // Mode and lit frame are both asked for, because a flash that has ended puts the light
            // back on its earlier frame. One value of i equals instrument, so one light must flash
            // and the other six must not.
            EXPECT_EQ (light->mode == AnimatedComponent::modeFlash && light->getFrame() == 1, i == instrument) << i;
        }

        auto* key = editor().drumMap.keys[note - 24];
        ASSERT_NE (key, nullptr);
        EXPECT_EQ (key->mode, AnimatedComponent::modeFlash);

        // The flashes end before the next note.
        for (auto& ic : editor().instrumentControls)
            for (auto* l : { ic.activity, ic.stripActivity })
                if (l->isTimerRunning())
                    l->timerCallback();
        if (key->isTimerRunning())
            key->timerCallback();
    }

    processor->releaseResources();
}
