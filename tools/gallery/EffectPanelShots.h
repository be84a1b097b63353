#pragma once

#include <juce_core/juce_core.h>

// Writes one picture of each effect panel, at `scale` times its size with the built art, into folder:
// fx-eq.png, fx-distortion.png, fx-finalizer.png, fx-compressor.png, fx-gate.png, fx-spread.png,
// fx-bitcrusher.png, fx-reverb.png, fx-delay.png, fx-room.png. The effects have processed a few
// decaying noise bursts first, so their curves and meters show something. Returns the number of
// pictures that could not be written.
int writeEffectPanelShots (const juce::File& folder, const juce::File& assetArchive, float scale = 2.0f);
