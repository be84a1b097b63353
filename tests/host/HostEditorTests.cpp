#include "HostFixture.h"

#include <cstdlib>

using namespace tindrel::host;

namespace
{
juce::File productFolder()
{
    return juce::File (juce::String::fromUTF8 (std::getenv ("XDG_DATA_HOME"))).getChildFile ("Vastrumel").getChildFile ("Tindrel");
}

// The built art and factory kit in the plug-in's data root, with the demo kit in the place of
// the default preset: every instance made meanwhile opens with the demo kit loaded.
class HostEditorTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        auto& p = LoadedPlugin::get (GetParam());
        ASSERT_TRUE (p.found) << p.error;
        const char* build = std::getenv ("TINDREL_BUILD_DIR");
        ASSERT_NE (build, nullptr);
        const juce::File built (juce::String::fromUTF8 (build));
        const auto product = productFolder();
        ASSERT_TRUE (product.getChildFile ("appdata").createDirectory());
        ASSERT_TRUE (built.getChildFile ("appdata/Assets.vqa").copyFileTo (product.getChildFile ("appdata/Assets.vqa")));
        ASSERT_TRUE (built.getChildFile ("Factory Slots").copyDirectoryTo (product.getChildFile ("Factory Slots")));
        const auto defaultPreset = product.getChildFile ("Factory Presets/01_Standard Acoustic/01_Default Empty Preset.tindrelpreset");
        ASSERT_TRUE (defaultPreset.getParentDirectory().createDirectory());
        ASSERT_TRUE (built.getChildFile ("Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset").copyFileTo (defaultPreset));
    }

    void TearDown() override
    {
        productFolder().getChildFile ("Factory Slots").deleteRecursively();
        productFolder().getChildFile ("Factory Presets").deleteRecursively();
    }

    LoadedPlugin& plugin() { return LoadedPlugin::get (GetParam()); }
};
}

// The host opens the window of an instance holding the demo kit, zooms it, and closes it while a
// state load runs; the instance goes on working.
TEST_P (HostEditorTest, DemoKitWindowZoomsAndClosesDuringALoad)
{
    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    inst->prepareToPlay (44100.0, 512);
    pumpMessages (400);

    juce::MemoryBlock state;
    inst->getStateInformation (state);
    ASSERT_GT (state.getSize(), 1000u) << "the demo kit should be loaded";

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (inst->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("Tindrel", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessages (200);

        editor->setScaleFactor (2.0f);
        pumpMessages (100);
        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (editor->getWidth(), 2048);
            EXPECT_EQ (editor->getHeight(), 1150);
        }
        editor->setScaleFactor (1.0f);
        pumpMessages (100);

        // A load starts, and the window goes before (round 0) or while (round 1) its messages arrive.
        inst->setStateInformation (state.getData(), (int) state.getSize());
        if (round == 1)
            pumpMessages (5);
        window.clearContentComponent();
        window.setVisible (false);
        editor.reset();
        pumpMessages (300);
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 0);
    inst->processBlock (buffer, midi);
    juce::MemoryBlock again;
    inst->getStateInformation (again);
    EXPECT_GT (again.getSize(), 1000u);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostEditorTest, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
