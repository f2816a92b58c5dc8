// PLAY and the LIVE / HOST switch of the sequencer panel, worked in a real window through the
// factory skin while the instance renders as a host's audio would.
#include "DrumEditorTestSupport.h"
#include "frame/RestoredViewState.h"

#include "sequencer/StepSequencer.h"
#include "widgets/ControlTestSupport.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class PlayButtonWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        set (273, 1);
        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this] { return editor().skinControls.startStop != nullptr && editor().skinControls.startStop->isShowing(); }));
        PeerWindow::settle();
    }

    void TearDown() override { screen.reset(); }

    // A while of audio: the sequencer takes what was asked of it.
    void renderAudio() { restored_view::render (*processor, 0.25, false); }

    bool running() { return engine().getStepSequencer().isRunning(); }

    // A press held until the parameter it sets is on, then the release.
    void pressPlay()
    {
        auto* parameter = parameters().getParameter (parameters().getIndexOf ("Sequencer Start/Stop"));
        EXPECT_TRUE (pressUntil (*screen, *window, editor().skinControls.startStop, [&] { return parameter->getBoolValue(); }));
    }

    // The switch's left half is LIVE, its right half HOST.
    void clickMode (int mode)
    {
        auto& modeSwitch = *editor().skinControls.sequencerModeSwitch;
        const juce::Point<float> local ((float) modeSwitch.getWidth() * (mode == 0 ? 0.25f : 0.75f), (float) modeSwitch.getHeight() * 0.5f);
        screen->click (window->getLocalPoint (&modeSwitch, local));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return get (280) == mode; })) << "mode " << mode;
    }

    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (PlayButtonWindow, PlayInHostModeIsDroppedAndLiveDoesNotStartLater)
{
    auto& play = *editor().skinControls.startStop;
    renderAudio();

    clickMode (1);
    renderAudio();
    pressPlay();
    renderAudio();
    EXPECT_FALSE (running()) << "Host mode plays on pattern notes";

    clickMode (0);
    renderAudio();
    renderAudio();
    EXPECT_FALSE (running()) << "the press from Host mode was not kept";
    PeerWindow::settle();
    EXPECT_EQ (play.baseFrame, 0);

    // PLAY in Live mode starts, and its light comes on.
    pressPlay();
    renderAudio();
    EXPECT_TRUE (running());
    EXPECT_TRUE (waitUntil ([&] { return play.baseFrame == 2; }));

    // Host mode stops it; its PLAY then does nothing, and Live again stays stopped.
    clickMode (1);
    renderAudio();
    EXPECT_FALSE (running());
    EXPECT_TRUE (waitUntil ([&] { return play.baseFrame == 0; }));
    pressPlay();
    renderAudio();
    clickMode (0);
    renderAudio();
    EXPECT_FALSE (running());
}
