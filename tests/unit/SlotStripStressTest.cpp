#include <gtest/gtest.h>

#include "dsp/EffectTypes.h"
#include "editor/strip/SlotManager.h"
#include "support/EditorFixture.h"
#include "support/HostAudioThread.h"
#include "support/ProcessorFixtures.h"
#include "support/TempDataRoot.h"

#include <atomic>
#include <random>
#include <thread>

using namespace tindrel::test;

namespace
{
class SlotStripStress : public EditorFixture
{
};
}

// Every edit the strip and the import make, against an audio thread that keeps playing the
// slots being edited. A sample freed under a voice or a list changed under a note start shows up
// as a crash here, and as a report under the address and thread sanitizers.
TEST_F (SlotStripStress, EditsWhileTheAudioThreadPlays)
{
    emptyTheKit();
    auto editor = makeEditor();
    auto& manager = editor->getSlotManager();
    auto& store = processor->getWaveformManager();
    auto& mixer = processor->getMixer();

    const auto folder = TempDataRoot::root().getChildFile ("slot-strip-stress");
    folder.deleteRecursively();
    juce::StringArray waves;
    for (const auto* name : { "Kick 01.wav", "Kick 02.wav", "Snare.wav", "Hat.wav" })
    {
        const auto file = folder.getChildFile (name);
        writeDcWave (folder, 3000).copyFileTo (file);
        waves.add (file.getFullPathName());
    }

    // A state with a few slots in it, to load again and again mid-play.
    juce::MemoryBlock state;
    {
        int status = 0;
        editor->slotsCreated (editor->performImport (editor->planImport (waves, importSlotPerFile), status, kitStamp (editor.get())), kitStamp (editor.get()));
        processor->getStateInformation (state);
        emptyTheKit();
    }

    const EffectTypeCode codes[] = { makeEffectTypeCode ("comp"), makeEffectTypeCode ("eq01"), makeEffectTypeCode ("dly1"),
                                     makeEffectTypeCode ("bcrs"), 0 };
    std::minstd_rand random (11);
    const auto usedSlot = [&]() -> int
    {
        return store.slotOrder.isEmpty() ? (int) (random() % 15) : store.slotOrder[(int) (random() % (unsigned) store.slotOrder.size())];
    };

    HostAudioThread audio (*processor);
    for (int round = 0; round < 240; ++round)
    {
        switch (random() % 7)
        {
            case 0:
            case 1:
            {
                int status = 0;
                const auto created = editor->performImport (editor->planImport (waves, random() % 4 == 0 ? importOneNewSlot : importAutomatic), status, kitStamp (editor.get()));
                editor->slotsChanged (created);
                editor->slotsCreated (created, kitStamp (editor.get()));
                break;
            }
            case 2:
                manager.clearSlot (usedSlot());
                manager.refresh (false, false, true);
                break;
            case 3:
                manager.removeSlot (usedSlot(), random() % 2 == 0, kitStamp (editor.get()));
                break;
            case 4:
            {
                const int slot = usedSlot();
                manager.cardDragged (slot, { 10 + (int) (random() % 800), (int) (random() % 500) });
                manager.endCardDrag (slot);
                break;
            }
            case 5:
            {
                const int slot = usedSlot();
                const auto code = codes[random() % std::size (codes)];
                if (code == 0)
                    mixer.removeChannelInsertEffect (slot, (int) (random() % 2));
                else
                    mixer.setChannelInsertEffect (code, slot, (int) (random() % 2));
                break;
            }
            case 6:
                processor->setStateInformation (state.getData(), (int) state.getSize());
                ASSERT_TRUE (waitForLoadNews (*processor));
                break;
        }
    }
    audio.stop();
    EXPECT_GT (audio.blocksPlayed(), 0);

    // Whatever happened, the order lists every used slot once and nothing else.
    std::vector<int> used;
    for (int s = 0; s < store.getNumSlots(); ++s)
        if (store.getSlot (s)->hasSamples())
            used.push_back (s);
    std::vector<int> listed (store.slotOrder.begin(), store.slotOrder.end());
    std::sort (listed.begin(), listed.end());
    EXPECT_EQ (listed, used);
}
