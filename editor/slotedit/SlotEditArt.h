#pragma once

#include "editor/window/EditorBase.h"
#include "toolkit/AssetArchive.h"

// Art of the slot edit views from the editor's asset archive: a null image or the default font
// of that height when the component is not the editor, so a view built without one draws no art.
// Message thread only.
inline juce::Image editorImage (juce::Component* editor, const char* name)
{
    auto* assets = assetsOf (editor);
    return assets != nullptr ? loadArchiveImage (*assets, name) : juce::Image();
}

inline juce::Font editorFont (juce::Component* editor, const char* name, float height, float extraKerning)
{
    auto* assets = assetsOf (editor);
    return assets != nullptr ? loadArchiveFontSized (*assets, name, height, extraKerning) : juce::Font (height);
}
