#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// "Sample memory: 1.235 mb" at the window's top right, shown while Alt and Shift are held.
// Message thread only.
class MemoryUsageView : public juce::Component
{
public:
    MemoryUsageView();

    // Repaints only when the shown text changed, and says whether it did; a first count of 0
    // leaves the text empty.
    bool setBytes (uint32_t bytes);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

    // The readout for a byte count, in decimal megabytes with three decimals.
    static juce::String textFor (uint32_t bytes);

    juce::Font font;
    juce::Colour colour { 0xffd4b679u };

private:
    uint32_t lastBytes = 0;
    juce::String text;
};
