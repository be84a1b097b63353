#pragma once

#include "editor/window/FennickAudioProcessorEditor.h"
#include "processor/FennickAudioProcessor.h"
#include "processor/PathProvider.h"

#include <functional>
#include <vector>

namespace tindrel::test
{
// The built asset archive where the editor looks for it in the test data root.
inline bool installAssetArchive (const juce::File& builtArchive)
{
    const auto target = PathProvider::getMakerFolder().getChildFile ("Tindrel").getChildFile ("appdata").getChildFile ("Assets.vqa");
    return target.existsAsFile() || (target.getParentDirectory().createDirectory() && builtArchive.copyFileTo (target));
}

// Steps of the message loop that an alert queue asked for, run when the test says so.
struct ManualScheduler
{
    std::vector<std::function<void()>> pending;

    void install (VQAlertQueue& queue)
    {
        queue.schedule = [this] (int, std::function<void()> fn) { pending.push_back (std::move (fn)); };
    }

    void runAll()
    {
        auto now = std::move (pending);
        pending.clear();
        for (auto& fn : now)
            fn();
    }
};

// The editor with a load flag the test controls and modifier keys it chooses.
class TestEditor : public FennickAudioProcessorEditor
{
public:
    explicit TestEditor (FennickAudioProcessor& p) : FennickAudioProcessorEditor (p)
    {
        readModifiers = [this] { return modifiers; };
    }

    bool isLoading() override { return loadingOverride || FennickAudioProcessorEditor::isLoading(); }

    bool loadingOverride = false;
    juce::ModifierKeys modifiers;
};

// Clicks option `index` of the dialog as the user would.
inline bool answerDialog (VQDialog& dialog, int index)
{
    auto* button = dialog.getOptionButton (index);
    if (button == nullptr || ! button->onClick)
        return false;
    button->onClick (button->getValue());
    return true;
}
}
