#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The geometry and the reordering of the slot strip, apart from any component, so that every
// slot count and every drop can be checked as a table. Positions in the slot order are not slot
// indices: position i shows the slot at order[i].
namespace slotstrip
{
constexpr int cardWidth = 264;
constexpr int cardHeight = 160;
constexpr int gap = 6;
constexpr int rowPitch = cardHeight + gap;    // 166
constexpr int columns = 3;
constexpr int visibleHeight = 492;             // the strip's own height: content is never shorter
constexpr int numPlaceholders = 9;
constexpr int maxCards = 15;

struct Grid
{
    int contentHeight = visibleHeight;
    std::vector<juce::Point<int>> cards;                  // top-left of the card at each order position
    std::array<bool, numPlaceholders> placeholderShown {};
    std::array<juce::Point<int>, numPlaceholders> placeholders {};
};

inline juce::Point<int> cellOrigin (int column, int row)
{
    return { column * (cardWidth + gap) + gap, row * rowPitch };
}

// Where the cards and placeholders of a strip with n used slots go. Up to six cards the first
// three rows are filled with placeholders; beyond that only the last row is completed, and a strip
// whose rows are exactly full (9 or 12) gets a whole row of placeholders below, so there is always
// somewhere to click for a new slot until all 15 are used.
inline Grid layoutGrid (int n)
{
    n = juce::jlimit (0, maxCards, n);
    Grid grid;
    const int rows = (n + columns - 1) / columns;
    const bool extraRow = n == 9 || n == 12;
    grid.contentHeight = juce::jmax (rows * rowPitch - gap, visibleHeight) + (extraRow ? rowPitch : 0);

    for (int i = 0; i < n; ++i)
        grid.cards.push_back (cellOrigin (i % columns, i / columns));

    const auto show = [&grid] (int placeholder, int cell)
    {
        grid.placeholderShown[(size_t) placeholder] = true;
        grid.placeholders[(size_t) placeholder] = cellOrigin (cell % columns, cell / columns);
    };

    if (n <= 6)
    {
        for (int p = n; p < numPlaceholders; ++p)
            show (p, p);
    }
    else
    {
        const int lastRowStart = (n / columns) * columns;
        for (int p = 0, cell = n; cell % columns != 0; ++p, ++cell)
            show (p, cell);
        if (extraRow)
            for (int p = 0; p < columns; ++p)
                show (p, lastRowStart + p);
    }
    return grid;
}

// The manager's y inside the strip after a layout: it keeps its scroll position unless that would
// show empty space below the content, or the caller asks for the top or the bottom.
inline int scrolledTop (int currentY, int contentHeight, bool toTop, bool toBottom)
{
    int y = juce::jmax (currentY, visibleHeight - contentHeight);
    y = juce::jmin (y, 0);
    if (toTop)
        y = 0;
    if (toBottom)
        y = visibleHeight - contentHeight;
    return y;
}

struct DropTarget
{
    int source = -1;  // order position of the dragged slot, -1 when it is not in the order
    int target = -1;  // order position of the card it would land beside, -1 for none
    bool before = false;
};

// The card edge a drag point lies on: within 20 pixels either side of a card's left edge drops
// before it, of its right edge after it; later cards win where zones overlap. A target that would
// leave the order as it is gives none.
inline DropTarget findDropTarget (const std::vector<int>& order, const std::vector<juce::Rectangle<int>>& cardBounds,
                                  int slot, juce::Point<int> point)
{
    constexpr int zone = 20;
    DropTarget drop;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (order[i] == slot)
            drop.source = (int) i;
        if (i >= cardBounds.size())
            continue;
        const auto& b = cardBounds[i];
        if (! (b.getY() < point.y && point.y < b.getBottom()))
            continue;
        if (b.getX() - zone < point.x && point.x < b.getX() + zone)
        {
            drop.before = true;
            drop.target = (int) i;
        }
        if (b.getRight() - zone < point.x && point.x < b.getRight() + zone)
        {
            drop.before = false;
            drop.target = (int) i;
        }
    }

    const bool unchanged = drop.target == drop.source || (drop.before && drop.target == drop.source + 1)
                           || (! drop.before && drop.source == drop.target + 1);
    if (drop.source < 0 || unchanged)
        drop.target = -1;
    return drop;
}

// The order after dropping the entry at `source` before or after the entry at `target`. The
// positions were found while dragging; by the drop the order may have been replaced (a host can
// load a state mid-drag), so they are checked against the order as it is now and against the slot
// that was dragged: anything that no longer fits leaves the order unchanged.
inline std::vector<int> reorderedSlots (std::vector<int> order, int slot, int source, int target, bool before)
{
    const int size = (int) order.size();
    if (! juce::isPositiveAndBelow (source, size) || ! juce::isPositiveAndBelow (target, size) || order[(size_t) source] != slot)
        return order;

    const int insertAt = before ? target : target + 1;
    order.insert (order.begin() + insertAt, slot);
    order.erase (order.begin() + (source < insertAt ? source : source + 1));
    return order;
}
}
