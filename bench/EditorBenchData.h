#pragma once

#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"
#include "processor/PresetStore.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <memory>

namespace bench
{
// A private data root with the asset archive and the factory content, made once per run. The
// source files that use it define TINDREL_BUILT_ASSET_ARCHIVE (bench/CMakeLists.txt).
inline bool prepareEditorDataRoot (const char* builtArchive)
{
    static const bool ready = [builtArchive]
    {
        tindrel::test::TempDataRoot::installForProcess();
        const auto product = PathProvider::getMakerFolder().getChildFile ("Tindrel");
        const auto archive = product.getChildFile ("appdata").getChildFile ("Assets.vqa");
        archive.getParentDirectory().createDirectory();
        if (! juce::File (builtArchive).copyFileTo (archive))
            return false;
        const auto scratch = tindrel::test::TempDataRoot::root().getChildFile ("bench-waves");
        return factory::writeFactoryContent (product, scratch).wasOk();
    }();
    return ready;
}

// A processor with the factory demo kit loaded (nine drums on notes 36..44), not yet prepared.
inline std::unique_ptr<FennickAudioProcessor> makeDemoKitProcessor()
{
    auto p = std::make_unique<FennickAudioProcessor>();
    factory::waitForLoad (*p);
    const auto preset = PathProvider::getMakerFolder().getChildFile ("Tindrel").getChildFile (factory::presetFolderName)
                            .getChildFile (factory::demoPresetPath);
    if (auto state = PresetStore::loadPresetFile (preset))
    {
        p->restoreProcessorState (state->getData(), (int) state->getSize(), true);
        factory::waitForLoad (*p);
    }
    return p;
}
}
