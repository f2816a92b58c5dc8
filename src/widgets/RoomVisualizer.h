#pragma once

#include "widgets/ParameterController.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// Top view of a rectangular room with two microphones and two speakers, drawn to scale in a
// scrollable, zoomable view. The room's size and each object's position and angle come from
// parameters the skin names. Dragging an object and letting go writes its new position back,
// inside one change gesture per parameter; angles are only shown.
class RoomVisualizer : public juce::Component
{
public:
    class Room : public juce::Component,
                 public ParameterController
    {
    public:
        class Object : public ParameterController
        {
        public:
            Object (Room& owner, const juce::String& name, bool isSpeaker, int captionJustification);

            bool acceptsParameter (Parameter*) override { return true; }
            void updateFromParameter (Parameter*) override;

            // Places the object at the pixel position of its two values.
            void updatePosition();
            // Places it at a pixel position clamped to the room; false when nothing moved.
            bool placeAt (juce::Point<float> target);

            // The values a pixel position stands for, rounded to hundredths.
            juce::Point<float> valuesAt (juce::Point<float> pixel) const;

            void paint (juce::Graphics& g) const;

            Room* room;
            juce::String name;
            Parameter* xParameter = nullptr;
            Parameter* yParameter = nullptr;
            Parameter* angleParameter = nullptr;
            bool isSpeaker;
            int captionJustification;
            juce::Point<float> position;
            float xValue = 0.0f;
            float yValue = 0.0f;
            float angle = 0.0f;
            juce::Colour colour { 0xff008000 };

            JUCE_DECLARE_NON_COPYABLE (Object)
        };

        Room (RoomVisualizer& owner, const juce::ValueTree& element, Skin& skin);
        ~Room() override;

        // Room size in pixels from the values, the available size and the zoom; puts the view
        // back at the room's top-left corner.
        void updateSize();
        // Zooms to z keeping the room point m (room pixels) under the mouse.
        void setZoom (float z, juce::Point<int> m);
        // The object whose 10 x 10 square holds the point, first of M1, M2, S1, S2; or null.
        Object* findObjectAt (juce::Point<int> p);

        std::array<Object*, 4> getObjects() noexcept { return { &mic1, &mic2, &speaker1, &speaker2 }; }

        // juce::Component
        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        juce::MouseCursor getMouseCursor() override;
        void paint (juce::Graphics&) override;
        void resized() override;

        // ParameterController
        bool acceptsParameter (Parameter*) override { return true; }
        void updateFromParameter (Parameter*) override;

        juce::Viewport viewport;
        Parameter* roomWidthParameter = nullptr;
        Parameter* roomLengthParameter = nullptr;
        Object mic1, mic2, speaker1, speaker2;
        int availableSize = 0;
        float zoom = 1.0f;
        float roomWidth = 0.0f;
        float roomLength = 0.0f;
        float diagonal = 0.0f;
        bool mouseInside = false;
        juce::Array<float> zoomSteps;
        juce::Point<float> mouseDownPosition;
        juce::Point<float> dragStartPosition;
        bool dragging = false;
        Object* hoveredObject = nullptr;
        juce::Time lastWheelEventTime;

        // The cursor over the floor: a hand that pans the view.
        static juce::MouseCursor createPanCursor();

    private:
        void refreshCursor();
        void writeDroppedPosition (Object& object);

        // The press was taken (not left to the editor), so its release finishes the drag.
        bool pressTaken = false;
        // Made on first use and kept with the room, so it goes before the windowing system does.
        std::unique_ptr<juce::MouseCursor> panCursor;

        JUCE_DECLARE_NON_COPYABLE (Room)
    };

    RoomVisualizer (const juce::ValueTree& element, Skin& skin);
    ~RoomVisualizer() override;

    void resized() override;

    Room& getRoom() noexcept { return room; }

private:
    Room room;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomVisualizer)
};
