/*
 * A popup frame painted as a nine-piece border from a plate image, with a dimming plate behind it
 * that covers the parent while it is modal. attach must run before show, since show returns
 * without a parent. show puts the plate and then the popup on top in the parent. hide removes both
 * and tells the popup delegate, and a click on the plate hides the popup.
 */
#include "toolkit/VQPopupView.h"

VQPopupView::VQPopupView()
{
    plate.colour = juce::Colour (0x7f000000u);
    fillColour = juce::Colour (0xff7f7f7fu);
    layerDelegate = this;
}

VQPopupView::~VQPopupView()
{
    // Leave no dangling plate behind in the parent.
    if (auto* p = plate.getParentComponent())
        p->removeChildComponent (&plate);
    clear();
}

void VQPopupView::attach (juce::Component* parentView, juce::Image plateImage, Delegate* d,
                          juce::Colour dimColour, juce::Colour centre)
{
    // The component fill is transparent, so only the frame drawn by paintBackground shows.
    fillColour = juce::Colours::transparentBlack;
    layerDelegate = this;
    parent = parentView;
    popupDelegate = d;
    centreColour = centre;
    setPlateImage (plateImage);
    plate.delegate = this;
    plate.colour = dimColour;
    modal = true;
}

void VQPopupView::setPlateImage (juce::Image image)
{
    if (! image.isValid())
    {
        // Without an image there are 5-pixel corners and a flat centre colour.
        cornerWidth = cornerHeight = 5.0f;
        hasPlateImage = false;
        return;
    }

    // The image is split at its centre, and each corner is drawn at half its pixel size. A 40×40
    // plate gives 20×20 corner pieces drawn 10 pixels square.
    const int w2 = image.getWidth() / 2, h2 = image.getHeight() / 2;
    cornerWidth = (float) w2 * 0.5f;
    cornerHeight = (float) h2 * 0.5f;

    auto cut = [&image] (int x, int y, int w, int h)
    {
        // Tiny plates (under 4 pixels) would ask for strips outside the image: keep what fits.
        const auto area = juce::Rectangle<int> (x, y, w, h).getIntersection (image.getBounds());
        return area.isEmpty() ? juce::Image() : image.getClippedImage (area);
    };

    topLeft = cut (0, 0, w2, h2);
    // Edges are 2-pixel strips across the middle, stretched to fill each side.
    leftEdge = cut (0, h2 - 2, w2, 2);
    bottomLeft = cut (0, h2, w2, h2);
    topEdge = cut (w2 - 1, 0, 2, h2);
    bottomEdge = cut (w2 - 1, h2, 2, h2);
    topRight = cut (w2, 0, w2, h2);
    rightEdge = cut (w2, h2 - 1, w2, 2);
    bottomRight = cut (w2, h2, w2, h2);

    // The interior is filled with the plate's centre pixel.
    centreColour = image.getBounds().contains (w2, h2) ? image.getPixelAt (w2, h2) : juce::Colours::transparentBlack;
    hasPlateImage = true;
}

void VQPopupView::paintBackground (juce::Graphics& g, float width, float height)
{
    if (! hasPlateImage)
    {
        g.fillAll (centreColour);
        return;
    }

    g.fillAll (juce::Colours::transparentBlack);
    // cornerWidth sizes the corners in both directions here.
    const auto c = cornerWidth;
    auto piece = [&g] (const juce::Image& img, float x, float y, float w, float h)
    {
        if (img.isValid())
            g.drawImage (img, { x, y, w, h }, juce::RectanglePlacement::stretchToFit);
    };

    piece (topLeft, 0, 0, c, c);
    piece (topEdge, c, 0, width - 2 * c, c);
    piece (topRight, width - c, 0, c, c);
    piece (rightEdge, width - c, c, c, height - 2 * c);
    piece (bottomRight, width - c, height - c, c, c);
    piece (bottomEdge, c, height - c, width - 2 * c, c);
    piece (bottomLeft, 0, height - c, c, c);
    piece (leftEdge, 0, c, c, height - 2 * c);

    g.setColour (centreColour);
    g.fillRect (juce::Rectangle<float> (c, c, width - 2 * c, height - 2 * c));
}

void VQPopupView::show()
{
    if (parent == nullptr)
        return;   // never attached: there is nowhere to show

    if (modal)
    {
        parent->addAndMakeVisible (plate);
        // The plate goes in first so the popup is added above it.
        plate.toFront (false);
    }
    parent->addAndMakeVisible (*this);
    toFront (false);

    resized();
    repaint();
}

void VQPopupView::hide()
{
    // A popup that is not showing does nothing and reports no close.
    if (getParentComponent() == nullptr)
        return;

    if (modal)
        if (auto* p = plate.getParentComponent())
            p->removeChildComponent (&plate);

    getParentComponent()->removeChildComponent (this);

    if (popupDelegate != nullptr)
        popupDelegate->popupClosed (this);
}

void VQPopupView::plateClicked (VQPlateView*)
{
    hide();
}

void VQPopupView::resized()
{
    // The plate covers the whole parent, so a click anywhere outside the popup hits it.
    if (parent != nullptr)
        plate.setBounds (0, 0, parent->getWidth(), parent->getHeight());
    render (*this, (float) getWidth(), (float) getHeight());
}

void VQPopupView::paint (juce::Graphics& g)
{
    paintLayer (g, (float) getWidth(), (float) getHeight());
}
