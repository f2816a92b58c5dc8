/*
 * Takes alert windows from opening to answer: which result id each gesture delivers, what stays on
 * the window stack afterwards, and how buttons, captions, focus order and the countdown behave. A
 * StackOwner plays the window stack, and a RecordingCaller collects the ids that an alert reports
 * back. Clicks and timer ticks are made by calling the alert's own handlers, so an answer has
 * arrived by the time the call returns. Plain numbers in the expectations are result ids, such as
 * 0 for Cancel and 3 for OK.
 */
#include "editor/DialogTestSupport.h"

#include "widgets/DefaultLookAndFeel.h"

using dialog_test::RecordingAlert;
using dialog_test::RecordingCaller;
using dialog_test::StackOwner;

namespace
{
// The caller is constructed with the owner, so the owner has to be declared first. It then also
// outlives the caller.
class AlertTest : public ::testing::Test
{
protected:
    StackOwner owner;
    RecordingCaller caller { owner };
};

enum class Gesture { escapeKey, closeButton, clickOk, clickCancel };

// A row of the gesture table. The caller's result and the alert's own record of a choice are
// expected separately, because closing an alert without an escape button reports 0 to the caller
// but records no choice.
struct AnswerCase
{
    const char* name;
    const int* list;   // result ids ended by -1
    int escapeId;      // -1: none
    Gesture gesture;
    int expectedResult;
    bool expectResultChosen;
};

// The lists need an end mark of -1 because 0 is a real id, Cancel. Their order is the button
// order, so Cancel becomes button 0 and OK button 1.
const int okOnly[] = { K48::AlertWindow::okId, -1 };
const int okCancel[] = { K48::AlertWindow::cancelId, K48::AlertWindow::okId, -1 };

// Message box: OK is escape and default; OK/Cancel box: Cancel is escape, OK default.
const AnswerCase answerCases[] = {
    { "MessageBoxEscape", okOnly, 3, Gesture::escapeKey, 3, true },
    { "MessageBoxClose", okOnly, 3, Gesture::closeButton, 3, true },
    { "MessageBoxOk", okOnly, 3, Gesture::clickOk, 3, true },
    { "OkCancelEscape", okCancel, 0, Gesture::escapeKey, 0, true },
    { "OkCancelClose", okCancel, 0, Gesture::closeButton, 0, true },
    { "OkCancelOk", okCancel, 0, Gesture::clickOk, 3, true },
    { "OkCancelCancel", okCancel, 0, Gesture::clickCancel, 0, true },
    { "NoEscapeClose", okCancel, -1, Gesture::closeButton, 0, false },
};
} // namespace

TEST_F (AlertTest, AnswersByGesture)
{
    for (const auto& c : answerCases)
    {
        SCOPED_TRACE (c.name);
        // The fixture's one caller serves all rows, so earlier answers must go before the count of
        // exactly one is checked.
        caller.results.clear();

        auto alert = std::make_unique<RecordingAlert> (&caller, "Title", "Message");
        alert->addButtons (c.list, c.escapeId, K48::AlertWindow::okId);
        K48::AlertWindow::showOver (alert.get(), &caller);

        ASSERT_TRUE (owner.shows (alert.get()));
        ASSERT_EQ (owner.findEntry (alert.get())->mode, FrontWindow::modalAlert);

        // Escape travels through the key handling, which must also report the key as consumed. The
        // other gestures hand the matching button straight to buttonClicked.
        switch (c.gesture)
        {
            case Gesture::escapeKey: EXPECT_TRUE (dialog_test::pressKey (*alert, juce::KeyPress::escapeKey)); break;
            case Gesture::closeButton: alert->buttonClicked (&alert->getCloseButton()); break;
            case Gesture::clickOk: alert->buttonClicked (alert->getButtonFor (K48::AlertWindow::okId)); break;
            case Gesture::clickCancel: alert->buttonClicked (alert->getButtonFor (K48::AlertWindow::cancelId)); break;
        }

        // This has to be an assertion that stops the test, since the next line reads the first
        // element.
        ASSERT_EQ (caller.results.size(), 1u);
        EXPECT_EQ (caller.results[0], c.expectedResult);
        EXPECT_EQ (alert->chosen.empty(), ! c.expectResultChosen);
        if (c.expectResultChosen)
            EXPECT_EQ (alert->chosen, std::vector<int> { c.expectedResult });

        // Answered alerts leave the stack, and the cover with them.
        EXPECT_FALSE (owner.shows (alert.get()));
        EXPECT_EQ (owner.getCover().getParentComponent(), nullptr);
        EXPECT_EQ (alert->getParentComponent(), nullptr);
    }
}

TEST_F (AlertTest, StaticOpenersShowModalAndAnswer)
{
    // The opener returns a plain pointer, and the test takes ownership of it.
    std::unique_ptr<K48::AlertWindow> box (K48::AlertWindow::showMessageBox (&caller, "Saved", "All done."));
    ASSERT_TRUE (owner.shows (box.get()));
    EXPECT_EQ (box->getNumButtons(), 1);
    // A lone OK button fills both roles, so Return and Escape lead to the same answer.
    EXPECT_EQ (box->getDefaultButton(), box->getEscapeButton());
    EXPECT_EQ (box->getTitle(), "Saved");
    EXPECT_EQ (owner.getCover().getParentComponent(), &owner);

    // This opens while the first box is still unanswered, so two modal alerts are on the stack
    // here.
    std::unique_ptr<K48::AlertWindow> question (K48::AlertWindow::showOkCancelBox (&caller, "Delete", "Sure?"));
    ASSERT_EQ (question->getNumButtons(), 2);
    EXPECT_EQ (question->getButton (0)->getButtonText(), "Cancel");
    EXPECT_EQ (question->getButton (1)->getButtonText(), "OK");
    EXPECT_EQ (question->getEscapeButton(), question->getButton (0));
    EXPECT_EQ (question->getDefaultButton(), question->getButton (1));

    // The caller deletes the alert inside the answer: nothing may touch it afterwards.
    caller.onResult = [&] (K48::AlertWindow* a, int) { if (a == question.get()) question.reset(); };
    // The click runs onResult, which destroys the alert while its buttonClicked is still on the
    // call stack. Whatever the alert does after reporting must therefore not use its members.
    question->buttonClicked (question->getButton (1));
    EXPECT_EQ (question, nullptr);
    // Only the question's OK is recorded, as the message box has not been answered.
    EXPECT_EQ (caller.results, std::vector<int> { 3 });
}

TEST_F (AlertTest, EscapeWithoutEscapeButtonIsNotConsumed)
{
    RecordingAlert alert (&caller, "T", "M");
    // Neither button takes the escape role, although Yes is the default. The key must then be left
    // unconsumed and the alert stay open without an answer.
    alert.addButton (K48::AlertWindow::yesId, false, true);
    alert.addButton (K48::AlertWindow::noId, false, false);
    K48::AlertWindow::showOver (&alert, &caller);

    EXPECT_FALSE (dialog_test::pressKey (alert, juce::KeyPress::escapeKey));
    EXPECT_FALSE (dialog_test::pressKey (alert, 'x'));
    EXPECT_TRUE (caller.results.empty());
    EXPECT_TRUE (owner.shows (&alert));
    // The alert is a local that is still being shown, so it is taken off the stack before it goes
    // out of scope.
    owner.hideWindow (&alert);
}

TEST (AlertCaptions, TableOfResultIds)
{
    // The position in this array is the result id, so the order matters: index 0 is Cancel and
    // index 3 is OK.
    const char* expected[] = { "Cancel", "No", "Yes", "OK", "Overwrite", "SaveAs", "Discard", "Replace", "Skip",
                               "No To All", "Yes To All", "Replace All", "Skip All", "Rename" };
    for (int id = 0; id < 14; ++id)
        EXPECT_EQ (K48::AlertWindow::getButtonText (id), expected[id]) << id;

    // These are the ids just outside either end of the table and one far beyond it. They must give
    // an empty text rather than read past the captions.
    for (int id : { -1, 14, 100 })
        EXPECT_TRUE (K48::AlertWindow::getButtonText (id).isEmpty()) << id;

    // A button for an id without caption and without text is empty.
    K48::AlertWindow alert (nullptr, "T", "M");
    EXPECT_TRUE (alert.addButton (99, false, false)->getButtonText().isEmpty());
    EXPECT_EQ (alert.addButton (99, false, false, "Own")->getButtonText(), "Own");
}

TEST_F (AlertTest, CountdownTextAndExpiry)
{
    K48::TimeLimitedAlert alert (&caller, "Keep this size?", "Reverting in");
    // No showOver call is needed here: the constructor puts the alert on the caller's stack and
    // starts its timer.
    ASSERT_TRUE (owner.shows (&alert));
    EXPECT_EQ (alert.getMessageText(), "Reverting in 15 seconds.");
    EXPECT_EQ (alert.getButton (0)->getButtonText(), "Cancel");
    EXPECT_EQ (alert.getButton (1)->getButtonText(), "OK");

    // Each callback stands for one second, so 13 of them take the 15 down to 2.
    for (int i = 0; i < 13; ++i)
        alert.timerCallback();
    EXPECT_EQ (alert.getMessageText(), "Reverting in 2 seconds.");

    alert.timerCallback();
    // The last second has its own singular wording.
    EXPECT_EQ (alert.getMessageText(), "Reverting in 1 second.");
    EXPECT_TRUE (caller.results.empty());

    // The fifteenth tick brings the count to 0. Expiry answers as Cancel, id 0, takes the alert
    // off the stack and stops the timer.
    alert.timerCallback();
    EXPECT_EQ (caller.results, std::vector<int> { 0 });
    EXPECT_FALSE (owner.shows (&alert));
    EXPECT_FALSE (alert.isTimerRunning());

    // No second answer once it has answered.
    alert.timerCallback();
    EXPECT_EQ (caller.results.size(), 1u);
}

TEST_F (AlertTest, AButtonEndsTheCountdown)
{
    K48::TimeLimitedAlert alert (&caller, "Keep?", "Reverting in");
    EXPECT_TRUE (alert.isTimerRunning());
    alert.buttonClicked (alert.getButtonFor (K48::AlertWindow::okId));
    EXPECT_FALSE (alert.isTimerRunning());
    EXPECT_EQ (caller.results, std::vector<int> { 3 });
}

TEST_F (AlertTest, ContentSizeFollowsMessageAndButtons)
{
    DialogButtonLF lf;
    // Expected widths are measured with the look-and-feel at the button height of 25 instead of
    // being written down, so they follow the font in use.
    const auto widthOf = [&] (const juce::String& text)
    {
        juce::TextButton b (text);
        return lf.getTextButtonWidthToFitText (b, 25);
    };

    struct Case { const char* name; juce::StringArray buttons; };
    const Case cases[] = {
        { "ThreeShort", { "OK", "No", "Cancel" } },
        { "FiveWide", { "Replace All", "Yes To All", "No To All", "Overwrite", "Skip All" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        K48::AlertWindow alert (nullptr, "T", "Short.");
        int row = 0;
        for (int i = 0; i < c.buttons.size(); ++i)
        {
            alert.addButton (50 + i, false, false, c.buttons[i]);
            // A gap of 10 goes before every button but the first, so five buttons add 40 to their
            // summed widths.
            row += widthOf (c.buttons[i]) + (i > 0 ? 10 : 0);
        }

        int w = 0, h = 0;
        alert.getContentSize (w, h);
        // The content is never narrower than 300, the width at which messages wrap. Only a button
        // row longer than that widens it.
        EXPECT_EQ (w, juce::jmax (300, row));
        for (int i = 0; i < alert.getNumButtons(); ++i)
            EXPECT_EQ (alert.getButton (i)->getHeight(), 25);
    }

    // A long message wraps at 300 pixels: the window grows in height, not in width.
    K48::AlertWindow shortAlert (nullptr, "T", "One line.");
    K48::AlertWindow longAlert (nullptr, "T", juce::String::repeatedString ("A long message that wraps onto several lines ", 6));
    shortAlert.addButton (3, true, true);
    longAlert.addButton (3, true, true);
    int sw = 0, sh = 0, lw = 0, lh = 0;
    shortAlert.getContentSize (sw, sh);
    longAlert.getContentSize (lw, lh);
    EXPECT_EQ (sw, 300);
    EXPECT_EQ (lw, 300);
    EXPECT_GT (lh, sh + 30);
    // The height is the message label, a gap of 10 and one button row of 25.
    EXPECT_EQ (sh, shortAlert.getMessageLabel().getHeight() + 10 + 25);
}

TEST_F (AlertTest, ButtonsFormOneRowAtTheBottomRight)
{
    auto alert = std::make_unique<RecordingAlert> (&caller, "T", "Message");
    alert->addButtons (okCancel, 0, 3);
    K48::AlertWindow::showOver (alert.get(), &caller);

    const auto content = alert->getContentArea();
    auto* cancel = alert->getButton (0);
    auto* ok = alert->getButton (1);
    // The row is anchored at its right end: OK touches the right and bottom edges of the content,
    // and Cancel ends 10 pixels before it at the same height.
    EXPECT_EQ (ok->getRight(), content.getRight());
    EXPECT_EQ (ok->getBottom(), content.getBottom());
    EXPECT_EQ (cancel->getRight() + 10, ok->getX());
    EXPECT_EQ (cancel->getY(), ok->getY());
    EXPECT_EQ (alert->getMessageLabel().getPosition(), content.getPosition());
    owner.hideWindow (alert.get());
}

TEST (AlertFocus, TabCyclesThroughTheButtons)
{
    K48::AlertWindow alert (nullptr, "T", "M");
    auto* a = alert.addButton (0, true, false);
    auto* b = alert.addButton (2, false, false);
    auto* c = alert.addButton (3, false, true);

    K48::AlertWindow::FocusTraverser traverser (alert);
    // The traverser names no default component, so it does not choose where the focus starts.
    EXPECT_EQ (traverser.getDefaultComponent (&alert), nullptr);

    struct Step { juce::Component* from; juce::Component* next; juce::Component* previous; };
    // The order follows the order of adding and wraps at both ends. From the alert itself, forward
    // enters at the first button and backward at the last.
    const Step steps[] = { { a, b, c }, { b, c, a }, { c, a, b }, { &alert, a, c } };
    for (const auto& s : steps)
    {
        EXPECT_EQ (traverser.getNextComponent (s.from), s.next);
        EXPECT_EQ (traverser.getPreviousComponent (s.from), s.previous);
    }

    // With no buttons there is nothing to cycle through, and both directions must give null.
    K48::AlertWindow empty (nullptr, "T", "M");
    K48::AlertWindow::FocusTraverser none (empty);
    EXPECT_EQ (none.getNextComponent (&empty), nullptr);
    EXPECT_EQ (none.getPreviousComponent (&empty), nullptr);
}

TEST (AlertWithoutStack, IsNotShownButStillAnswers)
{
    juce::Component loose;
    RecordingAlert alert (nullptr, "T", "M");
    alert.addButtons (okCancel, 0, 3);
    // The loose component belongs to no window stack, so showing the alert over it leaves the
    // alert without a parent.
    K48::AlertWindow::showOver (&alert, &loose);
    EXPECT_EQ (alert.getParentComponent(), nullptr);

    alert.buttonClicked (alert.getButton (1));
    EXPECT_EQ (alert.chosen, std::vector<int> { 3 });
}
