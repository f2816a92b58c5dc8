/*
 * Turns file drags over the pattern panel into imports, and presses on two handles into exported
 * files that leave by a system drag. Incoming drags pass the interest test, then the enter, move
 * and exit calls set a flag from which the overlay is refreshed later; the drop repeats the test
 * before calling the importer. Outgoing drags start in the mouse listener attached to the handles,
 * which writes a file first and drags it if that succeeded. Both directions share one dimming
 * background, so each hides it with regard to the export flag, which also refuses incoming files
 * while set.
 */
#include "drum_editor/PatternEditorDrag.h"
#include "parameters/SafeFiles.h"

#include "drum_editor/PatternImporter.h"
#include "drum_editor/PatternSelectorDrag.h"
#include "frame/DrumMachine.h"
#include "widgets/AnimatedComponent.h"

namespace
{
// Pattern files are exported as preset type 3.
constexpr int patternPresetType = 3;

bool liesInside (const juce::File& file, const juce::File& folder)
{
    // Without a folder nothing counts as inside it, so the caller's check then refuses no file.
    if (folder == juce::File())
        return false;

    // The second test compares link targets, so a link elsewhere that points at a file in the
    // folder is recognised too.
    return file.isAChildOf (folder) || file.getLinkedTarget().isAChildOf (folder.getLinkedTarget());
}
} // namespace

PatternEditorDrag::PatternEditorDrag (DrumMachine& e, PatternImporter& i)
    : engine (e), importer (i)
{
    setInterceptsMouseClicks (false, true);

    addChildComponent (background);
    background.addChildComponent (dropLabel);
    dropLabel.setJustificationType (juce::Justification::centred);
    dropLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    dropLabel.setInterceptsMouseClicks (false, false);

   #if JUCE_LINUX || JUCE_BSD
    // At scale 2 the 48-pixel image stands for a 24 by 24 cursor; the hot spot is half of that.
    dragCursor = juce::MouseCursor (juce::ScaledImage (createHandImage (48), 2.0), { 12, 12 });
   #else
    dragCursor = juce::MouseCursor (juce::MouseCursor::DraggingHandCursor);
   #endif

    // Passing false lets the target copy the file but not move it out of the folder.
    startExternalDrag = [this] (const juce::StringArray& files, std::function<void()> finished)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, this, std::move (finished));
    };

    overlayUpdater.callback = [this] { updateOverlay(); };
}

PatternEditorDrag::~PatternEditorDrag()
{
    // The handles are not owned and may outlive this component, so it must leave their listener
    // lists before it goes.
    overlayUpdater.stop();
    setDragHandles (nullptr, nullptr);
}

juce::Image PatternEditorDrag::createHandImage (int size)
{
    // A closed hand seen from above, on a 24-unit grid: four finger tips over a palm and a thumb.
    juce::Path hand;
    // The tips start at x = 5, 8.5, 12 and 15.5 and end at 19, exactly the width of the palm
    // below.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRectangle (5.0f + 3.5f * (float) i, 5.0f, 3.5f, 7.0f, 1.7f);
    hand.addRoundedRectangle (5.0f, 9.0f, 14.0f, 10.0f, 4.0f);
    hand.addRoundedRectangle (2.5f, 10.5f, 5.0f, 4.0f, 2.0f);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / 24.0f));

    juce::Path outline;
    // The stroke is centred on the path, so of its 2 units the outer one remains as a black rim
    // once the white hand is filled over it. Filling in the other order would eat into the hand.
    juce::PathStrokeType (2.0f).createStrokedPath (outline, hand);
    g.setColour (juce::Colours::black);
    g.fillPath (outline);
    g.setColour (juce::Colours::white);
    g.fillPath (hand);

    g.setColour (juce::Colours::black);
    // Lines at 8.5, 12 and 15.5, where neighbouring finger tips meet; in plain white they would
    // merge.
    for (int i = 1; i < 4; ++i)
        g.drawLine (5.0f + 3.5f * (float) i, 6.0f, 5.0f + 3.5f * (float) i, 11.0f, 0.8f);
    return image;
}

//==============================================================================
void PatternEditorDrag::setDropArea (juce::Rectangle<int> area)
{
    dropArea = area;
    background.setBounds (area);

    // A tenth of the height, cut to whole pixels: an area 205 high gives a label of 20 at y = 92.
    // The position is relative to the background, the label's parent.
    const int labelHeight = juce::jmax (0, (int) (area.getHeight() * 0.1));
    dropLabel.setBounds (0, (area.getHeight() - labelHeight) / 2, area.getWidth(), labelHeight);

    placeDragPanel();
}

void PatternEditorDrag::setDragPanel (juce::Component* panel)
{
    dragPanel = panel;
    placeDragPanel();
}

void PatternEditorDrag::placeDragPanel()
{
    if (dragPanel == nullptr)
        return;

    // The panel may live under another parent, whose coordinates its position is given in, so the
    // centre is converted first.
    if (auto* parent = dragPanel->getParentComponent(); parent != nullptr && parent != this)
        dragPanel->setCentrePosition (parent->getLocalPoint (this, getLocalBounds().getCentre()));
    else
        dragPanel->setCentrePosition (getLocalBounds().getCentre());
}

void PatternEditorDrag::resized()
{
    placeDragPanel();
}

bool PatternEditorDrag::hitTest (int x, int y)
{
    // The base test succeeds over children that take the pointer. The second part adds the drop
    // area during a held press, which lets a passing drag find this component as its target.
    return juce::Component::hitTest (x, y) || (dropArea.contains (x, y) && PatternSelectorDrag::isPointerHeld());
}

void PatternEditorDrag::setDragHandles (juce::Component* midi, juce::Component* pattern)
{
    // Detach from the old handles before they are overwritten, or a replaced one would keep
    // sending its events here. Two nulls just detach.
    for (auto* handle : { midiHandle.getComponent(), patternHandle.getComponent() })
        if (handle != nullptr)
            handle->removeMouseListener (this);

    midiHandle = midi;
    patternHandle = pattern;

    for (auto* handle : { midi, pattern })
        if (handle != nullptr)
            handle->addMouseListener (this, false);
}

void PatternEditorDrag::showExportOverlay()
{
    exportShown = true;
    background.setVisible (true);
    // The background is raised before the panel; the reverse order would cover the panel where the
    // two are siblings.
    background.toFront (false);

    if (dragPanel != nullptr)
    {
        dragPanel->setVisible (true);
        dragPanel->toFront (false);
    }

    // keyPressed needs the focus, which can be taken only while the component is on screen.
    setWantsKeyboardFocus (true);
    if (isShowing())
        grabKeyboardFocus();

    repaint();
}

bool PatternEditorDrag::keyPressed (const juce::KeyPress& key)
{
    if (! exportShown || key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    // A set onEscape replaces the default, so it has to call hideExportOverlay itself if the
    // overlay is to close.
    if (onEscape)
        onEscape();
    else
        hideExportOverlay();

    return true;
}

void PatternEditorDrag::hideExportOverlay()
{
    exportShown = false;
    setWantsKeyboardFocus (false);
    background.setVisible (false);
    dropLabel.setVisible (false);

    if (dragPanel != nullptr)
        dragPanel->setVisible (false);

    repaint();
}

//==============================================================================
bool PatternEditorDrag::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (exportShown || files.isEmpty())
        return false;

    // A name that was not UTF-8 is taken, whatever it ends with, so that the drop can say why
    // it cannot be read; it is used for nothing else.
    if (! SafeFiles::isPlausibleDroppedPath (files[0]))
        return true;

    // juce::File expects an absolute path, so a relative one is refused before a File is made from
    // it.
    if (! juce::File::isAbsolutePath (files[0]))
        return false;

    const juce::File first (files[0]);

    // A file this instance has just exported for a drag is never taken back in.
    if (liesInside (first, engine.getInstanceTempFolder()))
        return false;

    return PatternImporter::getPatternFileKind (first) >= 0 && PatternImporter::isReadableDroppedFile (first);
}

void PatternEditorDrag::fileDragEnter (const juce::StringArray&, int x, int y)
{
    // Interest does not depend on position, so the area is tested on each move and the overlay
    // goes when the pointer leaves it.
    fileOver = dropArea.contains (x, y);
    overlayUpdater.triggerAsyncUpdate();
}

void PatternEditorDrag::fileDragMove (const juce::StringArray& files, int x, int y)
{
    fileDragEnter (files, x, y);
}

void PatternEditorDrag::fileDragExit (const juce::StringArray&)
{
    fileOver = false;
    overlayUpdater.triggerAsyncUpdate();
}

void PatternEditorDrag::filesDropped (const juce::StringArray& files, int x, int y)
{
    fileOver = false;
    overlayUpdater.triggerAsyncUpdate();

    // Only a drop where the overlay said "Drop here to load" loads, and only the first file.
    if (! isInterestedInFileDrag (files) || ! (dropArea.isEmpty() || dropArea.contains (x, y)))
        return;

    // With an empty drop area any position is accepted. Names that fail the plausibility test
    // arrive here too, and the importer has to cope with them.
    importer.importPatternFile (files[0]);
}

void PatternEditorDrag::updateOverlay()
{
    if (fileOver)
    {
        // The label is a child of the background, so it shows only when both are visible.
        background.setVisible (true);
        dropLabel.setVisible (true);
        background.toFront (false);
    }
    else
    {
        dropLabel.setVisible (false);

        // The export overlay uses the same background.
        if (! exportShown)
            background.setVisible (false);
    }
}

//==============================================================================
bool PatternEditorDrag::isHandle (const juce::Component* c) const noexcept
{
    // The null test matters: an unset or deleted handle reads as null and would otherwise match a
    // null component.
    return c != nullptr && (c == midiHandle.getComponent() || c == patternHandle.getComponent());
}

void PatternEditorDrag::showHandleFrame (juce::Component* handle, bool over)
{
    // Frame 1 is the hover picture; a handle with a single frame stays on 0, and one that is not
    // animated is left alone.
    if (auto* anim = dynamic_cast<AnimatedComponent*> (handle); anim != nullptr && anim->getNumFrames() > 0)
        anim->setFrame (over ? juce::jmin (1, anim->getNumFrames() - 1) : 0);
}

void PatternEditorDrag::resetHandleFrames()
{
    showHandleFrame (midiHandle.getComponent(), false);
    showHandleFrame (patternHandle.getComponent(), false);
}

void PatternEditorDrag::mouseEnter (const juce::MouseEvent& e)
{
    // These overrides also receive this component's own mouse events, which are ignored here.
    if (! isHandle (e.eventComponent))
        return;

    e.eventComponent->setMouseCursor (dragCursor);
    showHandleFrame (e.eventComponent, true);
}

void PatternEditorDrag::mouseExit (const juce::MouseEvent& e)
{
    if (! isHandle (e.eventComponent))
        return;

    e.eventComponent->setMouseCursor (juce::MouseCursor::NormalCursor);
    showHandleFrame (e.eventComponent, false);
}

juce::String PatternEditorDrag::exportSelectedPattern (bool asMidi)
{
    const int index = engine.getSelectedPatternIndex();
    const auto folder = engine.getInstanceTempFolder();

    // Past the bank there is nothing to export; without its private folder nothing is written.
    if (index < 0 || folder == juce::File() || ! folder.isDirectory())
        return {};

    int notes[7] = {};
    for (int i = 0; i < 7; ++i)
        notes[i] = engine.getDrumMap().getFirstNote (i);

    Pattern pattern;
    {
        // Copy under the bank's lock and write the file from the copy, so the lock is not held
        // during disk access.
        const juce::ScopedLock sl (engine.getPatternBankLock());
        pattern.copyFrom (engine.getPatternBank().pattern (index));
    }

    juce::String path;
    // The export reports the file it wrote through path, which starts empty and is checked below.
    pattern.exportToFile (path, folder, asMidi ? 1 : 0, notes, engine.getPresetFileExtension (patternPresetType));

    if (! juce::File::isAbsolutePath (path))
        return {};

    // Whatever the pattern's name, the file must be a plain file directly in the folder.
    const juce::File written (path);

    if (! written.existsAsFile() || written.isSymbolicLink() || written.getParentDirectory() != folder)
        return {};

    return written.getFullPathName();
}

void PatternEditorDrag::mouseDown (const juce::MouseEvent& e)
{
    if (! isHandle (e.eventComponent))
        return;

    const bool asMidi = e.eventComponent == midiHandle.getComponent();
    const auto path = exportSelectedPattern (asMidi);

    // The file must exist before the drag begins, so a failed export starts none.
    if (path.isEmpty() || ! startExternalDrag)
        return;

    setMouseCursor (dragCursor);

    // The finish callback may run after this component is deleted; the safe pointer then reads
    // null and nothing is touched.
    juce::Component::SafePointer<PatternEditorDrag> safeThis (this);
    startExternalDrag (juce::StringArray (path), [safeThis]
    {
        if (safeThis != nullptr)
        {
            safeThis->resetHandleFrames();
            safeThis->setMouseCursor (juce::MouseCursor::NormalCursor);
        }
    });
}
