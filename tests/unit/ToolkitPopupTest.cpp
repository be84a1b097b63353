/*
 * Tests VQPopupView: how a plate image is cut into corner pieces, two-pixel edge strips and a
 * centre colour, and what a shown popup paints with and without a plate image. It also tests how
 * show, hide and a click on the backing plate add and remove components and notify the delegate
 * once. The helper images either encode each pixel's source position or split into four coloured
 * quadrants, so snapshots can tell which part of the source was drawn.
 */
#include <gtest/gtest.h>

#include "support/SyntheticMouse.h"
#include "toolkit/VQPopupView.h"

namespace
{
// Each pixel tells where it came from: red = 5 * x, green = 5 * y.
juce::Image coordinateImage (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelAt (x, y, juce::Colour ((juce::uint8) (5 * x), (juce::uint8) (5 * y), (juce::uint8) 100));
    return img;
}

juce::Point<int> origin (const juce::Image& piece)
{
    const auto c = piece.getPixelAt (0, 0);
    // Divides by 5 to turn the top-left pixel of a cut piece back into its source coordinates.
    return { c.getRed() / 5, c.getGreen() / 5 };
}

// Four quadrants of distinct colours; the centre pixel (20, 20) lies in the bottom-right one.
juce::Image quadrantImage()
{
    juce::Image img (juce::Image::ARGB, 40, 40, true);
    img.clear ({ 0, 0, 20, 20 }, juce::Colours::red);
    img.clear ({ 20, 0, 20, 20 }, juce::Colours::lime);
    img.clear ({ 0, 20, 20, 20 }, juce::Colours::blue);
    img.clear ({ 20, 20, 20, 20 }, juce::Colours::yellow);
    return img;
}

struct ClosedCounter : VQPopupView::Delegate
{
    void popupClosed (VQPopupView*) override { ++closed; }
    int closed = 0;
};
}

TEST (PopupView, PlateIsCutIntoCornersAndTwoPixelStrips)
{
    // A 41-pixel image yields the same pieces as a 40-pixel one, so the odd last row and column go
    // unused and the split point stays at 20.
    for (int size : { 40, 41 })
    {
        VQPopupView popup;
        popup.setPlateImage (coordinateImage (size, size));
        EXPECT_FLOAT_EQ (popup.cornerWidth, 10.0f);
        EXPECT_FLOAT_EQ (popup.cornerHeight, 10.0f);

        struct Piece { const juce::Image& img; juce::Point<int> at; int w, h; };
        // Corner pieces are 20 pixels square on either side of the split at 20. Each edge strip is
        // two pixels wide, taken just before or at the split; for example, the left edge starts at
        // y 18 and the right edge at y 19.
        const Piece pieces[] = {
            { popup.topLeft,     { 0, 0 },   20, 20 },
            { popup.leftEdge,    { 0, 18 },  20, 2 },
            { popup.bottomLeft,  { 0, 20 },  20, 20 },
            { popup.topEdge,     { 19, 0 },  2, 20 },
            { popup.bottomEdge,  { 19, 20 }, 2, 20 },
            { popup.topRight,    { 20, 0 },  20, 20 },
            { popup.rightEdge,   { 20, 19 }, 20, 2 },
            { popup.bottomRight, { 20, 20 }, 20, 20 },
        };
        for (const auto& p : pieces)
        {
            EXPECT_EQ (origin (p.img), p.at);
            EXPECT_EQ (p.img.getWidth(), p.w);
            EXPECT_EQ (p.img.getHeight(), p.h);
        }
        // The centre colour is the pixel at (20, 20): red and green are 5 * 20 = 100, and blue is
        // 100.
        EXPECT_EQ (popup.centreColour, juce::Colour ((juce::uint8) 100, (juce::uint8) 100, (juce::uint8) 100));
    }
}

TEST (PopupView, FrameSnapshotShowsEachCornerAndTheCentreColour)
{
    juce::Component parent;
    parent.setSize (300, 200);
    VQPopupView popup;
    popup.attach (&parent, quadrantImage(), nullptr, juce::Colour (0x7f000000u), juce::Colours::black);
    popup.setSize (100, 60);
    popup.show();

    const auto snap = popup.createComponentSnapshot (popup.getLocalBounds());
    EXPECT_EQ (snap.getPixelAt (2, 2), juce::Colours::red);
    EXPECT_EQ (snap.getPixelAt (97, 2), juce::Colours::lime);
    EXPECT_EQ (snap.getPixelAt (2, 57), juce::Colours::blue);
    EXPECT_EQ (snap.getPixelAt (97, 57), juce::Colours::yellow);
    EXPECT_EQ (snap.getPixelAt (50, 30), juce::Colours::yellow) << "centre filled from pixel (20, 20)";
}

TEST (PopupView, WithoutPlateImageTheWholePopupHasTheCentreColour)
{
    juce::Component parent;
    parent.setSize (300, 200);
    VQPopupView popup;
    popup.attach (&parent, {}, nullptr, juce::Colour (0x7f000000u), juce::Colours::teal);
    // Without a plate image the corners shrink to 5, the corner size that the list fixture also
    // relies on.
    EXPECT_FLOAT_EQ (popup.cornerWidth, 5.0f);
    popup.setSize (50, 40);
    popup.show();

    const auto snap = popup.createComponentSnapshot (popup.getLocalBounds());
    for (auto p : { juce::Point<int> (1, 1), { 48, 38 }, { 25, 20 } })
        EXPECT_EQ (snap.getPixelAt (p.x, p.y), juce::Colours::teal);
}

TEST (PopupView, ShowAddsPlateBelowPopupAndPlateClickHidesOnce)
{
    juce::Component parent, other;
    parent.setSize (300, 200);
    parent.addAndMakeVisible (other);
    ClosedCounter counter;
    VQPopupView popup;
    popup.attach (&parent, {}, &counter, juce::Colour (0x7f000000u), juce::Colours::black);
    popup.setBounds (10, 10, 50, 40);

    popup.hide();
    EXPECT_EQ (counter.closed, 0) << "hiding a popup that is not shown";

    popup.show();
    // The plate goes in above the existing child and below the popup, and it covers the whole
    // parent, so clicks outside the popup land on it.
    ASSERT_EQ (parent.getNumChildComponents(), 3);
    EXPECT_EQ (parent.getChildComponent (1), &popup.plate);
    EXPECT_EQ (parent.getChildComponent (2), &popup);
    EXPECT_EQ (popup.plate.getBounds(), parent.getLocalBounds());

    popup.plate.mouseDown (tindrel::test::mouseAt (popup.plate, 5, 5));
    EXPECT_EQ (counter.closed, 1);
    // One click on the plate removes both the plate and the popup and reports closure once. A
    // later hide reports nothing, unlike VQList::hide, which reports even when the list was not
    // shown.
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    popup.hide();
    EXPECT_EQ (counter.closed, 1);
}
