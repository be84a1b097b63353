/*
 * Maps each PMImage value to the name of an embedded image resource and loads that image through
 * JUCE's image cache. PMFonts decodes two embedded font files into typefaces and hands out fonts
 * from them at any height. The name table must follow the enum's order, and its size is checked
 * against PMImage::count.
 */
#include "presets/PMResources.h"

#include "PresetBrowserData.h"

namespace
{
// In PMImage order; the names juce_add_binary_data gives the files of resources/images/presets.
constexpr const char* imageNames[] = {
    "pm_save_as_png", "pm_save_as_pressed_png",
    "pm_save_png", "pm_save_pressed_png", "pm_save_disabled_png",
    "pm_import_png", "pm_import_pressed_png",
    "pm_export_png", "pm_export_pressed_png",
    "pm_cancel_png", "pm_cancel_pressed_png",
    "pm_saveas_save_png", "pm_saveas_save_pressed_png", "pm_saveas_save_disabled_png",
    "pm_overwrite_png", "pm_overwrite_pressed_png",
    "pm_delete_png", "pm_delete_pressed_png",
    "pm_caption_category_png", "pm_caption_preset_png", "pm_caption_preset_name_png",
    "pm_frame_tl_png", "pm_frame_t_png", "pm_frame_tr_png", "pm_frame_r_png", "pm_frame_br_png",
    "pm_frame_b_png", "pm_frame_bl_png", "pm_frame_l_png", "pm_frame_c_png",
    "pm_bin_png", "pm_bin_pressed_png", "pm_bin_selected_png",
};
// This catches a table that gains or loses an entry, but not a reordering: two swapped names still
// compile and silently exchange images.
static_assert (std::size (imageNames) == (size_t) PMImage::count, "one resource per image");

juce::Typeface::Ptr embeddedFace (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font fontOf (const juce::Typeface::Ptr& face, float height)
{
    // A face that failed to decode falls back to the default font at the same height.
    return (face != nullptr ? juce::Font (face) : juce::Font()).withHeight (height);
}
}

const char* pmImageResourceName (PMImage image)
{
    const auto i = (size_t) image;
    // An out-of-range value, PMImage::count included, gets an empty name instead of reading past
    // the table.
    return i < std::size (imageNames) ? imageNames[i] : "";
}

juce::Image pmImage (PMImage image)
{
    int size = 0;
    const char* data = PresetBrowserData::getNamedResource (pmImageResourceName (image), size);
    // A name missing from the generated data gives null data, so the caller gets a default,
    // invalid image.
    if (data == nullptr || size <= 0)
        return {};
    // Keyed by the data's address: every view shares one decoded copy.
    return juce::ImageCache::getFromMemory (data, size);
}

// Both faces are decoded once for each PMFonts instance; a face that fails to decode stays null,
// and fontOf handles that case.
PMFonts::PMFonts()
    : regularFace (embeddedFace (PresetBrowserData::OverpassRegular_ttf, PresetBrowserData::OverpassRegular_ttfSize)),
      semiBoldFace (embeddedFace (PresetBrowserData::OverpassSemiBold_ttf, PresetBrowserData::OverpassSemiBold_ttfSize))
{
}

juce::Font PMFonts::regular (float height) const { return fontOf (regularFace, height); }
juce::Font PMFonts::semiBold (float height) const { return fontOf (semiBoldFace, height); }
