/*
 * Gives the GUI tests three kinds of help: PNG snapshots of components, colour contrast
 * measurement, and mouse events built without a window. writeSnapshot picks a folder, renders the
 * component at a scale, encodes the picture in memory and only then replaces the file.
 * contrastRatio and darkestAndLightest both use relativeLuminance, so the pixels picked as
 * extremes and the ratio measured between them rest on one luminance scale.
 */
#include "support/Snapshots.h"

#include <cmath>
#include <cstdlib>

namespace tindrel::test
{
juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale, juce::Rectangle<int> area)
{
    // Only an absolute path in the variable is used; a relative path, or no variable, falls back
    // to "snapshots" beside the executable.
    const char* env = std::getenv ("TINDREL_SNAPSHOT_DIR");
    const auto folder = env != nullptr && juce::File::isAbsolutePath (env)
                            ? juce::File (env)
                            : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("snapshots");
    // A folder that already exists counts as created; any other failure gives the empty file.
    if (! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (name + ".png");
    // An empty area means the whole component; at scale 2 a 100 by 50 component gives a 200 by 100
    // image.
    const auto image = component.createComponentSnapshot (area.isEmpty() ? component.getLocalBounds() : area, true, scale);
    juce::MemoryOutputStream out;
    // The PNG is built in memory first, so a failed encoding never touches the file; the file is
    // written only once the encoding has succeeded.
    if (! juce::PNGImageFormat().writeImageToStream (image, out)
        || ! file.replaceWithData (out.getData(), out.getDataSize()))
        return {};
    return file;
}

namespace
{
float relativeLuminance (juce::Colour c)
{
    // The sRGB transfer curve: channel values up to 0.04045 scale linearly, and higher ones follow
    // the power curve, so 0.5 becomes about 0.214.
    const auto linear = [] (float v) { return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126f * linear (c.getFloatRed()) + 0.7152f * linear (c.getFloatGreen()) + 0.0722f * linear (c.getFloatBlue());
}
}

float contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    // The larger luminance always goes on top, so the order of the arguments does not matter;
    // white and black give 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

std::pair<juce::Colour, juce::Colour> darkestAndLightest (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting from the opposite extremes lets the first pixel replace them; an empty area returns
    // white as darkest and black as lightest.
    juce::Colour darkest = juce::Colours::white, lightest = juce::Colours::black;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Both comparisons are strict, so among pixels of equal luminance the one found first
            // is kept.
            if (relativeLuminance (c) < relativeLuminance (darkest))
                darkest = c;
            if (relativeLuminance (c) > relativeLuminance (lightest))
                lightest = c;
        }
    return { darkest, lightest };
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // There are no modifiers, one click and no drag, and both the press and the event happen at
    // the given point and at the same moment. The component is both the event's target and its
    // origin.
    return juce::MouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &component, &component, now, position, now, 1, false);
}
}
