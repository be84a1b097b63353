/*
 * Formats a byte count as a sample-memory readout and draws it at the bottom right of its bounds.
 * setBytes skips the formatting on an unchanged count and the repaint on unchanged text.
 */
#include "editor/window/MemoryUsageView.h"

MemoryUsageView::MemoryUsageView()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

juce::String MemoryUsageView::textFor (uint32_t bytes)
{
    // Decimal megabytes: 1234567 bytes reads 1.235.
    const float megabytes = (float) bytes / 1000.0f / 1000.0f;
    return "Sample memory: " + juce::String (megabytes, 3) + " mb";
}

bool MemoryUsageView::setBytes (uint32_t bytes)
{
    if (bytes == lastBytes)
        return false;
    lastBytes = bytes;
    // Counts a few bytes apart read alike in megabytes with three decimals.
    auto newText = textFor (bytes);
    if (newText == text)
        return false;
    text = std::move (newText);
    repaint();
    return true;
}

void MemoryUsageView::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, getLocalBounds(), juce::Justification::bottomRight, true);
}
