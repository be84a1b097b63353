/*
 * The zoom button and its popup list of levels. A click on the button toggles the list. A picked
 * row's index looks up zoomPercentages, so labels must stay in that order. The pick is stored in
 * the settings, kept as currentScale and passed to applyScale. build() must run before the button
 * or list are used, since it loads their images and fills the rows.
 */
#include "toolkit/VQWindowZoom.h"

// The default can be swapped for any other scale handler.
VQWindowZoom::VQWindowZoom()
    : applyScale ([] (float scale) { juce::Desktop::getInstance().setGlobalScaleFactor (scale); })
{
}

VQWindowZoom::~VQWindowZoom()
{
    // The list's delegate is cleared before hiding, so nothing calls back into this object while
    // it is destroyed.
    zoomList.listDelegate = nullptr;
    zoomList.hide();
}

void VQWindowZoom::build (juce::Component* hostComponent, juce::PropertiesFile* settingsFile, AssetArchive* assets)
{
    host = hostComponent;
    settings = settingsFile;
    archive = assets;

    // Without an archive every image is empty, so the control still builds.
    const auto image = [this] (const char* name) { return archive != nullptr ? loadArchiveImage (*archive, name) : juce::Image(); };
    zoomButton.setImages (image ("Mainview/m_btn_zoom.png"), 18.0f, 18.0f);
    zoomButton.setActiveImage (image ("Mainview/m_btn_zoom_mousedown.png"));
    zoomButton.onClick = [this] (VQButton*) { zoomButtonClicked(); };

    VQTextStyle text (juce::Colour (0xffffffffu), 18.0f, juce::Font());
    text.setTypeface (archive != nullptr ? loadArchiveFontSized (*archive, "Fonts/Inter-Medium.ttf", 12.5f, 0.0f)
                                         : juce::Font (12.5f));
    text.cornerSize = 0.0f;
    // Applied after setTypeface, whose call reapplies the stored 18, so the final font height is
    // 15.5.
    text.setHeight (15.5f);
    text.textColour = text.selectedTextColour = text.pressedTextColour = juce::Colour (0xffffffffu);
    text.backgroundColour = juce::Colour (0xff171a1cu);
    text.selectedBackgroundColour = text.pressedBackgroundColour = juce::Colour (0xff3b4146u);

    const VQListItemStyle rowStyle (text, {}, 10.0f, 10.0f, 0.0f);
    // A transparent plate: a click outside the list still closes it.
    VQListStyle listStyle ({}, 26.0f, juce::Colour (0x00000000u), VQScrollBarLook::standard());
    zoomList.setStyle (listStyle, host, this);
    zoomList.cornerWidth = 0.0f;

    for (const auto& label : labels)
        zoomList.addItem (new VQListItem (label, rowStyle, -1));
    zoomList.updateContent();
    // A stored value that is unusable falls back to currentScale, and a scale that is not one of
    // the six selects the "100%" row.
    zoomList.selectItem (zoomRowForScale (loadStoredScale()));
}

float VQWindowZoom::loadStoredScale() const
{
    if (settings == nullptr)
        return currentScale;
    return readStoredZoomScale (*settings, currentScale);
}

void VQWindowZoom::zoomButtonClicked()
{
    if (zoomList.isShown())
    {
        zoomList.hide();
        return;
    }
    // The owner lays the list out; only a list it never placed opens under the button.
    if (zoomList.getBounds().isEmpty())
        zoomList.setBounds (zoomButton.getX(), zoomButton.getBottom() + 2, 64, 26 * labels.size());
    zoomList.show();
}

void VQWindowZoom::listItemSelected (VQList*, VQListItem* item)
{
    // A null item, or an index outside the six levels, is ignored and the list stays open.
    if (item == nullptr || ! juce::isPositiveAndBelow (item->index, (int) zoomPercentages.size()))
        return;

    const int percent = zoomPercentages[(size_t) item->index];
    // E.g. row 2 gives 125 and a scale of 1.25.
    const float scale = (float) percent * 0.01f;
    if (settings != nullptr)
        storeZoomPercent (*settings, percent);
    currentScale = scale;
    // The scale is not reapplied when the desktop already uses it.
    if (applyScale && ! juce::approximatelyEqual (juce::Desktop::getInstance().getGlobalScaleFactor(), scale))
        applyScale (scale);
    zoomList.hide();
}
