#include "editor/DialogTestSupport.h"

#include "editor/InputTextWindow.h"
#include "editor/ProgressAlert.h"
#include "widgets/ControlTestSupport.h"

#include <cmath>

using dialog_test::RecordingCaller;
using dialog_test::StackOwner;

namespace
{
class ProgressTest : public ::testing::Test
{
protected:
    StackOwner owner;
    RecordingCaller caller { owner };
    std::vector<juce::String> order;
};
} // namespace

TEST_F (ProgressTest, ShowsProgressThenCompletesBeforeAnswering)
{
    juce::WaitableEvent halfWay, release;
    caller.onResult = [this] (K48::AlertWindow*, int id) { order.push_back ("answer " + juce::String (id)); };

    K48::ProgressAlert alert ([&] (std::atomic<float>& progress)
                              {
                                  progress.store (0.5f);
                                  halfWay.signal();
                                  release.wait (-1);
                              },
                              [this] { order.push_back ("completion"); }, &caller, "Importing");

    ASSERT_TRUE (owner.shows (&alert));
    EXPECT_FALSE (alert.getCloseButton().isVisible());
    EXPECT_EQ (alert.getEscapeButton(), nullptr);
    EXPECT_EQ (alert.getProgressBar().getBounds(), alert.getContentArea());
    EXPECT_EQ (alert.getContentArea().getWidth(), 200);

    ASSERT_TRUE (halfWay.wait (10000));
    alert.timerCallback();
    EXPECT_FLOAT_EQ (alert.getProgressBar().getProgress(), 0.5f);
    EXPECT_TRUE (order.empty());

    release.signal();
    ASSERT_TRUE (alert.waitForOperation (10000));
    alert.timerCallback();

    EXPECT_FLOAT_EQ (alert.getProgressBar().getProgress(), 1.0f);
    EXPECT_EQ (order, (std::vector<juce::String> { "completion", "answer 3" }));
    EXPECT_FALSE (alert.isTimerRunning());

    // It does not hide itself: the caller deletes it, which takes it off the stack.
    EXPECT_TRUE (owner.shows (&alert));
    alert.timerCallback();
    EXPECT_EQ (order.size(), 2u);
}

TEST_F (ProgressTest, ProgressValuesAreClampedForDisplay)
{
    struct Case { float value; float shown; };
    const Case cases[] = { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.25f, 0.25f }, { NAN, 0.0f }, { INFINITY, 0.0f } };

    for (const auto& c : cases)
    {
        juce::WaitableEvent written, release;
        K48::ProgressAlert alert ([&] (std::atomic<float>& progress)
                                  {
                                      progress.store (c.value);
                                      written.signal();
                                      release.wait (-1);
                                  },
                                  {}, &caller, "Work");
        ASSERT_TRUE (written.wait (10000));
        alert.timerCallback();
        EXPECT_FLOAT_EQ (alert.getProgressBar().getProgress(), c.shown) << c.value;
        release.signal();
    }
}

TEST_F (ProgressTest, EmptyWorkAnswersOnTheNextTick)
{
    auto* alert = new K48::ProgressAlert ({}, {}, &caller, "Nothing");
    caller.onResult = [&] (K48::AlertWindow* a, int) { delete a; };

    ASSERT_TRUE (alert->waitForOperation (10000));
    alert->timerCallback();
    EXPECT_EQ (caller.results, std::vector<int> { 3 });
    EXPECT_EQ (owner.getNumEntries(), 0);
}

TEST_F (ProgressTest, DeletingTheWindowWaitsForTheWorkToReturn)
{
    std::atomic<bool> workReturned { false };
    juce::WaitableEvent started;

    auto alert = std::make_unique<K48::ProgressAlert> ([&] (std::atomic<float>&)
                                                       {
                                                           started.signal();
                                                           while (! juce::Thread::currentThreadShouldExit())
                                                               juce::Thread::sleep (1);
                                                           workReturned = true;
                                                       },
                                                       [] {}, &caller, "Long");
    ASSERT_TRUE (started.wait (10000));
    alert.reset();

    EXPECT_TRUE (workReturned.load());
    EXPECT_TRUE (caller.results.empty());
}

//==============================================================================
namespace
{
class InputTest : public ::testing::Test
{
protected:
    std::unique_ptr<K48::InputTextWindow> make (const juce::String& initial, CharactersInputFilter* filter = nullptr)
    {
        return std::make_unique<K48::InputTextWindow> (&caller, "Rename", "New name:", initial,
                                                       juce::StringArray { "kick", "Snare" }, "Item already exists.", filter);
    }

    // The field reports changes asynchronously; the report is delivered here at once.
    static void type (K48::InputTextWindow& w, const juce::String& text)
    {
        w.getEditor().setText (text, false);
        w.textEditorTextChanged (w.getEditor());
    }

    StackOwner owner;
    RecordingCaller caller { owner };
};
} // namespace

TEST_F (InputTest, AcceptanceOfNames)
{
    struct Case { const char* typed; bool acceptable; const char* hint; bool hintVisible; };
    // Initial text "Kick"; taken: "kick" and "Snare".
    const Case cases[] = {
        { "Kick", true, "", false },           // the initial text, although taken ignoring case
        { "KICK", false, "Item already exists.", true },
        { "snare", false, "Item already exists.", true },
        { "", false, "", true },               // empty: OK off, an empty hint line
        { "   ", false, "", true },
        { "Hat", true, "", false },
        { "Kick ", true, "", false },          // trailing space: not part of the answer
    };

    auto w = make ("Kick");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (*w, c.typed);
        EXPECT_EQ (w->isTextAcceptable(), c.acceptable);
        EXPECT_EQ (w->getDefaultButton()->isEnabled(), c.acceptable);
        EXPECT_EQ (w->getHint().isVisible(), c.hintVisible);
        if (c.hintVisible)
            EXPECT_EQ (w->getHint().getText(), c.hint);
    }
}

TEST_F (InputTest, LeadingSpacesLeaveTheFieldTrailingOnesOnlyTheAnswer)
{
    auto w = make ({});
    EXPECT_FALSE (w->getHint().isVisible());
    EXPECT_FALSE (w->getDefaultButton()->isEnabled());

    type (*w, "  Hat ");
    EXPECT_EQ (w->getEditor().getText(), "Hat ");
    EXPECT_EQ (w->getText(), "Hat");
}

TEST_F (InputTest, ForbiddenCharactersShowTheHint)
{
    auto w = make ("Kick", new CharactersInputFilter ("/\\"));
    EXPECT_EQ (w->getForbiddenText(), "Characters not allowed: / \\");

    w->getEditor().moveCaretToEnd();
    w->getEditor().insertTextAtCaret ("/");
    EXPECT_EQ (w->getEditor().getText(), "Kick");
    // The filter dropped the character; the next change shows why.
    type (*w, "Kick2");
    EXPECT_TRUE (w->getHint().isVisible());
    EXPECT_EQ (w->getHint().getText(), "Characters not allowed: / \\");

    type (*w, "Kick3");
    EXPECT_FALSE (w->getHint().isVisible());
}

TEST_F (InputTest, KeysAnswerThroughTheButtons)
{
    struct Case { const char* typed; bool returnKey; std::vector<int> expected; };
    const Case cases[] = {
        { "Hat", true, { 3 } },
        { "kick", true, {} },  // taken: Return does nothing
        { "kick", false, { 0 } },
        { "", false, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        caller.results.clear();
        auto w = make ("Kick");
        K48::AlertWindow::showOver (w.get(), &caller);
        ASSERT_TRUE (owner.shows (w.get()));

        type (*w, c.typed);
        if (c.returnKey)
            w->textEditorReturnKeyPressed (w->getEditor());
        else
            w->textEditorEscapeKeyPressed (w->getEditor());

        EXPECT_EQ (caller.results, c.expected);
        if (! c.expected.empty() && c.expected[0] == 3)
            EXPECT_EQ (w->getText(), "Hat");
        EXPECT_EQ (owner.shows (w.get()), c.expected.empty());
        owner.hideAll();
    }
}

TEST_F (InputTest, LayoutPlacesFieldAndHintUnderTheMessage)
{
    auto w = make ("Kick");
    K48::AlertWindow::showOver (w.get(), &caller);

    auto& field = w->getEditor();
    EXPECT_EQ (field.getY(), w->getMessageLabel().getBottom() + 10);
    EXPECT_EQ (field.getHeight(), 25);
    EXPECT_EQ (field.getWidth(), w->getContentArea().getWidth());
    EXPECT_EQ (w->getHint().getY(), field.getBottom());
    EXPECT_EQ (w->getHint().getHeight(), 16);
    EXPECT_LE (w->getHint().getBottom(), w->getDefaultButton()->getY());
    owner.hideAll();
}

//==============================================================================
// Keys typed into a name prompt in a real window, whatever the order of the focus events
// around them: the name is selected once when the prompt opens, and neither the window system
// handing the keys back late nor the alert's own re-grab selects what was typed since.
namespace
{
// A stack owner in a real window, with a field besides the prompts that can take the keys.
class InputWindowKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "no display";

        owner.setSize (600, 400);
        elsewhere.setBounds (400, 350, 120, 24);
        owner.addAndMakeVisible (elsewhere);
        window = std::make_unique<controls_test::PeerWindow> (owner, controls_test::PeerWindow::Pointer::leave,
                                                              juce::Rectangle<int> { 40, 40, 600, 400 });
        ASSERT_TRUE (window->isReady());
    }

    void TearDown() override { window.reset(); }

    StackOwner owner;
    RecordingCaller caller { owner };
    juce::TextEditor elsewhere;
    std::unique_ptr<controls_test::PeerWindow> window;
};
} // namespace

TEST_F (InputWindowKeys, NoTypedKeyIsLostToALateFocusEvent)
{
    auto& window = *this->window;

    struct Case
    {
        const char* what;
        std::function<void (K48::InputTextWindow&)> between;
    };

    const Case cases[] = {
        { "no focus event", [] (K48::InputTextWindow&) {} },
        { "the window system hands the keys back late",
          [&] (K48::InputTextWindow&)
          {
              window.peer().handleFocusLoss();
              window.peer().handleFocusGain();
          } },
        { "the keys go elsewhere for a moment, then the alert takes them back",
          [&] (K48::InputTextWindow&)
          {
              elsewhere.grabKeyboardFocus();
              testing_support::drainMessages();   // the focus callback, then the alert's re-grab
          } },
        { "a pending re-grab arrives while the field has the keys",
          [] (K48::InputTextWindow& prompt)
          {
              prompt.triggerAsyncUpdate();
              prompt.handleUpdateNowIfNeeded();
          } },
    };

    auto typeKeys = [&] (const juce::String& text)
    {
        for (auto c : text)
            window.peer().handleKeyPress (juce::KeyPress ((int) c, {}, c));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        K48::InputTextWindow prompt (&caller, "Rename item", "Enter new name:", "Beta Kit", {}, "taken", nullptr);
        K48::AlertWindow::showOver (&prompt, &caller);

        // The keys are the field's as soon as the prompt is shown, with the whole name selected.
        ASSERT_TRUE (prompt.getEditor().hasKeyboardFocus (false));
        EXPECT_EQ (prompt.getEditor().getHighlightedRegion(), juce::Range<int> (0, 8));

        typeKeys ("De");
        c.between (prompt);
        ASSERT_TRUE (prompt.getEditor().hasKeyboardFocus (false));
        typeKeys ("lta Kit");
        EXPECT_EQ (prompt.getText(), "Delta Kit");

        owner.hideAll();
        testing_support::drainMessages();
    }
}

// A prompt opened from a menu: the menu's window took the focus before the prompt opened, and
// the window system gives it back late, possibly read in one turn with the first key typed.
// Whatever the order, every key lands in the prompt's field.
TEST_F (InputWindowKeys, APromptOpenedOverAMenuKeepsTheFirstKey)
{
    auto& window = *this->window;

    auto key = [&] (juce::juce_wchar c) { window.peer().handleKeyPress (juce::KeyPress ((int) c, {}, c)); };

    struct Case
    {
        const char* what;
        bool lossBeforeOpen;      // the menu's window took the focus before the prompt opened
        bool gainBeforeKeys;      // the focus comes back, delivered before the first key
        bool gainWithFirstKey;    // the focus comes back, read in one turn with the first key
    };

    const Case cases[] = {
        { "focus back with the first key", true, false, true },
        { "focus back before the keys", true, true, false },
        { "no focus event after the loss", true, false, false },
        { "a loss and gain after the prompt opened, with the first key", false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        elsewhere.clear();
        elsewhere.grabKeyboardFocus();
        ASSERT_TRUE (testing_support::waitUntil ([&] { return elsewhere.hasKeyboardFocus (false); }));

        if (c.lossBeforeOpen)
            window.peer().handleFocusLoss();

        K48::InputTextWindow prompt (&caller, "Rename item", "Enter new name:", "Beta Kit", {}, "taken", nullptr);
        K48::AlertWindow::showOver (&prompt, &caller);
        ASSERT_TRUE (prompt.getEditor().hasKeyboardFocus (false)) << "the prompt owns the keys from the moment it shows";

        if (! c.lossBeforeOpen)
            window.peer().handleFocusLoss();

        if (c.gainBeforeKeys)
        {
            window.peer().handleFocusGain();
            testing_support::drainMessages();
        }

        // One turn: nothing queued runs between the focus event and the key.
        if (c.gainWithFirstKey)
            window.peer().handleFocusGain();
        key ('A');
        testing_support::drainMessages();

        for (auto ch : juce::String ("bc Def"))
            key (ch);
        EXPECT_EQ (prompt.getText(), "Abc Def");
        EXPECT_TRUE (elsewhere.isEmpty());

        owner.hideAll();
        testing_support::drainMessages();
    }
}
