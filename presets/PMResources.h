#pragma once

#include <juce_graphics/juce_graphics.h>

// The preset browser's images and fonts, embedded in the plug-in (nothing comes from the asset
// archive). Images are made at twice the size at which the browser draws them.
enum class PMImage
{
    saveAs, saveAsPressed,
    save, savePressed, saveDisabled,
    importFile, importPressed,
    exportFile, exportPressed,
    cancel, cancelPressed,
    nameSave, nameSavePressed, nameSaveDisabled,
    overwrite, overwritePressed,
    confirmDelete, confirmDeletePressed,
    captionCategory, captionPreset, captionPresetName,
    frameTopLeft, frameTop, frameTopRight, frameRight, frameBottomRight, frameBottom, frameBottomLeft, frameLeft, frameCentre,
    bin, binPressed, binOnSelectedRow,
    count
};

// The embedded resource behind an image; a missing one gives an invalid image, which draws nothing.
const char* pmImageResourceName (PMImage);
juce::Image pmImage (PMImage);

// The two Overpass faces, decoded once while any holder lives: hold a
// juce::SharedResourcePointer<PMFonts> for as long as fonts made from it are used.
struct PMFonts
{
    PMFonts();
    juce::Font regular (float height) const;
    juce::Font semiBold (float height) const;

    juce::Typeface::Ptr regularFace, semiBoldFace;
};
