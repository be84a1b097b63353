#pragma once

#include "toolkit/VQBackground.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AssetArchive;

// Where one voice playing a trigger stands in its envelope, in seconds.
struct EnvelopePlayhead
{
    float elapsed = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f;
};

// The fixed layout of an envelope view of a given size: the width is split into attack, hold
// and decay sections whatever the envelope's times are.
struct EnvelopeGeometry
{
    static constexpr float insetX = 10.0f, insetY = 10.0f;

    EnvelopeGeometry (float width, float height);

    float width, height;
    float innerWidth, innerHeight;
    float attackX, holdX, decayX;
    float attackWidth, holdWidth, decayWidth;

    float levelY (float level) const { return (1.0f - level) * innerHeight + insetY; }

    // Handles 1 attack curve, 2 decay curve, 3 start, 4 hold, 5 end: the handle whose region
    // holds the point, among those offered; later regions of the order 1, 2, 3, 5, 4 win.
    // 0 when none.
    int handleAt (juce::Point<float> p, bool edgeHandles, bool holdHandle, bool curveHandles) const;
    // Every offered handle whose region holds the point, in that order.
    std::vector<int> handlesAt (juce::Point<float> p, bool edgeHandles, bool holdHandle, bool curveHandles) const;

    // The x of a voice's dot. A voice past its decay (or with no decay left) stands at, or
    // beyond, the end of the decay section.
    float playheadX (const EnvelopePlayhead& p) const;
};

// One attack-hold-decay envelope of a trigger with up to five handles and a dot for each voice
// playing it. The owner converts handle values to trigger settings; the section widths are
// fixed. Static art goes into the owner's cached background. Message thread only.
class EnvelopeView : public juce::Component,
                     public VQBackgroundElement
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void envelopeHandlePressed (int handle, EnvelopeView* view) = 0;
        virtual void envelopeHandleReleased() = 0;
        virtual void envelopeHandleMoved (int handle, EnvelopeView* view, float value) = 0;
    };

    EnvelopeView();

    void setup (AssetArchive* archive, Delegate* d, bool isBipolar, bool withEdgeHandles, bool withHoldHandle,
                bool withCurveHandles, std::vector<EnvelopePlayhead>* playheadList);
    void setValues (float start, float newAttackCurve, float hold, float end, float newDecayCurve);
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }
    // Repaints the row of voice dots when a dot moved, came or went since the last call; true
    // when it did. The owner calls it after refilling the playhead list.
    bool followPlayheads();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void drawBackgroundImage (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Point<float> origin) override;

    const EnvelopeGeometry& getGeometry() const noexcept { return geometry; }

    std::vector<EnvelopePlayhead>* playheads = nullptr;
    int activeHandle = 0;
    juce::Point<float> lastMousePosition;
    Delegate* delegate = nullptr;

    float startLevel = 0.8f, holdLevel = 0.2f, endLevel = 0.8f, attackCurve = 1.0f, decayCurve = 1.0f;
    float startDefault = 0.0f, holdDefault = 1.0f, endDefault = 0.0f, attackCurveDefault = 1.0f, decayCurveDefault = 1.0f;
    bool bipolar = true, edgeHandles = true, holdHandle = true, curveHandles = true;

    juce::Image curveHandleImage, curveHandlePressedImage, holdArrowUpImage, holdArrowDownImage, bottomLayerImage, topLayerImage;
    AssetArchive* assets = nullptr;

private:
    float& valueOf (int handle);
    float defaultOf (int handle) const;

    EnvelopeGeometry geometry { 0.0f, 0.0f };
    bool active = true;
    // Where the dots stand, as last followed, and the height of their row at the bottom.
    std::vector<float> followedDots;
    static constexpr int dotRowHeight = 8;
};
