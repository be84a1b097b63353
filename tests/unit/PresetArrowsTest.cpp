#include <gtest/gtest.h>

#include "processor/StateCheck.h"
#include "support/EditorFixture.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "tools/factory/FactoryContent.h"

#include <algorithm>
#include <functional>

using namespace tindrel::test;

namespace
{
// How a preset of the user folder answers a load: it loads, the processor refuses its newer
// version or its body (a right header over bytes of anything), or its file was replaced by bytes
// that are no preset after the scan listed it.
enum class Kind { good, newer, damaged, garbage };

struct UserPreset
{
    const char* name;
    Kind kind;
};

// One arrow click and where it leaves the browser: the preset the store, the bar and the list
// then hold (a user preset unless it is a factory one's name), the preset the click was refused
// (null when it loaded), and the arrows' states.
struct Click
{
    int direction;
    const char* current;
    const char* refused;
    bool leftEnabled, rightEnabled;
};

struct Case
{
    const char* what;
    std::vector<UserPreset> presets;
    const char* start;
    std::vector<Click> clicks;
};

// The demo kit loaded (the factory categories come before the user presets) and an editor on it.
class PresetArrows : public DemoKitFixture
{
protected:
    void SetUp() override
    {
        DemoKitFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (writeFreshKitState (freshState));
    }

    void TearDown() override
    {
        DemoKitFixture::TearDown();
        userFolder().deleteRecursively();
    }

    static juce::File userFolder() { return PathProvider ("Tindrel", nullptr).getUserFolder().getChildFile ("User Presets"); }
    PresetStore& store() { return processor->getPresetStore(); }
    PresetManagerView& browser() { return editor->getPresetManager().getView(); }
    PMRevealButton& bar() { return editor->getPresetManager().getBar(); }
    int userCategory() { return store().getNumCategories() - 1; }

    // The user folder holds exactly these presets, listed in this order, and `start` is current.
    void fillUserFolder (const std::vector<UserPreset>& presets, const char* start)
    {
        userFolder().deleteRecursively();
        ASSERT_TRUE (userFolder().createDirectory());
        const auto newer = withVersion (freshState, 2); // beyond what the processor reads
        juce::MemoryBlock damaged (freshState.getSize());
        juce::Random noise (3);
        noise.fillBitsRandomly (damaged.getData(), damaged.getSize());
        damaged = withVersion (damaged, 1);
        ASSERT_EQ (checkProcessorState (damaged.getData(), damaged.getSize()), StateVerdict::damaged);
        for (const auto& p : presets)
            ASSERT_TRUE (PresetStore::savePresetFile (fileOf (p), p.kind == Kind::newer     ? newer
                                                                  : p.kind == Kind::damaged ? damaged
                                                                                            : freshState));
        store().rescan();
        for (const auto& p : presets)
        {
            if (p.kind == Kind::garbage)
            {
                ASSERT_TRUE (fileOf (p).replaceWithText ("not a preset any more"));
            }
        }
        ASSERT_TRUE (store().selectPresetByName (store().getUserRootName(), start));
        editor->getPresetManager().showCurrentCategory();
    }

    static juce::File fileOf (const UserPreset& p) { return userFolder().getChildFile (juce::String (p.name) + ".tindrelpreset"); }

    int markedRow()
    {
        auto& list = browser().getPresetList();
        for (int i = 0; i < list.getNumRows(); ++i)
            if (list.getRow (i)->isSelected())
                return i;
        return -1;
    }

    juce::MemoryBlock freshState;
};
}

// An arrow refused on a preset goes on from that preset's place when it is clicked again: the
// next click reaches the one beyond it, while the bar, the list and the store keep the loaded
// preset. The other arrow leads away from the preset shown, as if nothing had been refused.
TEST_F (PresetArrows, ARefusedPresetIsSteppedOverOneClickAtATime)
{
    const std::vector<UserPreset> one = { { "A Good", Kind::good }, { "B v2", Kind::newer }, { "C Empty", Kind::good } };
    const std::vector<UserPreset> two = { { "A Good", Kind::good }, { "B Broken", Kind::garbage }, { "C v2", Kind::newer },
                                          { "D Empty", Kind::good } };
    const std::vector<UserPreset> atEnd = { { "A Good", Kind::good }, { "B v2", Kind::newer }, { "C Broken", Kind::garbage } };
    const std::vector<UserPreset> issue = { { "A One", Kind::good }, { "B Good", Kind::good }, { "C Bad", Kind::damaged } };
    const std::vector<UserPreset> oneAhead = { { "A Good", Kind::good }, { "B Start", Kind::good }, { "C v2", Kind::newer },
                                               { "D Empty", Kind::good } };
    const std::vector<UserPreset> twoAhead = { { "A Good", Kind::good }, { "B Start", Kind::good }, { "C Broken", Kind::garbage },
                                               { "D Bad", Kind::damaged }, { "E Empty", Kind::good } };
    const std::vector<UserPreset> oneBehind = { { "A Empty", Kind::good }, { "B v2", Kind::newer }, { "C Start", Kind::good },
                                                { "D Good", Kind::good } };
    const std::vector<UserPreset> twoBehind = { { "A Empty", Kind::good }, { "B Bad", Kind::damaged }, { "C v2", Kind::newer },
                                                { "D Start", Kind::good }, { "E Good", Kind::good } };
    const std::vector<UserPreset> bothSides = { { "A v2", Kind::newer }, { "B Start", Kind::good }, { "C Bad", Kind::damaged } };
    const Case cases[] = {
        { "forward over one", one, "A Good",
          { { 1, "A Good", "B v2", true, true }, { 1, "C Empty", nullptr, true, false } } },
        { "backward over one", one, "C Empty",
          { { -1, "C Empty", "B v2", true, false }, { -1, "A Good", nullptr, true, true } } },
        { "forward over two", two, "A Good",
          { { 1, "A Good", "B Broken", true, true }, { 1, "A Good", "C v2", true, true }, { 1, "D Empty", nullptr, true, false } } },
        { "backward over two", two, "D Empty",
          { { -1, "D Empty", "C v2", true, false }, { -1, "D Empty", "B Broken", true, false }, { -1, "A Good", nullptr, true, true } } },
        // Nothing is next past the last refused preset; back leads from the preset shown, here
        // the first user preset, into the factory presets before it.
        { "refused at the end, then back", atEnd, "A Good",
          { { 1, "A Good", "B v2", true, true }, { 1, "A Good", "C Broken", true, false },
            { -1, "Demo Groove", nullptr, true, true } } },
        { "refused on the last, then back to the one before the preset shown", issue, "B Good",
          { { 1, "B Good", "C Bad", true, false }, { -1, "A One", nullptr, true, true } } },
        { "forward over one, then back", oneAhead, "B Start",
          { { 1, "B Start", "C v2", true, true }, { -1, "A Good", nullptr, true, true }, { 1, "B Start", nullptr, true, true } } },
        { "forward over two, then back", twoAhead, "B Start",
          { { 1, "B Start", "C Broken", true, true }, { 1, "B Start", "D Bad", true, true }, { -1, "A Good", nullptr, true, true } } },
        { "backward over one, then forward", oneBehind, "C Start",
          { { -1, "C Start", "B v2", true, true }, { 1, "D Good", nullptr, true, false } } },
        { "backward over two, then forward", twoBehind, "D Start",
          { { -1, "D Start", "C v2", true, true }, { -1, "D Start", "B Bad", true, true }, { 1, "E Good", nullptr, true, false } } },
        // Only the latest refusal is passed over: after one each way, next tries the same one again.
        { "refused both ways", bothSides, "B Start",
          { { 1, "B Start", "C Bad", true, false }, { -1, "B Start", "A v2", true, true }, { 1, "B Start", "C Bad", true, false } } },
    };

    for (const auto& c : cases)
    {
        fillUserFolder (c.presets, c.start);
        if (HasFatalFailure())
            return;
        ASSERT_EQ (browser().getShownCategory(), userCategory()) << c.what;

        for (size_t k = 0; k < c.clicks.size(); ++k)
        {
            const auto& step = c.clicks[k];
            const auto what = std::string (c.what) + ", click " + std::to_string (k + 1);
            juce::MemoryBlock before;
            processor->getStateInformation (before);

            auto& arrow = step.direction > 0 ? bar().getRightArrow() : bar().getLeftArrow();
            ASSERT_TRUE (arrow.isButtonEnabled()) << what;
            click (arrow, 5, 5);
            ASSERT_TRUE (waitForLoadNews (*processor)) << what;

            const bool userPreset = std::any_of (c.presets.begin(), c.presets.end(),
                                                 [&] (const UserPreset& p) { return juce::String (p.name) == step.current; });
            const auto current = store().getCurrentPreset();
            EXPECT_TRUE (current.valid) << what;
            EXPECT_EQ (current.category == userCategory(), userPreset) << what;
            EXPECT_EQ (current.name, step.current) << what;
            EXPECT_EQ (bar().getEntry().name, step.current) << what;
            EXPECT_EQ (browser().getShownCategory(), current.category) << what;
            EXPECT_EQ (markedRow(), current.index) << what;
            EXPECT_EQ (bar().getLeftArrow().isButtonEnabled(), step.leftEnabled) << what;
            EXPECT_EQ (bar().getRightArrow().isButtonEnabled(), step.rightEnabled) << what;

            auto& dialog = *editor->getDialog();
            if (step.refused == nullptr)
            {
                EXPECT_EQ (shownTitle (dialog), "") << what;
                continue;
            }
            juce::MemoryBlock after;
            processor->getStateInformation (after);
            EXPECT_EQ (after, before) << what << ": the refused preset changed the instance";

            // A newer version is told as such; a body or a file that is no preset as damaged.
            const auto kind = std::find_if (c.presets.begin(), c.presets.end(),
                                            [&] (const UserPreset& p) { return juce::String (p.name) == step.refused; })->kind;
            EXPECT_EQ (shownTitle (dialog), kind == Kind::newer ? "Version mismatch" : "Damaged preset") << what;
            if (kind != Kind::newer)
            {
                EXPECT_EQ (dialog.getMessage().getText(), PresetManagerController::damagedMessage (step.refused)) << what;
            }
            EXPECT_EQ (editor->getAlerts()->getNumWaiting(), 0) << what;
            if (dialog.isShown())
            {
                ASSERT_TRUE (answerDialog (dialog, 0)) << what;
                scheduler.runAll();
                EXPECT_FALSE (dialog.isShown()) << what;
            }
        }
    }
}

// A pick in the browser, a rescan, a save, a delete and a change of the current preset each put
// the arrows back on the current preset after a refused step.
TEST_F (PresetArrows, TheRefusedPlaceIsForgottenWhenTheListsOrTheCurrentPresetChange)
{
    const std::vector<UserPreset> presets = { { "A Good", Kind::good }, { "B v2", Kind::newer }, { "C Empty", Kind::good } };
    using Change = std::function<void()>;
    const std::pair<const char*, Change> changes[] = {
        { "category row pick", [&] { browser().rowSelected (PresetManagerView::categoryListId, userCategory()); } },
        { "refused preset row pick", [&] { browser().rowSelected (PresetManagerView::presetListId, 1); } },
        { "rescan", [&] { editor->getPresetManager().presetsChanged ("p"); } },
        { "user folder re-read", [&] { editor->getPresetManager().presetsChanged ("r"); } },
        { "selection", [&] { ASSERT_TRUE (store().selectPreset (userCategory(), 0)); } },
        { "save", [&] { browser().openBrowser(); browser().saveClicked(); } },
        { "delete", [&] { editor->getPresetManager().deletePreset (userCategory(), 2); } },
    };
    for (const auto& [what, change] : changes)
    {
        fillUserFolder (presets, "A Good");
        if (HasFatalFailure())
            return;
        click (bar().getRightArrow(), 5, 5);
        processor->dispatchPendingMessages();
        if (editor->getDialog()->isShown())
        {
            ASSERT_TRUE (answerDialog (*editor->getDialog(), 0)) << what;
            scheduler.runAll();
        }
        int category = 0, index = 0;
        ASSERT_TRUE (store().findNeighbour (1, category, index)) << what;
        ASSERT_EQ (index, 2) << what << ": the next step goes past the refused preset";

        change();
        processor->dispatchPendingMessages();
        if (editor->getDialog()->isShown())
        {
            ASSERT_TRUE (answerDialog (*editor->getDialog(), 0)) << what;
            scheduler.runAll();
        }
        ASSERT_EQ (store().getCurrentPreset().name, "A Good") << what;
        ASSERT_TRUE (store().findNeighbour (1, category, index)) << what;
        EXPECT_EQ (index, 1) << what << ": the next step starts from the current preset again";
    }
}
