#include <gtest/gtest.h>

#include "base/ProcessingGate.h"
#include "editor/triggers/RouterGestures.h"
#include "processor/VQWaveformManager.h"

#include <vector>

namespace
{
struct Range
{
    int lo, hi;
    bool operator== (const Range& o) const { return lo == o.lo && hi == o.hi; }
};

// A trigger map with a counting gate, so that a test sees every change bracketed.
struct Map
{
    int suspended = 0, maxDepth = 0, depth = 0;
    ProcessingGate gate { [this] (bool on)
                          {
                              depth += on ? 1 : -1;
                              suspended += on ? 1 : 0;
                              maxDepth = std::max (maxDepth, depth);
                          } };
    VQWaveformManager store { nullptr, nullptr };
    TriggerMap map;

    Map (std::initializer_list<Range> ranges)
    {
        map.init (store, &gate);
        int slot = 0;
        for (const auto& r : ranges)
        {
            TriggerRecord t;
            t.setDefaults (takeNextTriggerId(), slot++, r.lo);
            t.highNote = r.hi;
            map.addTrigger (t, true);
        }
        suspended = 0;
    }

    Range rangeAt (int note) const
    {
        const auto* t = map.getTriggerForNote (note);
        return t != nullptr ? Range { t->lowNote, t->highNote } : Range { -1, -1 };
    }

    int idAt (int note) const
    {
        const auto* t = map.getTriggerForNote (note);
        return t != nullptr ? t->id : -1;
    }

    std::vector<Range> ranges() const
    {
        std::vector<Range> out;
        for (const auto& t : map.getTriggers())
            out.push_back ({ t.lowNote, t.highNote });
        return out;
    }
};

RouterGestures::Release drop (int from, int to, bool alt = false)
{
    RouterGestures::Release r;
    r.pressedNote = from;
    r.releaseNote = to;
    r.dragMoved = to != from;
    r.alt = alt;
    return r;
}
}

TEST (RouterKeys, CentresAndHits)
{
    EXPECT_EQ (routerkeys::noteCentre (0), juce::Point<float> (14.0f, 27.0f));
    EXPECT_EQ (routerkeys::noteCentre (1), juce::Point<float> (24.0f, 10.0f));
    EXPECT_EQ (routerkeys::noteCentre (127), juce::Point<float> (1494.0f, 27.0f));
    EXPECT_EQ (routerkeys::noteCentre (60), juce::Point<float> (714.0f, 27.0f));

    for (int n = 0; n < 128; ++n)
        ASSERT_EQ (routerkeys::noteAt (routerkeys::noteCentre (n)), n);

    struct Row { float x, y; int note; };
    const Row rows[] = {
        { 14 + 7, 27, 0 },          // on the rim
        { 14 + 7.1f, 27, -1 },
        { 19, 18, -1 },             // between a white and a black key
        { 1504, 10, 127 },          // where a key after the last would stand
        { 1504 + 5, 10 + 4, 127 },
        { 1514, 27, 127 },          // further places past the end never give more than 127
        { -3, 27, -1 },
        { 2000, 27, -1 },
        { std::numeric_limits<float>::quiet_NaN(), 27, -1 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (routerkeys::noteAt ({ r.x, r.y }), r.note) << r.x << ", " << r.y;
}

// The router sits at (7, 520) of the 1024 x 575 editor; scrolled by 370 its origin is 363 further
// left. The box is centred on the key as shown, its foot 10 pixels above the top row's rings (at
// 522) for white and black keys alike, and stays inside the editor.
TEST (RouterKeys, TooltipStandsOverTheKeyAsShown)
{
    const juce::Rectangle<int> editorArea (0, 0, 1024, 575);
    const juce::Point<int> atRest (7, 520), scrolled (7 - 370, 520);
    struct Case { const char* what; int note; juce::Point<int> origin; int width; juce::Rectangle<int> expected; };
    const Case cases[] {
        // Key centres in the editor: note 60 (721, 547), C#2 scrolled (81, 530), note 0 (21, 547),
        // A8 scrolled (1011, 547).
        { "middle, white key", 60, atRest, 66, { 688, 492, 66, 20 } },
        { "scrolled, black key", 37, scrolled, 66, { 48, 492, 66, 20 } },
        { "left edge", 0, atRest, 66, { 0, 492, 66, 20 } },
        { "right edge of the view", 117, scrolled, 66, { 958, 492, 66, 20 } },
        { "odd width centred", 60, atRest, 51, { 696, 492, 51, 20 } },
    };
    for (const auto& c : cases)
    {
        const auto box = routerkeys::tooltipBounds (c.note, c.origin, c.width, 20, 10.0f, editorArea);
        EXPECT_EQ (box, c.expected) << c.what << ": " << box.toString();
        EXPECT_TRUE (editorArea.contains (box)) << c.what;
    }
}

TEST (RouterGestures, MoveKeepsTheWidthAndClipsAtTheTop)
{
    struct Row
    {
        Range trigger;
        int grabbed, dropped;
        Range expected;
    };
    const Row rows[] = {
        { { 60, 64 }, 62, 70, { 70, 74 } },
        { { 100, 105 }, 100, 124, { 124, 127 } },
        { { 36, 36 }, 36, 0, { 0, 0 } },
    };
    for (const auto& r : rows)
    {
        Map m { r.trigger };
        const int id = m.idAt (r.grabbed);
        const auto result = RouterGestures (m.map).release (drop (r.grabbed, r.dropped));
        EXPECT_EQ (result.outcome, RouterGestures::Outcome::move);
        EXPECT_EQ (result.triggerId, id);
        EXPECT_TRUE (m.rangeAt (r.dropped) == r.expected);
        EXPECT_EQ (m.idAt (r.dropped), id) << "the moved trigger keeps its id";
        EXPECT_EQ (m.map.getTriggers().size(), 1u);
        EXPECT_EQ (m.maxDepth, 1) << "removal and addition in one bracket";
        EXPECT_EQ (m.suspended, 1);
    }
}

TEST (RouterGestures, MoveTrimsWhatItNowOverlaps)
{
    Map m { { 60, 61 }, { 70, 80 } };
    RouterGestures (m.map).release (drop (60, 69));
    EXPECT_TRUE (m.rangeAt (69) == (Range { 69, 70 }));
    EXPECT_TRUE (m.rangeAt (71) == (Range { 71, 80 }));
    EXPECT_EQ (m.idAt (60), -1);
}

TEST (RouterGestures, DropOutcomes)
{
    {
        SCOPED_TRACE ("inside its own range: nothing changes");
        Map m { { 60, 64 } };
        const auto r = RouterGestures (m.map).release (drop (61, 63));
        EXPECT_EQ (r.outcome, RouterGestures::Outcome::none);
        EXPECT_TRUE (m.ranges() == (std::vector<Range> { { 60, 64 } }));
        EXPECT_EQ (m.suspended, 0);
    }
    for (const bool alt : { false, true })
    {
        SCOPED_TRACE ("onto another trigger: the ranges swap, with or without Alt");
        Map m { { 60, 64 }, { 70, 70 } };
        const int a = m.idAt (60), b = m.idAt (70);
        const auto r = RouterGestures (m.map).release (drop (62, 70, alt));
        EXPECT_EQ (r.outcome, RouterGestures::Outcome::swap);
        EXPECT_EQ (m.idAt (70), a);
        EXPECT_TRUE (m.rangeAt (70) == (Range { 70, 70 }));
        EXPECT_EQ (m.idAt (60), b);
        EXPECT_TRUE (m.rangeAt (64) == (Range { 60, 64 }));
        EXPECT_EQ (m.suspended, 1);
    }
    {
        SCOPED_TRACE ("Alt onto an empty key: a one-key copy with a new id");
        Map m { { 60, 64 } };
        const int original = m.idAt (60);
        const auto r = RouterGestures (m.map).release (drop (62, 90, true));
        EXPECT_EQ (r.outcome, RouterGestures::Outcome::copy);
        EXPECT_EQ (m.idAt (90), r.triggerId);
        EXPECT_NE (r.triggerId, original);
        EXPECT_TRUE (m.rangeAt (90) == (Range { 90, 90 }));
        EXPECT_EQ (m.idAt (62), original);
        EXPECT_EQ (m.map.getTriggerForNote (90)->slot, m.map.getTriggerForNote (62)->slot);
    }
    {
        SCOPED_TRACE ("released above or below the keys: cancelled");
        Map m { { 60, 64 } };
        auto release = drop (62, -1);
        release.outside = true;
        EXPECT_EQ (RouterGestures (m.map).release (release).outcome, RouterGestures::Outcome::cancel);
        EXPECT_TRUE (m.ranges() == (std::vector<Range> { { 60, 64 } }));
    }
}

TEST (RouterGestures, ClicksNameTheTriggerUnderTheRelease)
{
    Map m { { 60, 64 } };
    const int id = m.idAt (60);
    RouterGestures g (m.map);
    // A click on any key of the range acts on the trigger; between keys and on empty keys on none.
    EXPECT_EQ (g.release (drop (63, 63)).triggerId, id);
    EXPECT_EQ (g.release (drop (63, 63)).outcome, RouterGestures::Outcome::click);
    EXPECT_EQ (g.release (drop (-1, -1)).triggerId, -1);
    EXPECT_EQ (g.release (drop (20, 20)).triggerId, -1);
    // A drag from an empty key is no drop: the release acts as a click where it lands.
    auto fromEmpty = drop (20, 62);
    fromEmpty.dragMoved = false;
    EXPECT_EQ (g.release (fromEmpty).outcome, RouterGestures::Outcome::click);
    EXPECT_EQ (g.release (fromEmpty).triggerId, id);
    // A drag released on no key is a click on no key, not a move to note -1.
    EXPECT_EQ (g.release (drop (62, -1)).outcome, RouterGestures::Outcome::click);
    EXPECT_TRUE (m.ranges() == (std::vector<Range> { { 60, 64 } }));
}
