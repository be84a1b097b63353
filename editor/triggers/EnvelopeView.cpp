/*
 * Draws and edits one attack-hold-decay envelope. EnvelopeGeometry turns the component's size into
 * fixed section positions, hit-tests handle regions built by regionsOf and places voice dots.
 * EnvelopeView keeps three levels and two curve exponents, changes one of them per mouse drag and
 * reports it to its delegate, then paints the curve, its handles and a dot per playhead. Static
 * art goes into the owner's background at twice the view's size. resized must run before hit tests
 * and drawing mean anything, since the geometry is built only there.
 */
#include "editor/triggers/EnvelopeView.h"

#include "toolkit/AssetArchive.h"

#include <array>
#include <cmath>

namespace
{
const juce::Colour curveColour (0xff9dc197u);

struct Region
{
    int handle;
    float left, right, top, bottom;
    // Whether the view enables this handle: a region that is not offered never holds a point.
    bool offered;
};

// The five hit regions in the order they are tested.
std::array<Region, 5> regionsOf (const EnvelopeGeometry& e, bool edgeHandles, bool holdHandle, bool curveHandles)
{
    // The curve regions stop 25 px short of each section end, where the edge and hold regions
    // begin, so on a wide view they abut without overlapping. At width 441 the attack curve region
    // spans x 35 to 151.4 and the start edge spans 0 to 35.
    const float ix = EnvelopeGeometry::insetX, iy = EnvelopeGeometry::insetY;
    const float bottom = iy + e.innerHeight;
    return { {
        { 1, ix + e.attackX + 25.0f, ix + e.attackX + e.attackWidth - 25.0f, iy, bottom, curveHandles },
        { 2, ix + e.decayX + 25.0f, ix + e.decayX + e.decayWidth - 25.0f, iy, bottom, curveHandles },
        { 3, ix - 10.0f, ix + 25.0f, iy - 10.0f, bottom + 10.0f, edgeHandles },
        { 5, ix + e.innerWidth - 25.0f, ix + e.innerWidth + 10.0f, iy - 10.0f, bottom + 10.0f, edgeHandles },
        { 4, ix + e.holdX, ix + e.holdX + e.holdWidth, iy - 10.0f, bottom + 10.0f, holdHandle },
    } };
}

bool contains (const Region& r, juce::Point<float> p)
{
    // Half-open on the right and bottom, so two regions that share an edge never both hold a
    // point.
    return r.offered && r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// One segment's level at t (0..1) between from and to with the curve exponent.
float segmentLevel (float from, float to, float t, float exponent)
{
    // A rising segment is from + span·t^e and a falling one is to + span·(1−t)^e, so exponent 1 is
    // a straight line both ways. Rising from 0.2 to 1 with e = 2 gives 0.4 at t = 0.5, and falling
    // from 1 to 0.2 also gives 0.4: exponents above 1 bow toward the lower level.
    const float span = std::abs (to - from);
    if (to < from)
        return to + span * std::pow (1.0f - t, exponent);
    return from + span * std::pow (t, exponent);
}
}

//==============================================================================
EnvelopeGeometry::EnvelopeGeometry (float w, float h)
    : width (w), height (h),
      innerWidth (w - 2.0f * insetX), innerHeight (h - 2.0f * insetY - 5.0f),
      attackX (0.0f), holdX (0.4f * w - insetX), decayX (0.6f * w - insetX),
      attackWidth (0.4f * w - insetX), holdWidth (0.2f * w), decayWidth (w - 2.0f * insetX - (0.6f * w - insetX))
{
}

int EnvelopeGeometry::handleAt (juce::Point<float> p, bool edge, bool hold, bool curves) const
{
    int found = 0;
    // Each match overwrites the last, so with order 1, 2, 3, 5, 4 the hold handle beats an edge
    // where both regions hold the point.
    for (const auto& r : regionsOf (*this, edge, hold, curves))
        if (contains (r, p))
            found = r.handle;
    return found;
}

std::vector<int> EnvelopeGeometry::handlesAt (juce::Point<float> p, bool edge, bool hold, bool curves) const
{
    // Used by double-click, so every handle under the point is reset, not only the one a press
    // would pick.
    std::vector<int> found;
    for (const auto& r : regionsOf (*this, edge, hold, curves))
        if (contains (r, p))
            found.push_back (r.handle);
    return found;
}

float EnvelopeGeometry::playheadX (const EnvelopePlayhead& p) const
{
    const float ix = insetX;
    // With elapsed not negative, a zero attack or hold never passes its test, so neither division
    // by zero is reached. Example: attack 0.1, hold 0.2, decay 0.5 and elapsed 0.4 give 0.1/0.5,
    // which puts the dot a fifth of the way into the decay section.
    if (p.elapsed < p.attack)
        return attackX + ix + p.elapsed / p.attack * attackWidth;
    if (p.elapsed < p.attack + p.hold)
        return holdX + ix + (p.elapsed - p.attack) / p.hold * holdWidth;
    // A decay of 0 s (the time knob at 0) has ended as soon as it begins.
    if (! (p.decay > 0.0f))
        return decayX + ix + decayWidth;
    return decayX + ix + (p.elapsed - p.attack - p.hold) / p.decay * decayWidth;
}

//==============================================================================
EnvelopeView::EnvelopeView() = default;

void EnvelopeView::setup (AssetArchive* archive, Delegate* d, bool isBipolar, bool withEdgeHandles, bool withHoldHandle,
                          bool withCurveHandles, std::vector<EnvelopePlayhead>* playheadList)
{
    // The archive, delegate and playhead list are kept as plain pointers and not owned.
    assets = archive;
    delegate = d;
    bipolar = isBipolar;
    edgeHandles = withEdgeHandles;
    holdHandle = withHoldHandle;
    curveHandles = withCurveHandles;
    playheads = playheadList;

    // Without an archive no image is loaded; paint and drawBackgroundImage skip any image that is
    // not valid, so only the vector drawing remains.
    if (assets == nullptr)
        return;
    bottomLayerImage = loadArchiveImage (*assets, "TriggerSettings/t_bg_env_window_bottom-layer.png");
    topLayerImage = loadArchiveImage (*assets, "TriggerSettings/t_bg_env_window_top-layer.png");
    curveHandleImage = loadArchiveImage (*assets, "TriggerSettings/t_btn_env_curvehandle.png");
    curveHandlePressedImage = loadArchiveImage (*assets, "TriggerSettings/t_btn_env_curvehandle_mousedown.png");
    holdArrowUpImage = loadArchiveImage (*assets, "TriggerSettings/t_btn_env_hold-arrow_up.png");
    holdArrowDownImage = loadArchiveImage (*assets, "TriggerSettings/t_btn_env_hold-arrow_down.png");
}

// Stores without clamping and without calling the delegate; only mouse edits are clamped and
// reported.
void EnvelopeView::setValues (float start, float newAttackCurve, float hold, float end, float newDecayCurve)
{
    startLevel = start;
    attackCurve = newAttackCurve;
    holdLevel = hold;
    endLevel = end;
    decayCurve = newDecayCurve;
    repaint();
}

void EnvelopeView::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    // An inactive view takes no clicks; mouseDown and mouseDoubleClick also check the flag.
    setInterceptsMouseClicks (active, active);
    repaint();
}

void EnvelopeView::resized()
{
    // The geometry changes only here, so until the first resize it is that of a 0×0 view.
    geometry = EnvelopeGeometry ((float) getWidth(), (float) getHeight());
}

float& EnvelopeView::valueOf (int handle)
{
    switch (handle)
    {
        case 1: return attackCurve;
        case 2: return decayCurve;
        case 3: return startLevel;
        case 4: return holdLevel;
        // Any handle other than 1 to 4, handle 5 included, maps to the end level.
        default: return endLevel;
    }
}

float EnvelopeView::defaultOf (int handle) const
{
    switch (handle)
    {
        case 1: return attackCurveDefault;
        case 2: return decayCurveDefault;
        case 3: return startDefault;
        case 4: return holdDefault;
        default: return endDefault;
    }
}

//==============================================================================
void EnvelopeView::mouseDown (const juce::MouseEvent& e)
{
    if (! active)
        return;
    // 0 when the press hits no offered region; mouseDrag and mouseUp then do nothing.
    activeHandle = geometry.handleAt (e.position, edgeHandles, holdHandle, curveHandles);
    if (activeHandle != 0 && delegate != nullptr)
        delegate->envelopeHandlePressed (activeHandle, this);
    lastMousePosition = e.position;
    repaint();
}

void EnvelopeView::mouseDrag (const juce::MouseEvent& e)
{
    if (activeHandle == 0)
        return;

    // The movement since the last event, as a fraction of the height less the 20 px of insets,
    // positive upwards. At height 80, 12 px up gives 0.2, or 0.02 with Alt held.
    float d = (lastMousePosition.y - e.position.y) / ((float) getHeight() - 20.0f);
    if (e.mods.isAltDown())
        d *= 0.1f;
    lastMousePosition = e.position;

    // Curves stay within 0.5 to 2 and levels within 0 to 1; the delegate gets the clamped value.
    auto& v = valueOf (activeHandle);
    // Dragging up raises a level and flattens a curve.
    if (activeHandle <= 2)
        v = juce::jlimit (0.5f, 2.0f, v - d);
    else
        v = juce::jlimit (0.0f, 1.0f, v + d);

    if (delegate != nullptr)
        delegate->envelopeHandleMoved (activeHandle, this, v);
    repaint();
}

void EnvelopeView::mouseUp (const juce::MouseEvent&)
{
    if (activeHandle == 0)
        return;
    if (delegate != nullptr)
        delegate->envelopeHandleReleased();
    // Cleared so that drags after the release are ignored until the next press.
    activeHandle = 0;
    repaint();
}

void EnvelopeView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! active)
        return;
    // Each reset is reported through envelopeHandleMoved only, with no press or release call
    // around it.
    for (const int handle : geometry.handlesAt (e.position, edgeHandles, holdHandle, curveHandles))
    {
        auto& v = valueOf (handle);
        v = defaultOf (handle);
        if (delegate != nullptr)
            delegate->envelopeHandleMoved (handle, this, v);
    }
    repaint();
}

bool EnvelopeView::followPlayheads()
{
    // An inactive view draws no dots.
    std::vector<float> dots;
    if (active && playheads != nullptr)
        for (const auto& p : *playheads)
            dots.push_back (geometry.playheadX (p));
    // Comparing with the dots drawn last keeps a steady playback from repainting anything.
    if (dots == followedDots)
        return false;
    followedDots = std::move (dots);
    // The dots' row along the bottom edge (see paint).
    repaint (0, getHeight() - dotRowHeight, getWidth(), dotRowHeight);
    return true;
}

//==============================================================================
void EnvelopeView::paint (juce::Graphics& g)
{
    if (! active)
        return;

    const auto& e = geometry;
    const float ix = EnvelopeGeometry::insetX;
    g.setColour (curveColour);

    juce::Path path;
    path.startNewSubPath (ix, e.levelY (startLevel));
    juce::Point<float> attackHandle, decayHandle;

    // The curve handle sits at the middle pixel column of its section, shifted 3.5 px so that the
    // 7 px image is centred on the curve.
    const int attackMid = (int) std::floor (e.attackWidth / 2.0f);
    // One line segment per pixel column of the attack section.
    for (int i = 1; (float) i < e.attackWidth; ++i)
    {
        const float y = e.levelY (segmentLevel (startLevel, holdLevel, (float) i / e.attackWidth, attackCurve));
        path.lineTo (ix + (float) i, y);
        if (i == attackMid)
            attackHandle = { ix + (float) i - 3.5f, y - 3.5f };
    }
    // The hold section is a flat line at the hold level between the two curves.
    path.lineTo (ix + e.holdX, e.levelY (holdLevel));
    path.lineTo (ix + e.decayX, e.levelY (holdLevel));

    const int decayMid = (int) std::floor (e.decayWidth / 2.0f);
    for (int j = 1; (float) j < e.decayWidth; ++j)
    {
        const float y = e.levelY (segmentLevel (holdLevel, endLevel, (float) j / e.decayWidth, decayCurve));
        path.lineTo (ix + e.decayX + (float) j, y);
        if (j == decayMid)
            decayHandle = { ix + e.decayX + (float) j - 3.5f, y - 3.5f };
    }
    g.strokePath (path, juce::PathStrokeType (1.5f));

    const auto drawImage = [&g] (const juce::Image& picture, juce::Rectangle<float> area)
    {
        if (picture.isValid())
            g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
    };

    if (curveHandles)
    {
        drawImage (activeHandle == 1 ? curveHandlePressedImage : curveHandleImage, { attackHandle.x, attackHandle.y, 7.0f, 7.0f });
        drawImage (activeHandle == 2 ? curveHandlePressedImage : curveHandleImage, { decayHandle.x, decayHandle.y, 7.0f, 7.0f });
    }

    if (edgeHandles)
    {
        g.setColour (activeHandle == 3 ? juce::Colours::white : curveColour);
        g.fillEllipse (ix - 4.0f, e.levelY (startLevel) - 4.0f, 8.0f, 8.0f);
        g.setColour (activeHandle == 5 ? juce::Colours::white : curveColour);
        g.fillEllipse (ix + e.innerWidth - 4.0f, e.levelY (endLevel) - 4.0f, 8.0f, 8.0f);
    }

    if (holdHandle)
    {
        // The arrows sit at the middle of the inner width. The up arrow is hidden at a hold level
        // of 0.9 or above, and the down arrow at 0.1 or below.
        const float x = ix + e.innerWidth / 2.0f - 5.5f;
        if (holdLevel < 0.9f)
            drawImage (holdArrowUpImage, { x, e.levelY (holdLevel) - 13.0f, 11.0f, 11.0f });
        if (holdLevel > 0.1f)
            drawImage (holdArrowDownImage, { x, e.levelY (holdLevel) + 3.0f, 11.0f, 11.0f });
    }

    if (playheads != nullptr)
    {
        g.setColour (curveColour);
        // Centred in the bottom dotRowHeight pixels, which followPlayheads repaints.
        const float y = (float) getHeight() - 4.0f;
        for (const auto& p : *playheads)
            g.fillEllipse (e.playheadX (p) - 1.75f, y - 1.75f, 3.5f, 3.5f);
    }
}

void EnvelopeView::drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float>, juce::Point<float> origin)
{
    // Drawn at twice the component's size into the owner's background, in a fixed 882×160 window
    // whatever the view's size.
    const float x0 = origin.x, y0 = origin.y;
    const float w2 = 2.0f * (float) getWidth(), h2 = 2.0f * (float) getHeight();
    const juce::Rectangle<float> window (x0, y0, 882.0f, 160.0f);

    if (bottomLayerImage.isValid())
        g.drawImage (bottomLayerImage, window, juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (0x7f6a6f6cu));
    // The dividers fall at 40 % and 60 % of the doubled width, where the geometry's hold section
    // begins and ends (holdX + insetX = 0.4·w).
    for (const float split : { 0.4f, 0.6f })
    {
        const float x = std::floor (x0 + split * w2);
        g.drawLine (x, y0 + 6.0f, x, y0 + 154.0f);
    }
    if (bipolar)
    {
        // The middle level (0.5) mapped as levelY does, then doubled, for a bipolar envelope's
        // zero line.
        const float y = std::floor ((geometry.innerHeight / 2.0f + EnvelopeGeometry::insetY) * 2.0f + y0);
        g.drawLine (x0 + 6.0f, y, x0 + w2 - 6.0f, y);
    }

    if (topLayerImage.isValid())
        g.drawImage (topLayerImage, window, juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (0x1f000000u));
    // A faint shadow strip along the bottom 8 doubled pixels, inside the side insets.
    g.fillRect (x0 + 2.0f * EnvelopeGeometry::insetX, y0 + h2 - 8.0f, w2 - 4.0f * EnvelopeGeometry::insetX, 7.0f);
}
