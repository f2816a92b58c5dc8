#include "widgets/ThemeIcons.h"
#include "parameters/BoundedXml.h"

namespace ThemeIcons
{
namespace
{
// A push pin: flat head, tapered body, wide collar and a needle down to the point.
const char pinText[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 384 512\">"
    "<path d=\"M72 16H312C325 16 336 27 336 40V56C336 69 325 80 312 80H290L306 240"
    "C350 262 376 296 376 336V352H212V472L192 512L172 472V352H8V336C8 296 34 262 78 240"
    "L94 80H72C59 80 48 69 48 56V40C48 27 59 16 72 16Z\"/></svg>";
} // namespace

const char* const pinSvg = pinText;
const int pinSvgSize = (int) sizeof (pinText) - 1;

namespace
{
// A heart: two lobes meeting in a point at the bottom.
const char heartText[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\">"
    "<path d=\"M256 472L66 282C10 226 10 136 66 84C122 32 206 40 256 104"
    "C306 40 390 32 446 84C502 136 502 226 446 282Z\"/></svg>";
} // namespace

const char* const heartSvg = heartText;
const int heartSvgSize = (int) sizeof (heartText) - 1;

std::unique_ptr<juce::Drawable> createFromSvgText (const char* text, int numBytes)
{
    if (text == nullptr || numBytes <= 0)
        return {};

    auto xml = BoundedXml::parse (juce::String::fromUTF8 (text, numBytes), BoundedXml::maxSettingsBytes);
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return {};

    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createPinIcon() { return createFromSvgText (pinSvg, pinSvgSize); }

std::unique_ptr<juce::Drawable> createHeartIcon() { return createFromSvgText (heartSvg, heartSvgSize); }
} // namespace ThemeIcons
