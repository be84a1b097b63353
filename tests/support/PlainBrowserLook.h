#pragma once

#include "toolkit/VQFileBrowser.h"

namespace tindrel::test
{
// A plain file-browser look for tests and the gallery tool: folders in amber, files in white, the
// selection lit, a cross as the row button. Counts the empty columns it paints.
struct PlainBrowserLook : ScrollBarLookAndFeel
{
    PlainBrowserLook()
    {
        setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff4a5c5c));
        setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff1a2020));
    }

    juce::Image getRowButtonImage() override { return crossIcon (juce::Colour (0xff7c8a8a)); }
    juce::Image getRowButtonActiveImage() override { return crossIcon (juce::Colour (0xffffd15b)); }

    void drawEmptyDirectoryList (juce::Graphics& g, juce::Rectangle<float> area) override
    {
        ++emptyPaints;
        g.setColour (juce::Colour (0xff202828));
        g.fillRect (area);
    }

    void drawDirectoryListEntry (juce::Graphics& g, const juce::File& path, bool selected, int w, int h) override
    {
        g.fillAll (selected ? juce::Colour (0xff3d4c4c) : juce::Colour (0xff202828));
        g.setColour (path.isDirectory() ? juce::Colour (0xffd4b679) : juce::Colour (0xffe0e6e6));
        g.setFont (13.0f);
        g.drawText (path.getFileName(), 8, 0, w - 36, h, juce::Justification::centredLeft, true);
        if (path.isDirectory())
            g.drawText (">", w - 20, 0, 12, h, juce::Justification::centred);
    }

    static juce::Image crossIcon (juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        juce::Graphics g (image);
        g.setColour (c);
        g.drawLine (16, 16, 32, 32, 4);
        g.drawLine (32, 16, 16, 32, 4);
        return image;
    }

    int emptyPaints = 0;
};
}
