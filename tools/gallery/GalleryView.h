#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/ParameterTestProcessor.h"
#include "tests/support/PlainBrowserLook.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQDialog.h"
#include "toolkit/VQFileBrowser.h"
#include "toolkit/VQHostParameterDelegate.h"
#include "toolkit/VQKnobs.h"
#include "toolkit/VQList.h"
#include "toolkit/VQMeters.h"
#include "toolkit/VQTooltip.h"

// Parameters for the gallery's controls to stand for.
class GalleryProcessor : public tindrel::test::ParametersOnlyProcessor
{
public:
    GalleryProcessor();

    juce::AudioParameterFloat* cutoff;
    juce::AudioParameterFloat* drive;
    juce::AudioParameterFloat* pan;
    juce::AudioParameterFloat* level;
    juce::AudioParameterFloat* mix;
    juce::AudioParameterFloat* time;
    juce::AudioParameterBool* enabled;
    juce::AudioParameterBool* sync;
};

// A small folder tree in the temporary folder for the file browser to show; removed again with the
// gallery, so the gallery never browses or touches the user's own files.
class GalleryFolder
{
public:
    GalleryFolder();
    ~GalleryFolder();

    const juce::File& getRoot() const { return root; }

private:
    juce::File root;
    JUCE_DECLARE_NON_COPYABLE (GalleryFolder)
};

// One of each widget, bound to the gallery parameters, with the value tooltip while dragging.
class GalleryView : public juce::Component,
                    public VQBackgroundLayer,
                    public VQBackground::Delegate,
                    public VQTooltipParent,
                    private VQHostParameterDelegate,
                    private VQList::Delegate,
                    private juce::Timer
{
public:
    explicit GalleryView (GalleryProcessor& p);
    ~GalleryView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void paintBackground (juce::Graphics& g, float width, float height) override;

    // For snapshots: a level on the meters, the list open, the tooltip at a knob.
    void showSampleState (bool openList);

private:
    void parameterValueChanged (VQParameterComponent*, int index, float value) override;
    void parameterGestureBegan (VQParameterComponent*, int index) override;
    void parameterGestureEnded (VQParameterComponent*, int index) override;
    void listItemSelected (VQList*, VQListItem*) override;
    void timerCallback() override;
    void showValue (VQParameterComponent* control, int index);
    void showDialog();

    GalleryProcessor& processor;
    VQImageKnob plainKnob, imageKnob;
    SlotBigKnob bigKnob;
    SlotSmallKnob smallKnob;
    VQSlider verticalSlider, horizontalSlider;
    BusSlider busSlider;
    VQButton button;
    VQTextButton textButton;
    FXTextButton fxButton;
    VQListButton listButton;
    VQSwitchButton switchButton;
    VQCheckbox checkbox;
    OnOffParam onOff;
    VQMeters horizontalMeter, verticalMeter;
    VQActivityIndicator spinner;
    GenericList list;
    VQTooltip tooltip;

    // The dialog dims only its own stage, so the widgets around it stay readable.
    juce::Component dialogStage;
    VQDialog dialog;
    int lastDialogChoice = -1;

    GalleryFolder folder;
    tindrel::test::PlainBrowserLook browserLook;
    VQFileBrowser browser { &browserLook };
    int cutoffIndex, driveIndex, panIndex, levelIndex, mixIndex, timeIndex, enabledIndex, syncIndex;
};
