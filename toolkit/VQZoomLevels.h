#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The editor's zoom levels in list order, and their stored form under the settings key "Zoom".
// Message thread only (the settings file is).
inline constexpr std::array<int, 6> zoomPercentages { 75, 100, 125, 150, 175, 200 };

// The stored zoom as a scale factor: a value outside 20..300 %, or text that is not a number,
// gives fallbackScale. No value reads as "100".
float readStoredZoomScale (const juce::PropertiesFile& settings, float fallbackScale);

// Writes percent as a decimal integer and saves the file at once; a failed save is ignored.
void storeZoomPercent (juce::PropertiesFile& settings, int percent);

// The list row that shows a scale: its level when it is one of the six, else the "100%" row.
int zoomRowForScale (float scale);
