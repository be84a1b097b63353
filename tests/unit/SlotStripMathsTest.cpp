/*
 * Tests the plain maths behind the slot strip, with no components involved. `layoutGrid` turns a
 * card count into card and placeholder positions plus a content height. `scrolledTop` keeps a
 * scroll offset within the content. `findDropTarget` maps a dragged card's point to an order
 * position and a side, and `reorderedSlots` applies that result to the order. The reorder tests
 * also cover results that were found on an order that has changed since.
 */
#include <gtest/gtest.h>

#include "editor/strip/SlotStripMaths.h"

namespace
{
// "p<placeholder>@<column>,<row>" for every placeholder shown, in placeholder order.
juce::String placeholdersOf (const slotstrip::Grid& grid)
{
    // Placeholders are listed by index, so the string shows both where each one sits and how they
    // are numbered.
    juce::StringArray shown;
    for (int p = 0; p < slotstrip::numPlaceholders; ++p)
    {
        // Hidden placeholders are left out of the string.
        if (! grid.placeholderShown[(size_t) p])
            continue;
        const auto at = grid.placeholders[(size_t) p];
        // Reverses the card grid formula of x = 6 + 270 × column and y = 166 × row. For example, x
        // = 546 gives column (546 − 6) / 270 = 2.
        shown.add ("p" + juce::String (p) + "@" + juce::String ((at.x - 6) / 270) + "," + juce::String (at.y / 166));
    }
    return shown.joinIntoString (" ");
}
}

TEST (SlotStripLayout, EverySlotCount)
{
    // Height is 166 per row minus the final 6 px gap, and never less than three rows: 3 × 166 − 6
    // = 492. Below seven cards, placeholders fill the rest of the 3 × 3 grid and keep their cell
    // numbers. From seven cards on, they fill only the row after the last card, numbered from 0. A
    // full row of cards adds a whole row of placeholders, and fifteen cards add none.
    const struct { int n; int height; const char* placeholders; } cases[] {
        { 0, 492, "p0@0,0 p1@1,0 p2@2,0 p3@0,1 p4@1,1 p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 1, 492, "p1@1,0 p2@2,0 p3@0,1 p4@1,1 p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 2, 492, "p2@2,0 p3@0,1 p4@1,1 p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 3, 492, "p3@0,1 p4@1,1 p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 4, 492, "p4@1,1 p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 5, 492, "p5@2,1 p6@0,2 p7@1,2 p8@2,2" },
        { 6, 492, "p6@0,2 p7@1,2 p8@2,2" },
        { 7, 492, "p0@1,2 p1@2,2" },
        { 8, 492, "p0@2,2" },
        { 9, 492 + 166, "p0@0,3 p1@1,3 p2@2,3" },
        { 10, 4 * 166 - 6, "p0@1,3 p1@2,3" },
        { 11, 4 * 166 - 6, "p0@2,3" },
        { 12, 4 * 166 - 6 + 166, "p0@0,4 p1@1,4 p2@2,4" },
        { 13, 5 * 166 - 6, "p0@1,4 p1@2,4" },
        { 14, 5 * 166 - 6, "p0@2,4" },
        { 15, 5 * 166 - 6, "" },
    };
    for (const auto& c : cases)
    {
        const auto grid = slotstrip::layoutGrid (c.n);
        EXPECT_EQ (grid.contentHeight, c.height) << c.n;
        EXPECT_EQ (placeholdersOf (grid), c.placeholders) << c.n;
        // `ASSERT` stops the case here, because the loop below indexes `cards` up to `c.n`.
        ASSERT_EQ ((int) grid.cards.size(), c.n);
        // Cards fill rows of three, 6 px apart, from the strip's left gap.
        for (int i = 0; i < c.n; ++i)
            EXPECT_EQ (grid.cards[(size_t) i], juce::Point<int> (6 + (i % 3) * 270, (i / 3) * 166)) << c.n << " card " << i;
    }
}

TEST (SlotStripLayout, ScrollPositionStaysInsideTheContent)
{
    // The cases imply a visible height of 492. Offsets run from 0 down to 492 minus the content
    // height, for example 492 − 824 = −332. Scrolling to the top or bottom jumps to those limits,
    // and any other offset is clamped into them.
    const struct { int currentY, content; bool top, bottom; int y; } cases[] {
        { 0, 492, false, false, 0 },
        { -100, 658, false, false, -100 },   // stays where the user scrolled
        { -300, 658, false, false, -166 },   // content shrank: no empty space below it
        { -100, 658, true, false, 0 },
        { 0, 824, false, true, -332 },
        { 40, 492, false, false, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (slotstrip::scrolledTop (c.currentY, c.content, c.top, c.bottom), c.y)
            << c.currentY << " " << c.content << " " << c.top << c.bottom;
}

TEST (SlotStripReorder, DropTargetsAndResultingOrders)
{
    // Slots 4, 7, 2 in the first row and 9 alone in the second, laid out as the strip does.
    const std::vector<int> order { 4, 7, 2, 9 };
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto at : slotstrip::layoutGrid ((int) order.size()).cards)
        bounds.push_back ({ at.x, at.y, slotstrip::cardWidth, slotstrip::cardHeight });

    // Each card has a zone at its left and right edge that reaches into the gap beside it. Where
    // zones overlap, the later card wins. A drop that would leave the slot where it already is
    // gives target −1, as do row gaps, card middles and slots not in the order. For example, 272
    // lies between slot 4's card and slot 7's, so it means "before 7", which is where 4 already
    // sits.
    const struct { const char* what; int slot; juce::Point<int> point; int target; bool before; std::vector<int> result; } cases[] {
        { "first to the last card's right edge", 4, { 270 - 5, 200 }, 3, false, { 7, 2, 9, 4 } },
        { "last to the first card's left edge", 9, { 10, 50 }, 0, true, { 9, 4, 7, 2 } },
        { "last between the first two (the later card's zone wins)", 9, { 265, 80 }, 1, true, { 4, 9, 7, 2 } },
        { "second behind the third", 7, { 816, 20 }, 2, false, { 4, 2, 7, 9 } },
        { "own left edge", 7, { 280, 50 }, -1, true, order },
        { "own right edge, next card's left zone", 4, { 272, 50 }, -1, true, order },
        { "facing edge of the card before", 7, { 250, 50 }, -1, false, order },
        { "in the gap between rows", 4, { 10, 162 }, -1, false, order },
        { "inside a card", 9, { 400, 80 }, -1, false, order },
        { "a slot not in the order", 3, { 10, 50 }, -1, true, order },
    };
    for (const auto& c : cases)
    {
        const auto drop = slotstrip::findDropTarget (order, bounds, c.slot, c.point);
        EXPECT_EQ (drop.target, c.target) << c.what;
        // `before` is only checked when there is a target.
        if (drop.target >= 0)
        {
            EXPECT_EQ (drop.before, c.before) << c.what;
        }
        // With target −1, the order comes back unchanged.
        EXPECT_EQ (slotstrip::reorderedSlots (order, c.slot, drop.source, drop.target, drop.before), c.result) << c.what;
    }
}

TEST (SlotStripReorder, PositionsFromBeforeALoadChangeNothing)
{
    // Found on { 4, 7, 2, 9 }: slot 4 from position 0 behind position 3.
    const struct { const char* what; std::vector<int> now; } cases[] {
        { "order shrank", { 4, 7 } },
        { "slot moved", { 7, 4, 2, 9 } },
        { "order emptied", {} },
    };
    // The order may have changed since the target was found. Here the position no longer holds the
    // slot, or no longer exists, so nothing moves. For example, in { 7, 4, 2, 9 } position 0 holds
    // 7, not 4.
    for (const auto& c : cases)
        EXPECT_EQ (slotstrip::reorderedSlots (c.now, 4, 0, 3, false), c.now) << c.what;
    // A source of −1 also changes nothing.
    EXPECT_EQ (slotstrip::reorderedSlots ({ 4, 7 }, 4, -1, 1, false), (std::vector<int> { 4, 7 }));
}
