#pragma once

#include "toolkit/AssetArchive.h"
#include "toolkit/VQList.h"
#include "toolkit/VQZoomLevels.h"

#include <functional>

// The magnifier button and its list of six zoom levels. A pick becomes the desktop's global scale
// at once and is saved under "Zoom" in the properties the editor hands over (the plug-in's
// settings file), so the next editor opens at that size. Message thread only.
class VQWindowZoom : public VQList::Delegate
{
public:
    VQWindowZoom();
    ~VQWindowZoom() override;

    // Called once, while the editor is built. settings and archive may be null; settings must
    // outlive this control.
    void build (juce::Component* host, juce::PropertiesFile* settings, AssetArchive* archive);
    void listItemSelected (VQList* list, VQListItem* item) override;
    // The stored zoom as a scale, or the current scale when the stored value is unusable.
    float loadStoredScale() const;
    // Opens the list below the button, or closes it when it is showing.
    void zoomButtonClicked();

    juce::StringArray labels { "75%", "100%", "125%", "150%", "175%", "200%" };
    float currentScale = 1.0f;
    VQButton zoomButton;
    VQList zoomList;
    // Applies a new scale; the default sets the desktop's global scale factor.
    std::function<void (float)> applyScale;

private:
    juce::Component* host = nullptr;
    juce::PropertiesFile* settings = nullptr;
    AssetArchive* archive = nullptr;
};
