/*
 * Checks the popup helpers, which are pure functions, against tables of cases: effectPopupGeometry
 * places the popup, panel, bypass switch and close button for a given panel size in a 1024 by 575
 * window, and effectPopupTitle with insertPlaceName builds the upper-case title. effectAssetFolder
 * maps each type code to its art folder.
 */
#include <gtest/gtest.h>

#include "editor/mixer/EffectContainer.h"

TEST (EffectPopupLayout, PopupCentresOverTheWindowAroundThePanel)
{
    struct Case
    {
        juce::Point<int> panel;
        juce::Rectangle<int> popup;
    };
    // The popup adds 18 on each side and 63 in height; for example the EQ popup is 607 + 36 = 643
    // wide and sits at x = (1024 - 643) / 2 = 190.5, rounded down to 190.
    const Case cases[] = {
        { { 607, 250 }, { 190, 131, 643, 313 } },   // EQ
        { { 250, 250 }, { 369, 131, 286, 313 } },   // distortion
        { { 415, 250 }, { 286, 131, 451, 313 } },   // compressor: half pixels go left and up
    };
    for (const auto& c : cases)
    {
        const auto g = effectPopupGeometry (c.panel, { 1024, 575 });
        EXPECT_EQ (g.popup, c.popup) << c.panel.toString();
        // The panel keeps a fixed 18, 45 offset inside the popup for every size.
        EXPECT_EQ (g.panel, juce::Rectangle<int> (18, 45, c.panel.x, c.panel.y));
        EXPECT_EQ (g.bypassSwitch, juce::Rectangle<int> (5, 1, 30, 30));
        // The close button stays 20 pixels in from the popup's right edge.
        EXPECT_EQ (g.closeButton, juce::Rectangle<int> (c.popup.getWidth() - 20, 8, 12, 12));
    }
}

TEST (EffectPopupLayout, TitleNamesTheEffectAndItsPlace)
{
    struct Case
    {
        int location, owner;
        const char* slotName;
        const char* effect;
        const char* title;
    };
    // Channel titles use the upper-cased slot name, and an empty name leaves "EQ - "; bus and main
    // titles ignore the slot name and use "BUS" with a one-based number, or "MAIN OUT".
    const Case cases[] = {
        { insertOnChannel, 0, "Kick", "EQ", "EQ - KICK" },
        { insertOnChannel, 3, "snare 2", "Gate", "GATE - SNARE 2" },
        { insertOnChannel, 4, "", "EQ", "EQ - " },
        { insertOnBus, 0, "ignored", "Reverb", "REVERB - BUS 1" },
        { insertOnBus, 1, "", "Distortion", "DISTORTION - BUS 2" },
        { insertOnMain, 0, "", "Stereo Spread", "STEREO SPREAD - MAIN OUT" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (effectPopupTitle (c.effect, insertPlaceName (c.location, c.owner, c.slotName)), c.title);
}

TEST (EffectPopupLayout, EveryEffectTypeHasItsArtFolder)
{
    // Folder names follow the type names except "StereoSpread", which has no space; an unassigned
    // code such as eq02 falls back to "unknown".
    const std::pair<EffectTypeCode, const char*> folders[] = {
        { makeEffectTypeCode ("eq01"), "EQ" },         { makeEffectTypeCode ("dist"), "Distortion" },
        { makeEffectTypeCode ("tubr"), "Finalizer" },  { makeEffectTypeCode ("comp"), "Compressor" },
        { makeEffectTypeCode ("gate"), "Gate" },       { makeEffectTypeCode ("sprd"), "StereoSpread" },
        { makeEffectTypeCode ("bcrs"), "Bitcrusher" }, { makeEffectTypeCode ("rvrb"), "Reverb" },
        { makeEffectTypeCode ("dly1"), "Delay" },      { makeEffectTypeCode ("room"), "Room" },
        { makeEffectTypeCode ("eq02"), "unknown" },
    };
    for (const auto& [code, folder] : folders)
        EXPECT_EQ (effectAssetFolder (code), folder) << folder;
    EXPECT_EQ (effectAssetFolder (0), "unknown");
}
