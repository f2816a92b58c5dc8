#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "sequencer/AsyncNotification.h"

class DrumMachine;
class PatternImporter;

// Moves patterns in and out of the pattern-edit panel. A pattern file dropped on the panel is
// imported into the selected pattern; while the export overlay is up, dragging its "Seq Drag
// Midi" or "Seq Drag Pattern" handle writes the selected pattern into the instance's private
// temporary folder (a standard MIDI file or a pattern file) and drags that file out.
//
// It takes no clicks itself (its children do). Drags find a target through the component under
// the pointer and its parents, so it is best an ancestor of the panel (holding the skin); laid
// over the panel instead, it takes the pointer inside the drop area only while a mouse button
// is held (a drag passing over). Message thread only.
class PatternEditorDrag : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          public juce::DragAndDropContainer
{
public:
    // Dims what it covers: black at half alpha.
    class Background : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0x80000000)); }
    };

    PatternEditorDrag (DrumMachine& engine, PatternImporter& importer);
    ~PatternEditorDrag() override;

    // The pattern-edit panel's area in this component's coordinates.
    void setDropArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getDropArea() const noexcept { return dropArea; }

    // The skin's "Seq Drag Panel" (not owned); centred in this component.
    void setDragPanel (juce::Component* panel);
    // The two handles (not owned); this component listens to their mouse events.
    void setDragHandles (juce::Component* midi, juce::Component* pattern);

    // While shown the overlay takes the keys: Escape runs onEscape.
    void showExportOverlay();
    void hideExportOverlay();
    std::function<void()> onEscape;
    bool keyPressed (const juce::KeyPress& key) override;
    bool isExportShown() const noexcept { return exportShown; }
    bool isFileOver() const noexcept { return fileOver; }

    // Writes the selected pattern for a drag: the file's full path, or empty when there is no
    // pattern to export or the file could not be written inside the temporary folder.
    juce::String exportSelectedPattern (bool asMidi);

    // Starts the external drag of the written file; by default JUCE's system drag. Replaceable
    // so the start can be observed. The finish callback returns the handles to their first frame.
    std::function<bool (const juce::StringArray& files, std::function<void()> finished)> startExternalDrag;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Mouse events of the handles.
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void resized() override;
    bool hitTest (int x, int y) override;

    // The cursor over a handle and during its drag: a hand drawn here (JUCE's own dragging hand
    // on Linux is decoded from a GIF with an out-of-bounds read).
    const juce::MouseCursor& getDragCursor() const noexcept { return dragCursor; }
    static juce::Image createHandImage (int size);

    Background& getBackground() noexcept { return background; }
    juce::Label& getDropLabel() noexcept { return dropLabel; }
    // Shows or hides the drop overlay now (otherwise it follows asynchronously).
    void updateOverlayNow() { overlayUpdater.handleUpdateNowIfNeeded(); }

private:
    bool isHandle (const juce::Component* c) const noexcept;
    void showHandleFrame (juce::Component* handle, bool over);
    void resetHandleFrames();
    void updateOverlay();
    void placeDragPanel();

    DrumMachine& engine;
    PatternImporter& importer;
    Background background;
    juce::Component::SafePointer<juce::Component> dragPanel, midiHandle, patternHandle;
    bool fileOver = false;
    bool exportShown = false;
    juce::Label dropLabel { {}, "Drop here to load" };
    juce::Rectangle<int> dropArea;
    juce::MouseCursor dragCursor;
    AsyncNotification overlayUpdater;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditorDrag)
};
