#include "support/Snapshots.h"

#include <cstdlib>

namespace tindrel::test
{
juce::File writeSnapshot (juce::Component& component, const juce::String& name, float scale, juce::Rectangle<int> area)
{
    const char* env = std::getenv ("TINDREL_SNAPSHOT_DIR");
    const auto folder = env != nullptr && juce::File::isAbsolutePath (env)
                            ? juce::File (env)
                            : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("snapshots");
    if (! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (name + ".png");
    const auto image = component.createComponentSnapshot (area.isEmpty() ? component.getLocalBounds() : area, true, scale);
    juce::MemoryOutputStream out;
    if (! juce::PNGImageFormat().writeImageToStream (image, out)
        || ! file.replaceWithData (out.getData(), out.getDataSize()))
        return {};
    return file;
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &component, &component, now, position, now, 1, false);
}
}
