/*
 * Writes a picture of each insert effect's panel. For each row of a fixed table, it makes the
 * effect in a fresh test host and builds its editor with the shared archive's art. It then feeds
 * seeded noise bursts through the effect while stepping the live displays, and saves a snapshot as
 * a PNG. A failed picture is counted and the run goes on.
 */
#include "EffectPanelShots.h"

#include <iostream>
#include <memory>

#include "dsp/EffectFactory.h"
#include "dsp/VQMixerEffect.h"
#include "effect_editors/VQMFXCompressorEditor.h"
#include "effect_editors/VQMFXGateEditor.h"
#include "effect_editors/VQMFXTuberonEditor.h"
#include "support/InsertTestProcessor.h"
#include "toolkit/AssetArchive.h"

namespace
{
void feedBursts (VQMixerEffect& effect, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (11);
    for (int block = 0; block < blocks; ++block)
    {
        // The envelope restarts every 9000 samples and falls by a factor of e every 2500: 0.8 at
        // the start of a burst, about 0.29 after 2500 samples. Every sample is rewritten each
        // block, so no processed output is fed back in.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.8f * (random.nextFloat() * 2 - 1)
                                        * std::exp (-(float) ((block * 256 + i) % 9000) / 2500.0f));
        effect.process (256, buffer, 120.0);
    }
}

// Lets the panels with live displays take a few readings of the audio.
void tickDisplays (VQMixerEffectEditor& panel, VQMixerEffect& effect)
{
    // 174 ticks of three 256-sample blocks feed 133632 samples, about 2.8 s at the 48 kHz the
    // effects are made with. The timers are called by hand because the picture mode returns from
    // main without running a dispatch loop, so they would not fire.
    for (int tick = 0; tick < 174; ++tick)
    {
        feedBursts (effect, 3);
        if (auto* comp = dynamic_cast<VQMFXCompressorEditor*> (&panel))
            comp->timerCallback();
        else if (auto* gate = dynamic_cast<VQMFXGateEditor*> (&panel))
            gate->timerCallback();
        else if (auto* finalizer = dynamic_cast<VQMFXTuberonEditor*> (&panel))
            finalizer->timerCallback();
    }
}
}

int writeEffectPanelShots (const juce::File& folder, const juce::File& assetArchive, float scale)
{
    AssetArchive archive (assetArchive);
    // A missing archive only warns: the panels get a null asset pointer and are drawn without art.
    if (! archive.isOpen())
        std::cerr << "no asset archive at " << assetArchive.getFullPathName() << ": panels without art\n";
    if (! folder.createDirectory())
        return 10;

    const struct { EffectTypeCode code; const char* assetFolder; const char* file; } panels[] = {
        { makeEffectTypeCode ("eq01"), "EQ", "fx-eq.png" },
        { makeEffectTypeCode ("dist"), "Distortion", "fx-distortion.png" },
        { makeEffectTypeCode ("tubr"), "Finalizer", "fx-finalizer.png" },
        { makeEffectTypeCode ("comp"), "Compressor", "fx-compressor.png" },
        { makeEffectTypeCode ("gate"), "Gate", "fx-gate.png" },
        { makeEffectTypeCode ("sprd"), "StereoSpread", "fx-spread.png" },
        { makeEffectTypeCode ("bcrs"), "Bitcrusher", "fx-bitcrusher.png" },
        { makeEffectTypeCode ("rvrb"), "Reverb", "fx-reverb.png" },
        { makeEffectTypeCode ("dly1"), "Delay", "fx-delay.png" },
        { makeEffectTypeCode ("room"), "Room", "fx-room.png" },
    };

    int failures = 0;
    for (const auto& p : panels)
    {
        // A fresh host per panel keeps one effect's state out of the next.
        tindrel::test::InsertTestProcessor host;
        auto effect = createInsertEffect (p.code, host.insertBlock ("Ch 1 Ins 1 "), 48000.0, 256, insertOnChannel);
        std::unique_ptr<VQMixerEffectEditor> panel (effect->createEditor());
        panel->assets = archive.isOpen() ? &archive : nullptr;
        panel->assetFolder = juce::String ("FX/") + p.assetFolder;
        panel->buildEditor();
        tickDisplays (*panel, *effect);

        const auto file = folder.getChildFile (p.file);
        // At scale 2, a 300 by 200 panel gives a 600 by 400 picture. The write is chained after
        // the encode, so a failed encode writes no file, and either failure counts once.
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
        juce::MemoryOutputStream out;
        if (juce::PNGImageFormat().writeImageToStream (image, out) && file.replaceWithData (out.getData(), out.getDataSize()))
            std::cout << "wrote " << file.getFullPathName() << "\n";
        else
            ++failures;
    }
    return failures;
}
