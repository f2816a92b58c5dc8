/*
 * Lets a test compare what the X server shows in a window with what the component paints. One
 * function reads the window's pixels over a separate X connection, opened on the first read and
 * reused by later ones; another paints the same area off screen into an image of the same size.
 * The third walks two such pictures and returns the first pixel that differs. Both pictures start
 * at the area's top-left corner, so their coordinates match.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <dlfcn.h>

namespace testing_support
{
namespace
{
// A connection of its own to the display, through the library JUCE itself loads.
class ScreenConnection
{
public:
    ScreenConnection()
    {
        if ((x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) == nullptr)
            return;

        auto openDisplay = (Display* (*) (const char*)) ::dlsym (x11, "XOpenDisplay");
        getImage = (XImage* (*) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)) ::dlsym (x11, "XGetImage");
        sync = (int (*) (Display*, Bool)) ::dlsym (x11, "XSync");

        // The display stays null if the library or a function is missing, and read() then returns
        // an invalid image.
        if (openDisplay != nullptr && getImage != nullptr && sync != nullptr)
            display = openDisplay (nullptr);
    }

    juce::Image read (::Window window, juce::Rectangle<int> area) const
    {
        if (display == nullptr || area.isEmpty())
            return {};

        sync (display, False);
        auto* xi = getImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(),
                             AllPlanes, ZPixmap);

        // An area reaching outside the window is an X error. It arrives here as null only if the
        // installed error handler returns; Xlib's default one ends the process.
        if (xi == nullptr)
            return {};

        // Shifts the mask down to bit 0 and scales the field to 0..255: with mask 0xF800, a field
        // of 16 out of 31 gives 16 * 255 / 31 = 131.
        const auto channel = [] (unsigned long pixel, unsigned long mask) -> juce::uint8
        {
            // A zero mask would keep the loop below running forever.
            if (mask == 0)
                return 0;

            while ((mask & 1) == 0)
            {
                mask >>= 1;
                pixel >>= 1;
            }

            return (juce::uint8) ((pixel & mask) * 255 / mask);
        };

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

        {
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    // Called through the image's own function pointers, so these need no dlsym
                    // lookup.
                    const auto p = xi->f.get_pixel (xi, x, y);
                    data.setPixelColour (x, y, juce::Colour (channel (p, xi->red_mask), channel (p, xi->green_mask),
                                                             channel (p, xi->blue_mask), (juce::uint8) 255));
                }
        }

        xi->f.destroy_image (xi);
        return image;
    }

private:
    void* x11 = nullptr;
    Display* display = nullptr;
    XImage* (*getImage) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
};
} // namespace

juce::Image readWindowPixels (juce::ComponentPeer& peer, juce::Rectangle<int> area)
{
    // Kept open for the program's life, like the display connection of JUCE's own.
    static ScreenConnection connection;
    return connection.read ((::Window) (juce::pointer_sized_uint) peer.getNativeHandle(), area);
}

std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // An invalid picture counts as a difference, even against another invalid one, so a failed
    // read cannot pass as a match.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return juce::Point<int>();

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);

            if (std::abs ((int) ca.getRed() - (int) cb.getRed()) > tolerance
                || std::abs ((int) ca.getGreen() - (int) cb.getGreen()) > tolerance
                || std::abs ((int) ca.getBlue() - (int) cb.getBlue()) > tolerance)
                return juce::Point<int> (x, y);
        }

    return std::nullopt;
}

juce::Image paintWindowArea (juce::Component& window, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // With an area at (30, 20), the window's pixel (30, 20) lands on the image's (0, 0).
    g.setOrigin (-area.getPosition());
    window.paintEntireComponent (g, true);
    return image;
}
} // namespace testing_support
