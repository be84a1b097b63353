/*
 * Shows one sample as a waveform editor. A thin overview strip at the top holds the zoom window,
 * and one or two lanes of peaks below it hold the draggable trim markers. setup loads the art and
 * font once. setSample copies the sample's audio into a buffer this object owns and rebuilds the
 * cached overview image. computePeaks refills the per-lane peak vectors for the current view
 * whenever the view, the size or the sample changes, shaped by the delegate's normalize, mono and
 * swap switches. A press picks what a drag moves; trim drags go through writeTrim, which seeks the
 * sample's payload and stores the new frames and positions.
 */
#include "editor/slotedit/AudioWaveEditor.h"

#include "editor/slotedit/SlotEditArt.h"
#include "editor/window/EditorBase.h"
#include "processor/SampleRecord.h"

using namespace SlotEditMaths;

namespace
{
const juce::Colour gold { 0xffd4b679u };
const juce::Colour wave { 0xff9dc197u };
// The wave green at half alpha, for peak columns outside the trim range.
const juce::Colour waveOutside { 0x809dc197u };
}

AudioWaveEditor::AudioWaveEditor() = default;
AudioWaveEditor::~AudioWaveEditor() = default;

void AudioWaveEditor::setup (juce::Component* editorComponent, Delegate* d)
{
    editor = editorComponent;
    delegate = d;
    trimMarkerImage = editorImage (editor, "Slot_Edit_View/se_btn_triangle-slider_default.png");
    windowLeftImage = editorImage (editor, "Slot_Edit_View/se_btn_trislider_left.png");
    windowRightImage = editorImage (editor, "Slot_Edit_View/se_btn_trislider_right.png");
    emptyFont = editorFont (editor, "Fonts/Inter-Medium.ttf", 12.0f, 0.05f);
}

// The critical delegate is replaced even when the sample is the same; only a new sample resets the
// view, the drag state and the cached peaks.
void AudioWaveEditor::setSample (SampleRecord* newSample, VQSamplerGlobals::CriticalDelegate* newCritical)
{
    critical = newCritical;
    if (newSample == sample)
        return;

    audio.reset();
    sample = newSample;
    // A drag begun on the old sample must not carry on into the new one.
    dragMarker = dragEdge = -1;
    panning = false;
    peaks[0].clear();
    peaks[1].clear();
    overviewImage = {};
    previewPosition = -1;
    if (sample != nullptr)
    {
        // The trim is kept in float frames so drags can move it by fractions of a frame; writeTrim
        // rounds it when storing.
        trim = { (float) sample->startFrame, (float) sample->endFrame };
        normalizeGain = sample->normalizeGain;
        audio = std::make_unique<juce::AudioBuffer<float>> (sample->toAudioBuffer());
        // Resets the zoom window to its default before the overview and peaks are built.
        view = {};
        rebuildOverview();
    }
    repaint();
}

int AudioWaveEditor::numLanes() const
{
    if (audio == nullptr)
        return 0;
    return laneCount (audio->getNumChannels(), delegate != nullptr && delegate->isMonoOn());
}

PeakOptions AudioWaveEditor::peakOptions() const
{
    PeakOptions o;
    if (delegate != nullptr)
    {
        // The normalize gain is applied to the peaks only while the delegate's normalize switch is
        // on; otherwise the peaks use unity gain.
        o.gain = delegate->isNormalizeOn() ? normalizeGain : 1.0f;
        o.mono = delegate->isMonoOn();
        o.swap = delegate->isSwapOn();
    }
    return o;
}

void AudioWaveEditor::computePeaks()
{
    peaks[0].clear();
    peaks[1].clear();
    // A zero framesPerPixel means no peaks; paint then gets q = 0 and stays in bar mode.
    framesPerPixel = 0.0f;
    if (audio == nullptr || sample == nullptr || laneWidth() < 1.0f)
        return;
    framesPerPixel = SlotEditMaths::computePeaks (*audio, view.start, view.end, laneWidth(), peakOptions(), peaks[0], peaks[1]);
}

void AudioWaveEditor::rebuildOverview()
{
    overviewImage = {};
    if (audio == nullptr || laneWidth() < 1.0f)
    {
        computePeaks();
        return;
    }

    // The overview needs peaks over the default window, so the shown view is set aside and
    // restored afterwards.
    const auto shown = view;
    view = {};
    computePeaks();
    view = shown;

    // The image is twice the lane's width and height and is drawn stretched into it. For example,
    // a 300 px lane gives a 600 × 56 image with each peak filling two 1 px columns.
    const int w = (int) laneWidth() * 2;
    const int o = overviewHeight;
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), o * 2, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff121e1fu));
        const bool twoLanes = numLanes() == 2;
        for (size_t j = 0; j < peaks[0].size(); ++j)
        {
            // This works out to |peak| × o, centred on row o. For example, a peak of 0.5 with o =
            // 28 fills rows 14 to 42. With two lanes, the column height is the mean of both lanes.
            float h = std::abs (peaks[0][j] * 0.5f) * 2.0f * (float) o;
            if (twoLanes && j < peaks[1].size())
                h = (std::abs (peaks[1][j] * 0.5f) * 2.0f * (float) o + h) / 2.0f;
            if (h > 0.0f)
            {
                g.fillRect (juce::Rectangle<float> (2.0f * (float) j, (float) o - h, 1.0f, 2.0f * h));
                g.fillRect (juce::Rectangle<float> (2.0f * (float) j + 1.0f, (float) o - h, 1.0f, 2.0f * h));
            }
        }
    }
    overviewImage = image;
    // The peak vectors are shared, so they are recomputed for the view actually shown.
    computePeaks();
}

float AudioWaveEditor::trimStartX() const { return frameToLaneX (trim.start, numFrames(), margin, laneWidth(), view); }
float AudioWaveEditor::trimEndX() const { return frameToLaneX (trim.end, numFrames(), margin, laneWidth(), view); }

void AudioWaveEditor::setPreviewPosition (int frame)
{
    if (frame == previewPosition)
        return;
    previewPosition = frame;
    repaint();
}

//==============================================================================
void AudioWaveEditor::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float M = margin, T = top, O = (float) overviewHeight, Wp = laneWidth();
    const float L = lanesTop();

    g.setColour (juce::Colour (0xff55574bu));
    g.fillRect (juce::Rectangle<float> (M, T, Wp, O));
    g.setColour (gold);
    g.drawRect (juce::Rectangle<float> (M, T, Wp + 1.0f, O), 1.0f);

    if (sample == nullptr || audio == nullptr)
    {
        g.drawHorizontalLine ((int) L, M, W - M);
        g.drawHorizontalLine ((int) H - 1, M, W - M);
        g.drawVerticalLine ((int) M, L, H);
        g.drawVerticalLine ((int) (W - M), L, H);
        g.setFont (emptyFont);
        g.drawText ("[no audio file selected]", juce::Rectangle<float> (M, T, Wp, O), juce::Justification::centred, false);
        return;
    }

    const int frames = numFrames();
    const float xs = trimStartX(), xe = trimEndX();
    const int n = juce::jmax (1, numLanes());
    const float B = (H - L) / (float) n;
    // q is pixels per frame. Above 0.5 (fewer than 2 frames per pixel) the lane becomes a
    // connected line through signed peaks instead of bars. For example, framesPerPixel = 1 gives q
    // = 1, so line mode is used.
    const float q = framesPerPixel > 0.0f ? 1.0f / framesPerPixel : 0.0f;
    const bool lineMode = q > 0.5f;

    for (int k = 0; k < n; ++k)
    {
        const float laneTop = L + (float) k * B;
        const float centre = laneTop + B / 2.0f;
        g.setColour (juce::Colour (0x4fffffffu));
        g.drawHorizontalLine ((int) centre, M, W - M);

        const auto& lane = peaks[k];
        juce::Path path;
        for (size_t j = 0; j < lane.size(); ++j)
        {
            const float x = M + (float) j;
            g.setColour (xs <= x && x <= xe ? wave : waveOutside);
            const float peak = lane[j];
            if (lineMode)
            {
                // Maps a peak from −1…1 to the lane's bottom…top: 1 lands on laneTop, −1 on
                // laneTop + B, and 0 on the centre line.
                const juce::Point<float> p (M + (float) j * std::max (1.0f, q), laneTop + (1.0f - (peak * 0.5f + 0.5f)) * B);
                if (j == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }
            else
            {
                const float h = std::abs (peak * 0.5f) * B;
                if (h > 0.0f)
                    g.fillRect (juce::Rectangle<float> (x, centre - h, 1.0f, 2.0f * h));
            }
        }
        if (lineMode && ! lane.empty())
            g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    // A trim marker scrolled out of the zoomed view is not drawn.
    for (const float x : { xs, xe })
    {
        if (x < M || x > W - M)
            continue;
        g.setColour (juce::Colours::white);
        g.drawImage (trimMarkerImage, juce::Rectangle<float> (x - 6.0f, L - 10.0f, 11.0f, 9.0f), juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colour (0x7fffffffu));
        g.drawVerticalLine ((int) x, L, H);
    }

    g.setColour (gold);
    g.drawHorizontalLine ((int) L, M, W - M);
    if (n == 2)
        g.drawHorizontalLine ((int) (L + B), M, W - M);
    g.drawHorizontalLine ((int) (L + (float) n * B - 1.0f), M, W - M);
    g.drawVerticalLine ((int) M, L, L + (float) n * B);
    g.drawVerticalLine ((int) (W - M), L, L + (float) n * B);

    // Fills the zoom window, as a fraction of the lane width, in gold; the overview image is then
    // drawn over it.
    g.fillRect (juce::Rectangle<float> (M + Wp * view.start, T + 1.0f, Wp * (view.end - view.start), O - 2.0f));
    g.drawImage (windowLeftImage, juce::Rectangle<float> (M + Wp * view.start - 6.0f, T - 12.0f, 12.0f, 12.0f), juce::RectanglePlacement::stretchToFit);
    g.drawImage (windowRightImage, juce::Rectangle<float> (M + Wp * view.end - 6.0f, T - 12.0f, 12.0f, 12.0f), juce::RectanglePlacement::stretchToFit);

    if (overviewImage.isValid())
        g.drawImage (overviewImage, juce::Rectangle<float> (M, T, Wp, O), juce::RectanglePlacement::stretchToFit);

    // previewPosition is −1 when nothing plays, and frame 0 draws no line either.
    if (previewPosition > 0 && frames > 0)
    {
        g.setColour (juce::Colours::black);
        g.drawVerticalLine ((int) (M + Wp * ((float) previewPosition / (float) frames)), T, T + O);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    if (frames > 0)
    {
        // These trim lines use the whole sample's length, not the zoom window.
        g.drawVerticalLine ((int) (M + Wp * (trim.start / (float) frames)), T, T + O);
        g.drawVerticalLine ((int) (M + Wp * (trim.end / (float) frames)), T, T + O);
    }
}

void AudioWaveEditor::resized()
{
    // The overview is rebuilt because the lane width follows the component's width.
    overviewHeight = 28;
    rebuildOverview();
}

//==============================================================================
void AudioWaveEditor::mouseDown (const juce::MouseEvent& e)
{
    dragEdge = -1;
    if (sample == nullptr)
        return;
    const auto p = e.position;
    lastX = p.x;
    lastY = p.y;
    const float Wp = laneWidth();
    const float xl = margin + Wp * view.start, xr = margin + Wp * view.end;

    if (p.y < (float) overviewHeight + top)
    {
        // The edge hit zones are offset 5 px outward. For example, with xl = 100, a press at x
        // 85…105 grabs the left edge. The left edge wins where the two zones overlap, and a press
        // inside the window between them pans.
        if (std::abs (p.x + 5.0f - xl) < 10.0f)
            dragEdge = 0;
        else if (std::abs (p.x - 5.0f - xr) < 10.0f)
            dragEdge = 1;
        else if (xl <= p.x && p.x < xr && top <= p.y)
            panning = true;
    }
    else if (p.y > lanesTop() - 10.0f)
    {
        // A sample too short for the minimum range offers no markers to drag.
        dragMarker = canTrim (numFrames()) ? pickTrimMarker (p.x, trimStartX(), trimEndX()) : -1;
    }
}

// Every drag step works on the change since the last event, because lastX is updated at the end.
void AudioWaveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (sample == nullptr)
        return;
    const auto p = e.position;
    const float Wp = laneWidth();
    if (Wp < 1.0f)
        return;
    // Window drags work in fractions of the lane width; trim drags convert pixels to frames
    // through the zoom window.
    const float dx = (p.x - lastX) / Wp;
    const int frames = numFrames();

    if (panning || dragEdge >= 0)
    {
        view = panning ? panWindow (view, dx) : dragWindowEdge (view, dragEdge, dx, frames);
        computePeaks();
        repaint();
    }
    else if (dragMarker >= 0)
    {
        const float delta = trimDeltaFrames (p.x - lastX, Wp, frames, view.start, view.end);
        writeTrim (dragMarker == 0 ? dragTrimStart (trim, delta, frames) : dragTrimEnd (trim, delta, frames));
        repaint();
    }

    lastX = p.x;
    lastY = p.y;
}

void AudioWaveEditor::writeTrim (TrimRange next)
{
    // Exact float comparison tells which end moved, so only that end's payload position is sought
    // again.
    const bool startMoved = next.start != trim.start;
    const bool endMoved = next.end != trim.end;
    trim = next;
    // A load that runs sets the shown sample aside with its slot; the load's end closes the panel.
    if (sample == nullptr || modelLoading (editor) || ! sample->hasAudio() || ! (startMoved || endMoved))
        return;

    // The seeks read only the payload, which never changes while the sample is shown (no load
    // writes a record a view holds), so they run before the hold; the bracket covers just the
    // stores that a starting voice reads.
    auto startFrame = sample->startFrame;
    auto endFrame = sample->endFrame;
    auto startPosition = sample->startPosition;
    auto endPosition = sample->endPosition;
    if (startMoved)
    {
        // Rounds to the nearest whole frame, then seeks the payload to that frame to get its
        // stored position.
        startFrame = (int32_t) juce::roundToInt (next.start);
        auto reader = sample->makeReader();
        startPosition = SampleCodec::seek (reader, startFrame);
    }
    if (endMoved)
    {
        endFrame = (int32_t) juce::roundToInt (next.end);
        auto reader = sample->makeReader();
        endPosition = SampleCodec::seek (reader, endFrame);
    }

    // Returns without storing when the model is not at rest for the kit, though the trim above was
    // already set.
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return;
    // All four stores sit inside one bracket, so each frame and its position change together.
    if (critical != nullptr)
        critical->beginCriticalChange();
    sample->startFrame = startFrame;
    sample->endFrame = endFrame;
    sample->startPosition = startPosition;
    sample->endPosition = endPosition;
    if (critical != nullptr)
        critical->endCriticalChange();
}

void AudioWaveEditor::mouseUp (const juce::MouseEvent&)
{
    if (sample == nullptr)
        return;
    // Ends every kind of drag, whichever the press started.
    dragMarker = dragEdge = -1;
    panning = false;
}

void AudioWaveEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (sample == nullptr)
        return;
    // Alt scales each wheel step down to 1 %; the two wheel axes are passed to zoomWindow
    // separately, each scaled by 0.1.
    const float fine = e.mods.isAltDown() ? 0.01f : 1.0f;
    view = zoomWindow (view, wheel.deltaX * 0.1f * fine, wheel.deltaY * 0.1f * fine, numFrames());
    computePeaks();
    repaint();
}
