/*
 * Gives a widget a usable size and puts an owned icon on top of it.
 */
#include "widgets/WidgetIcon.h"

void WidgetIcon::setIcon (juce::Component& widget, std::unique_ptr<juce::Drawable> newIcon, int defaultWidth, int defaultHeight)
{
    icon = std::move (newIcon);

    // Each side falls back alone: 0 by 40 with defaults 32 by 32 becomes 32 by 40.
    const int width = widget.getWidth() < 1 ? defaultWidth : widget.getWidth();
    const int height = widget.getHeight() < 1 ? defaultHeight : widget.getHeight();
    widget.setBounds (widget.getX(), widget.getY(), width, height);

    if (icon == nullptr)
        return;

    icon->setTransformToFit (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                             juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop));
    icon->setVisible (true);
    // The widget does not take ownership; the icon member keeps the drawable alive.
    widget.addChildComponent (icon.get());
    icon->toFront (false);
}
