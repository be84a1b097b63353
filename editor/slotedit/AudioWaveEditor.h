#pragma once

#include "editor/slotedit/SlotEditMaths.h"
#include "processor/VQSamplerGlobals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SampleRecord;

// The waveform of the slot edit panel: an overview bar of the whole sample with a movable,
// resizable view window, and below it one lane per channel with the part of the sample inside
// the window. Two markers on the lanes set the sample's play range; a cursor in the whole-sample bar
// follows the preview, moved by the editor's timer. The sample is decoded once per setSample;
// peaks are recomputed only when the window, the size or a drawing switch changes, never in paint.
// Message thread only.
class AudioWaveEditor : public juce::Component
{
public:
    // How the panel's switches change the drawing.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual bool isNormalizeOn() = 0;
        virtual bool isMonoOn() = 0;
        virtual bool isSwapOn() = 0;
    };

    AudioWaveEditor();
    ~AudioWaveEditor() override;

    void setup (juce::Component* editor, Delegate* delegate);

    // Shows a sample (null: none) and resets the view to the whole sample. Voices may start from
    // the play range of the shown sample at any time, so a moved marker is written inside
    // `critical`'s bracket (the sample's slot's sampler); without one (tests of the drawing only)
    // it is written directly.
    void setSample (SampleRecord* sample, VQSamplerGlobals::CriticalDelegate* critical);
    SampleRecord* getSample() const noexcept { return sample; }

    void rebuildOverview();
    void computePeaks();

    // The preview's frame, -1 while none plays; repaints when it changed.
    void setPreviewPosition (int frame);
    int getPreviewPosition() const noexcept { return previewPosition; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // Geometry, for the panel's tests and the drawing.
    float laneLeft() const noexcept { return margin; }
    float laneWidth() const noexcept { return (float) getWidth() - 2.0f * margin; }
    float lanesTop() const noexcept { return (float) overviewHeight + stripHeight + top; }
    int numLanes() const;
    int numFrames() const noexcept { return audio != nullptr ? audio->getNumSamples() : 0; }
    float trimStartX() const;
    float trimEndX() const;

    SlotEditMaths::ViewWindow view;
    float framesPerPixel = 0.0f;
    std::vector<float> peaks[2];
    SlotEditMaths::TrimRange trim;
    juce::Image overviewImage;
    // The kit the shown sample belongs to, set by the panel when it opens: a marker moved once a
    // load has replaced that kit writes nothing.
    uint32_t kit = 0;

private:
    void writeTrim (SlotEditMaths::TrimRange next);
    SlotEditMaths::PeakOptions peakOptions() const;

    Delegate* delegate = nullptr;
    int previewPosition = -1;
    juce::Component* editor = nullptr;
    juce::Image trimMarkerImage, windowLeftImage, windowRightImage;
    juce::Font emptyFont;
    float stripHeight = 26.0f;
    float margin = 6.0f;
    float top = 10.0f;
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    int overviewHeight = 40;
    bool panning = false;
    float lastX = 0.0f, lastY = 0.0f;
    // Read only while the user drags a marker; drawing works from the copies below.
    SampleRecord* sample = nullptr;
    float normalizeGain = 1.0f;
    VQSamplerGlobals::CriticalDelegate* critical = nullptr;
    int dragMarker = -1;
    int dragEdge = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWaveEditor)
};
