#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tindrel::test
{
// Records every region handed to repaint() anywhere below a top component, without a window.
// JUCE passes a child's repaint up through its parents to the top, where a cached component image
// is asked to invalidate the region before any peer sees it; this image records that region and
// paints nothing itself. Only visible components pass their repaints up, so the recorder makes the
// top visible; the children keep their own visibility.
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& topComponent) : top (&topComponent)
    {
        topComponent.setVisible (true);
        // The component owns the image it is given and deletes it when it takes another.
        image = new Image (*this);
        topComponent.setCachedComponentImage (image);
    }

    ~RepaintRecorder()
    {
        if (top != nullptr && top->getCachedComponentImage() == image)
            top->setCachedComponentImage (nullptr);
    }

    void clear() { regions.clear(); }
    const std::vector<juce::Rectangle<int>>& getRegions() const noexcept { return regions; }
    bool isEmpty() const noexcept { return regions.empty(); }

    // The recorded regions in the top component's coordinates, merged.
    juce::RectangleList<int> asList() const
    {
        juce::RectangleList<int> list;
        for (auto& r : regions)
            list.add (r);
        return list;
    }

    // Pixels covered by the recorded regions, overlaps counted once.
    juce::int64 coveredPixels() const
    {
        juce::int64 sum = 0;
        for (auto& r : asList())
            sum += (juce::int64) r.getWidth() * r.getHeight();
        return sum;
    }

private:
    // While installed, the top component paints nothing: take snapshots after the recorder is gone.
    struct Image : public juce::CachedComponentImage
    {
        explicit Image (RepaintRecorder& r) : recorder (r) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            if (recorder.top != nullptr)
                recorder.regions.push_back (recorder.top->getLocalBounds());
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            recorder.regions.push_back (area);
            return false;
        }
        void releaseResources() override {}

        RepaintRecorder& recorder;
    };

    juce::Component::SafePointer<juce::Component> top;
    Image* image = nullptr;
    std::vector<juce::Rectangle<int>> regions;

    JUCE_DECLARE_NON_COPYABLE (RepaintRecorder)
};
}
