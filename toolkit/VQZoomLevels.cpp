/*
 * Converts the "Zoom" setting between stored percent text and scale factors, and maps a scale to
 * its list row.
 */
#include "toolkit/VQZoomLevels.h"

#include <cmath>

namespace
{
const char* const zoomKey = "Zoom";
}

float readStoredZoomScale (const juce::PropertiesFile& settings, float fallbackScale)
{
    const double percent = settings.getValue (zoomKey, "100").getDoubleValue();
    // A damaged value must not shrink the editor to nothing or blow it past the screen.
    if (! std::isfinite (percent) || percent < 20.0 || percent > 300.0)
        return fallbackScale;
    // E.g. stored "125" gives 1.25.
    return (float) (percent * 0.01);
}

void storeZoomPercent (juce::PropertiesFile& settings, int percent)
{
    settings.setValue (zoomKey, juce::String (percent));
    settings.saveIfNeeded();
}

int zoomRowForScale (float scale)
{
    // Rounded to a whole percent before matching, so 1.2499 finds row 2; 0.8 (80) matches no level
    // and gives row 1.
    const auto percent = (int) std::lround (scale * 100.0f);
    for (size_t row = 0; row < zoomPercentages.size(); ++row)
        if (zoomPercentages[row] == percent)
            return (int) row;
    return 1;
}
