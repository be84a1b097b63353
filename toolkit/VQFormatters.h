#pragma once

#include <juce_core/juce_core.h>

// Short value texts for the value tooltip and labels. Stateless; any thread.

juce::String formatFrequency (float hz);
// Callers pass floor -99.99: anything below reads "-inf dB".
juce::String formatDecibels (float db, float floor);
juce::String formatSeconds (float seconds);
juce::String formatPercent (float fraction, bool integerOnly);
// 0 = left, 0.5 = centre, 1 = right.
juce::String formatPan (float pan);
juce::String formatDryWet (float mix, juce::String dryLabel, juce::String wetLabel);
juce::String formatGainLinear (float gain);
juce::String formatCents (float ratio);
