/*
 * Lays out a modal question box and turns a button click, the Escape key or the title's close
 * button into one result id for the caller. A static helper builds the alert, adds its buttons,
 * sizes it and shows it on the front-window stack; a later click goes through answer, which hides
 * the box and runs the resultChosen hook before telling the caller. Buttons and result ids lie in
 * two parallel arrays, and the layout, focus and lookup code work on them. The timed variant adds
 * a one-second countdown that ends in the same answer path, so an expired question looks to its
 * caller like a cancelled one.
 */
#include "editor/AlertWindow.h"

#include "widgets/FrontWindow.h"
#include "widgets/GuiUtilities.h"
#include "widgets/ScaledGUI.h"

namespace K48
{
namespace
{
constexpr int buttonHeight = 25;
constexpr int buttonGap = 10;
constexpr int messageWidth = 300;
} // namespace

const int AlertWindow::okList[] = { okId, -1 };
// The order here is the order on screen from left to right: Cancel, then OK.
const int AlertWindow::okCancelList[] = { cancelId, okId, -1 };

//==============================================================================
juce::Component* AlertWindow::FocusTraverser::getDefaultComponent (juce::Component*)
{
    return nullptr;
}

juce::Component* AlertWindow::FocusTraverser::getNextComponent (juce::Component* current)
{
    const int n = alert.buttons.size();
    if (n == 0)
        return nullptr;

    // A component that is not one of the buttons gives index -1 and leads to the first button, as
    // does stepping on from the last. With two buttons, 0 goes to 1 and 1 goes back to 0.
    const int i = alert.buttons.indexOf (dynamic_cast<juce::TextButton*> (current));
    return alert.buttons[(i < 0 || i + 1 >= n) ? 0 : i + 1];
}

juce::Component* AlertWindow::FocusTraverser::getPreviousComponent (juce::Component* current)
{
    const int n = alert.buttons.size();
    if (n == 0)
        return nullptr;

    // Index 0 and the -1 of a foreign component both wrap to the last button.
    const int i = alert.buttons.indexOf (dynamic_cast<juce::TextButton*> (current));
    return alert.buttons[(i <= 0) ? n - 1 : i - 1];
}

std::vector<juce::Component*> AlertWindow::FocusTraverser::getAllComponents (juce::Component*)
{
    return { alert.buttons.begin(), alert.buttons.end() };
}

//==============================================================================
AlertWindow::AlertWindow (Caller* c, const juce::String& title, const juce::String& text)
    : caller (c)
{
    titleLabel.setText (title, juce::dontSendNotification);

    message.setFont (SharedFonts::regular (16.0f));
    message.setJustificationType (juce::Justification::topLeft);
    message.setBorderSize (juce::BorderSize<int> (0));
    message.setColour (juce::Label::textColourId, theme->colours[0]);
    setMessageText (text);
    addAndMakeVisible (message);

    // Lets the alert itself hold the keys, which it needs when it has no default button to focus.
    setWantsKeyboardFocus (true);
}

AlertWindow::~AlertWindow()
{
    // Focus changes and the queued focus grab must not reach an alert that is being taken apart.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    cancelPendingUpdate();

    for (auto* b : buttons)
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
}

void AlertWindow::setMessageText (const juce::String& text)
{
    messageText = text;
    message.setText (text, juce::dontSendNotification);
}

juce::String AlertWindow::getButtonText (int resultId)
{
    static const juce::StringArray captions { "Cancel", "No", "Yes", "OK", "Overwrite", "SaveAs", "Discard",
                                              "Replace", "Skip", "No To All", "Yes To All", "Replace All",
                                              "Skip All", "Rename" };
    return juce::isPositiveAndBelow (resultId, captions.size()) ? captions[resultId] : juce::String();
}

juce::TextButton* AlertWindow::addButton (int resultId, bool isEscape, bool isDefault, const juce::String& text)
{
    // Both arrays grow together, so index i means the same button in each. Adding or removing in
    // one alone would make clicks report the wrong id.
    auto* button = buttons.add (new juce::TextButton (text.isNotEmpty() ? text : getButtonText (resultId)));
    resultIds.add (resultId);

    button->setLookAndFeel (&buttonLookAndFeel);
    button->addListener (this);
    addAndMakeVisible (button);

    if (isEscape)
        escapeButton = button;

    if (isDefault)
    {
        setAccentButtonColours (*button, *theme);
        defaultButton = button;
    }

    return button;
}

void AlertWindow::addButtons (const int* ids, int escapeId, int defaultId)
{
    // A null list adds nothing. An escape or default id that is not in the list leaves that role
    // without a button.
    for (; ids != nullptr && *ids != -1; ++ids)
        addButton (*ids, *ids == escapeId, *ids == defaultId);
}

juce::TextButton* AlertWindow::getButtonFor (int resultId) const
{
    const int i = resultIds.indexOf (resultId);
    return i >= 0 ? buttons[i] : nullptr;
}

// A button that is not in the row gives 0, the same value as cancelId.
int AlertWindow::getResultIdOf (const juce::Button* button) const
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            return i < resultIds.size() ? resultIds[i] : 0;

    return 0;
}

//==============================================================================
void AlertWindow::showOver (AlertWindow* alert, juce::Component* component)
{
    if (alert == nullptr)
        return;

    // The scale comes before the sizing, and both before showing, so that the stack centres the
    // alert at its final size.
    ScaledGUI::forComponent (component).applyScale (*alert);
    alert->updateSizeFromContent();

    if (component != nullptr)
        FrontWindow::showCentred (component, alert, FrontWindow::modalAlert);

    // The keys go to the alert at once, so nothing typed right after it opens lands elsewhere;
    // the asynchronous turn repeats the grab for a window that was not showing yet.
    alert->grabInitialFocus();
    alert->triggerAsyncUpdate();
}

AlertWindow* AlertWindow::showMessageBox (Caller* c, const juce::String& title, const juce::String& text)
{
    auto* alert = new AlertWindow (c, title, text);
    // OK is the escape button too, so Escape and the close button also report okId (3) here.
    alert->addButtons (okList, okId, okId);
    // A caller that is not a component casts to null; the alert is then built and returned but not
    // put on a stack.
    showOver (alert, dynamic_cast<juce::Component*> (c));
    return alert;
}

AlertWindow* AlertWindow::showOkCancelBox (Caller* c, const juce::String& title, const juce::String& text)
{
    auto* alert = new AlertWindow (c, title, text);
    // Escape answers Cancel, while the initial focus lies on OK.
    alert->addButtons (okCancelList, cancelId, okId);
    showOver (alert, dynamic_cast<juce::Component*> (c));
    return alert;
}

void AlertWindow::resultChosen (int) {}

//==============================================================================
void AlertWindow::parentHierarchyChanged()
{
    WindowComponent::parentHierarchyChanged();
    // The theme depends on where the alert sits, so a new parent makes lookAndFeelChanged look it
    // up again.
    sendLookAndFeelChange();
}

void AlertWindow::lookAndFeelChanged()
{
    WindowComponent::lookAndFeelChanged();

    // The buttons and the message in the theme of the editor the alert is shown in.
    auto& instanceTheme = GlobalGuiTheme::forComponent (this, *theme);
    buttonLookAndFeel.setTheme (&instanceTheme);
    message.setColour (juce::Label::textColourId, instanceTheme.colours[0]);
    if (defaultButton != nullptr)
        setAccentButtonColours (*defaultButton, instanceTheme);

    // Last, because the button widths are measured with the look-and-feel that was just given its
    // theme.
    updateSizeFromContent();
}

std::unique_ptr<juce::ComponentTraverser> AlertWindow::createKeyboardFocusTraverser()
{
    return std::make_unique<FocusTraverser> (*this);
}

bool AlertWindow::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && escapeButton != nullptr)
    {
        // Takes the path of a real click, so the hook and the caller see no difference.
        buttonClicked (escapeButton);
        return true;
    }

    return false;
}

// The width is the larger of the message and the button row. Buttons 60 and 50 wide make a row of
// 60 + 50 + 10 = 120, so a wider message decides.
void AlertWindow::getContentSize (int& width, int& height)
{
    int rowWidth = 0;
    for (auto* b : buttons)
    {
        b->setSize (buttonLookAndFeel.getTextButtonWidthToFitText (*b, buttonHeight), buttonHeight);
        rowWidth += b->getWidth();
    }
    if (buttons.size() > 1)
        rowWidth += buttonGap * (buttons.size() - 1);

    getLabelTextHeight (message, messageWidth);

    width = juce::jmax (message.getWidth(), rowWidth);
    height = message.getHeight() + padding.getBottom() + buttonHeight;
}

void AlertWindow::resized()
{
    WindowComponent::resized();

    if (getWidth() < 1 || getHeight() < 1 || laying)
        return;

    // Moving the children below calls childBoundsChanged, which calls resized again; the flag ends
    // that recursion.
    const juce::ScopedValueSetter<bool> guard (laying, true);

    message.setTopLeftPosition (contentArea.getPosition());
    getLabelTextHeight (message, juce::jmax (1, contentArea.getWidth()));

    if (buttons.isEmpty())
        return;

    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::column;
    grid.templateRows = { Track (Fr (1)) };
    grid.autoRows = Track (Fr (1));
    grid.columnGap = Px (buttonGap);

    // An empty flexible column takes the spare width and pushes the buttons to the right edge. In
    // a 300 wide area with buttons of 60 and 50 and two gaps of 10 it gets 170, so the buttons
    // start at 180 and 250.
    grid.templateColumns.add (Track (Fr (1)));
    grid.items.add (juce::GridItem());
    for (auto* b : buttons)
    {
        grid.templateColumns.add (Track (Px (b->getWidth())));
        grid.items.add (juce::GridItem (*b));
    }

    // In an area lower than a button the row shrinks instead of starting above the area.
    const int h = juce::jmin (buttonHeight, contentArea.getHeight());
    grid.performLayout ({ contentArea.getX(), contentArea.getBottom() - h, contentArea.getWidth(), h });
}

void AlertWindow::childBoundsChanged (juce::Component*)
{
    resized();
}

//==============================================================================
void AlertWindow::answer (int resultId)
{
    if (auto* stack = FrontWindow::findFor (this))
        stack->hideWindow (this);

    // resultChosen is virtual and may lead to the alert's deletion; the weak reference then turns
    // null and caller is not read.
    juce::WeakReference<AlertWindow> self (this);
    resultChosen (resultId);

    if (self != nullptr && caller != nullptr)
        caller->alertWindowResult (this, resultId);
}

void AlertWindow::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        setVisible (false);

        // Closing counts as pressing the escape button. Without one, the caller gets cancelId
        // directly and resultChosen is not run.
        if (escapeButton != nullptr)
            answer (getResultIdOf (escapeButton));
        else if (caller != nullptr)
            caller->alertWindowResult (this, cancelId);
        return;
    }

    for (auto* b : buttons)
        if (b == button)
            return answer (getResultIdOf (button));
}

juce::Component* AlertWindow::getInitialFocusComponent()
{
    return defaultButton != nullptr ? static_cast<juce::Component*> (defaultButton) : this;
}

void AlertWindow::visibilityChanged()
{
    if (isVisible())
        juce::Desktop::getInstance().addFocusChangeListener (this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void AlertWindow::globalFocusChanged (juce::Component* focused)
{
    // Focus inside the alert, or in another native window such as a pop-up menu's, is left alone.
    if (focused == nullptr || focused == this || isParentOf (focused) || ! isShowing()
        || focused->getPeer() != getPeer())
        return;

    auto* stack = FrontWindow::findFor (this);

    if (stack == nullptr || stack->getNumEntries() == 0)
        return;

    const auto& top = stack->getEntry (stack->getNumEntries() - 1);

    // Only the top entry takes the keys back, so stacked alerts do not pull the focus from each
    // other. The grab is deferred to run after this focus change has finished.
    if (top.window.getComponent() == this && top.mode >= FrontWindow::modal)
        triggerAsyncUpdate();
}

void AlertWindow::handleAsyncUpdate()
{
    grabInitialFocus();
}

void AlertWindow::grabInitialFocus()
{
    // A component that has the keys already is left alone.
    if (auto* target = getInitialFocusComponent())
        if (target->isShowing() && ! target->hasKeyboardFocus (true))
            FrontWindow::giveKeys (*target);
}

//==============================================================================
TimeLimitedAlert::TimeLimitedAlert (Caller* c, const juce::String& title, const juce::String& text)
    : AlertWindow (c, title, {}), question (text)
{
    // The base got an empty text, because the shown message is the question plus the seconds and
    // is rebuilt on each tick.
    setMessageText (makeCountdownText (question, secondsLeft));
    addButton (cancelId, true, false);
    addButton (okId, false, true);
    showOver (this, dynamic_cast<juce::Component*> (c));

    // Last step of the constructor: the first tick finds the alert whole.
    startTimer (1000);
}

TimeLimitedAlert::~TimeLimitedAlert()
{
    stopTimer();
}

juce::String TimeLimitedAlert::makeCountdownText (const juce::String& text, int seconds)
{
    // "Continue?" with 15 becomes "Continue? 15 seconds."; with 1 it ends in "1 second."
    return text + " " + juce::String (seconds) + (seconds > 1 ? " seconds." : " second.");
}

void TimeLimitedAlert::resultChosen (int)
{
    // Runs before the caller hears the answer, so the countdown cannot give a second one.
    stopTimer();
}

void TimeLimitedAlert::tick()
{
    // Once at zero, further ticks neither count below it nor answer again.
    if (secondsLeft <= 0)
        return;

    --secondsLeft;
    setMessageText (makeCountdownText (question, secondsLeft));

    // The fifteenth tick takes 1 to 0 and cancels. This stays the last statement, as the caller
    // may delete the alert during the call.
    if (secondsLeft == 0)
        answer (cancelId);
}
} // namespace K48
