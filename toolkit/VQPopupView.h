#pragma once

#include "toolkit/VQBackground.h"

// Base of every panel that opens above the editor on demand (lists, dialogs, browsers).
// Attached once to a parent; show() adds it there (behind it a dimming plate when modal),
// hide() removes both and tells the delegate. Its frame is a 9-slice plate image painted into
// its own background layer. Message thread only.
class VQPopupView : public juce::Component,
                    public VQPlateView::Delegate,
                    public VQBackground::Delegate,
                    public VQBackgroundLayer
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // Called after every hide of a shown popup.
        virtual void popupClosed (VQPopupView*) = 0;
    };

    VQPopupView();
    ~VQPopupView() override;

    void attach (juce::Component* parentView, juce::Image plateImage, Delegate* d,
                 juce::Colour dimColour, juce::Colour centre);
    // Cuts the plate into corners and edges; a null image gives plain 5-pixel corners.
    void setPlateImage (juce::Image image);

    virtual void show();
    virtual void hide();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void plateClicked (VQPlateView*) override;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    bool isShown() const { return getParentComponent() != nullptr; }

    juce::Component* parent = nullptr;
    VQPlateView plate;
    bool hasPlateImage = false;
    Delegate* popupDelegate = nullptr;
    juce::Colour centreColour { 0x00000000u };
    juce::Image topEdge, leftEdge, rightEdge, bottomEdge;
    juce::Image topLeft, topRight, bottomLeft, bottomRight;
    float cornerWidth = 0.0f, cornerHeight = 0.0f;
    bool modal = false;
};
