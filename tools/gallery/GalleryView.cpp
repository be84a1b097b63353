/*
 * Builds the toolkit gallery: knobs, sliders, buttons, meters, a list, a dialog and a file
 * browser, each bound to a parameter of a small processor. GalleryProcessor owns the parameters.
 * GalleryView registers each one with add, keeps the returned indices and is the delegate of every
 * control, so gestures come back to it and drive a value tooltip. GalleryFolder gives the browser
 * a temporary tree of empty files and removes it again. A 60 Hz timer refreshes the controls and
 * sweeps the meters, while showSampleState sets one fixed look for a still picture.
 */
#include "GalleryView.h"

#include "toolkit/VQFormatters.h"

// addParameter hands ownership to the processor; the raw pointers stay as handles for the view.
GalleryProcessor::GalleryProcessor()
{
    // The ranges are start, end, interval and skew. Cutoff's skew of 0.25 spends most of the
    // travel on low values: halfway maps to 20 + 19980 × 0.5^4, about 1269 Hz. Level's skew of 2.5
    // does the reverse: halfway is about -18.7 dB.
    addParameter (cutoff = new juce::AudioParameterFloat ("cutoff", "Cutoff", { 20.0f, 20000.0f, 0.0f, 0.25f }, 1000.0f));
    addParameter (drive = new juce::AudioParameterFloat ("drive", "Drive", { -24.0f, 24.0f }, 0.0f));
    addParameter (pan = new juce::AudioParameterFloat ("pan", "Pan", { 0.0f, 1.0f }, 0.5f));
    addParameter (level = new juce::AudioParameterFloat ("level", "Level", { -96.0f, 6.0f, 0.0f, 2.5f }, 0.0f));
    addParameter (mix = new juce::AudioParameterFloat ("mix", "Mix", { 0.0f, 1.0f }, 0.3f));
    addParameter (time = new juce::AudioParameterFloat ("time", "Time", { 0.001f, 20.0f, 0.0f, 0.3f }, 0.25f));
    addParameter (enabled = new juce::AudioParameterBool ("enabled", "Enabled", true));
    addParameter (sync = new juce::AudioParameterBool ("sync", "Sync", false));
}

// getNonexistentChildFile picks an unused name in the temp folder, so runs side by side get
// separate trees.
GalleryFolder::GalleryFolder()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("tindrel-gallery", {}, false))
{
    // File::create also makes missing parent folders, so each path yields its folders and an empty
    // file. notes.txt is left out by the browser's *.slot pattern.
    for (auto name : { "Factory/Kicks/Deep Kick.slot", "Factory/Kicks/Punch.slot", "Factory/Kicks/Round.slot",
                       "Factory/Snares/Crack.slot", "Factory/Snares/Rim.slot", "Factory/Hats/Closed.slot",
                       "Factory/Hats/Deep/Sizzle.slot", "Factory/Toms.slot", "Factory/notes.txt",
                       "User/My Kick.slot", "User/Layered Snare.slot" })
        root.getChildFile (name).create();
}

GalleryFolder::~GalleryFolder()
{
    root.deleteRecursively();
}

namespace
{
// A knob image drawn in code at twice the size: disc, rim and a pointer at 12 o'clock.
juce::Image makeKnobImage (int size)
{
    juce::Image img (juce::Image::ARGB, size, size, true);
    juce::Graphics g (img);
    // Shrinking by 2 keeps the 2-pixel rim stroke, which is centred on the edge, inside the image.
    const auto r = juce::Rectangle<float> (0, 0, (float) size, (float) size).reduced (2);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a6a6a), r.getCentreX(), r.getY(),
                                             juce::Colour (0xff1c2222), r.getCentreX(), r.getBottom(), false));
    g.fillEllipse (r);
    g.setColour (juce::Colour (0xff0c1010));
    g.drawEllipse (r, 2.0f);
    g.setColour (juce::Colour (0xffffd15b));
    // The pointer is 4 pixels wide and 35% of the disc's height long, starting 4 pixels below the
    // top.
    g.fillRoundedRectangle (r.getCentreX() - 2, r.getY() + 4, 4, r.getHeight() * 0.35f, 2);
    return img;
}

VQTextStyle labelStyle()
{
    return VQTextStyle (juce::Colour (0xffc8d4d4), 22.0f, juce::Font());
}
}

GalleryView::GalleryView (GalleryProcessor& p) : processor (p)
{
    fillColour = juce::Colour (0xff1e2626);
    layerDelegate = this;

    // The index returned by add is what each control is set up with and what showValue compares
    // against.
    cutoffIndex = add (p.cutoff);
    driveIndex = add (p.drive);
    panIndex = add (p.pan);
    levelIndex = add (p.level);
    mixIndex = add (p.mix);
    timeIndex = add (p.time);
    enabledIndex = add (p.enabled);
    syncIndex = add (p.sync);

    plainKnob.setup (cutoffIndex, {}, this);
    plainKnob.setBackgroundContent ({}, "VQImageKnob", labelStyle());
    imageKnob.setup (driveIndex, makeKnobImage (80), this);
    imageKnob.setBackgroundContent ({}, "image knob", labelStyle());
    bigKnob.setup (panIndex, makeKnobImage (88), this);
    bigKnob.setBackgroundContent ({}, "SlotBigKnob", labelStyle());
    smallKnob.setup (mixIndex, makeKnobImage (48), this);
    smallKnob.letter = "M";
    smallKnob.setBackgroundContent ({}, "SlotSmallKnob", labelStyle());

    verticalSlider.setup (timeIndex, this, {}, 16, 10, false, {}, 0);
    verticalSlider.setBackgroundContent ({}, "VQSlider", labelStyle());
    // The horizontal slider and the small knob both use mixIndex, so both move one parameter.
    horizontalSlider.setup (mixIndex, this, {}, 10, 16, true, {}, 0);
    busSlider.setup (levelIndex, this, {}, 24, 12, false, {}, 0);
    busSlider.defaultColour = juce::Colour (0xffa6eba6);
    busSlider.rangeParameter = p.level;
    busSlider.setBackgroundContent ({}, "BusSlider", labelStyle());

    button.setBackgroundContent ({}, "VQButton", labelStyle());
    textButton.setText ("Text");
    textButton.setBackgroundContent ({}, "VQTextButton", labelStyle());
    fxButton.text = "FX";
    fxButton.setBackgroundContent ({}, "FXTextButton", labelStyle());
    switchButton.setup ({}, {}, true, nullptr);
    switchButton.setBackgroundContent ({}, "VQSwitchButton", labelStyle());
    checkbox.setup (enabledIndex, this, {}, {}, {});
    checkbox.setBackgroundContent ({}, "VQCheckbox", labelStyle());
    onOff.setup (syncIndex, this, {}, {}, {});
    onOff.setBackgroundContent ({}, "OnOffParam", labelStyle());

    horizontalMeter.setup (16, true, 8, {}, {}, {}, {});
    verticalMeter.setup (12, false, 8, {}, {}, {}, {});
    horizontalMeter.setBackgroundContent ({}, "VQMeters", labelStyle());

    spinner.start();

    // The list's rows and the button that opens it.
    listButton.setBackgroundContent ({}, "VQListButton + GenericList", labelStyle());
    listButton.labelStyle.showImage = false;
    auto style = GenericList::defaultStyle();
    style.opener = &listButton;
    list.applyStyle (style, this, this);
    const char* types[] = { "Soft clip", "Hard clip", "Fold", "Tube", "Rectify" };
    // The items carry the indices 0 to 4 in the order of types, and the first is selected.
    for (int i = 0; i < 5; ++i)
        list.addItem (new VQListItem (types[i], GenericList::makeItemStyle ({}), i));
    list.updateContent();
    list.selectItem (0);

    for (auto* c : std::initializer_list<juce::Component*> {
             &plainKnob, &imageKnob, &bigKnob, &smallKnob, &verticalSlider, &horizontalSlider, &busSlider,
             &button, &textButton, &fxButton, &listButton, &switchButton, &checkbox, &onOff,
             &horizontalMeter, &verticalMeter, &spinner })
        addAndMakeVisible (c);

    addAndMakeVisible (dialogStage);
    // The dialog is only attached here; resized shows it once the stage has its bounds.
    dialog.attach (&dialogStage, {}, nullptr, juce::Colour (0x7f000000), juce::Colour());
    dialog.setKeepOpenOnPlateClick();

    browser.tree.showRowButtons = true;
    browser.setRoot (folder.getRoot().getFullPathName(), "*.slot");
    addAndMakeVisible (browser);

    // One refresh now gives the controls the parameters' values before the first timer tick.
    refreshParameterComponents (*this);
    startTimerHz (60);
}

GalleryView::~GalleryView()
{
    clear();
}

void GalleryView::paint (juce::Graphics& g)
{
    paintLayer (g, (float) getWidth(), (float) getHeight());
}

void GalleryView::paintBackground (juce::Graphics& g, float width, float height)
{
    g.setColour (juce::Colour (0xff2a3434));
    // The frame is inset 8 pixels on each side. The labels at x 660 and the dark area at 660, 36,
    // 400 by 256 match the dialog stage and browser placed in resized.
    g.fillRoundedRectangle (8, 8, width - 16, height - 16, 6);
    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (16.0f);
    g.drawText ("Toolkit gallery", 20, 14, 300, 20, juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xffc8d4d4));
    g.setFont (11.0f);
    g.drawText ("VQDialog", 660, 14, 200, 20, juce::Justification::centredLeft);
    g.drawText ("VQFileBrowser", 660, 300, 200, 20, juce::Justification::centredLeft);
    g.setColour (juce::Colour (0xff1a2020));
    g.fillRect (660.0f, 36.0f, 400.0f, 256.0f);
}

void GalleryView::resized()
{
    // The layout is fixed for the 1080 by 480 size that the window and the snapshot set; nothing
    // scales with the bounds.
    plainKnob.setBounds (30, 60, 50, 50);
    imageKnob.setBounds (120, 60, 40, 40);
    bigKnob.setBounds (200, 60, 50, 50);
    smallKnob.setBounds (290, 70, 30, 30);
    verticalSlider.setBounds (370, 50, 30, 110);
    busSlider.setBounds (440, 50, 40, 110);
    verticalMeter.setBounds (520, 50, 8, 110);
    spinner.setBounds (560, 60, 56, 56);

    horizontalSlider.setBounds (30, 150, 150, 24);
    horizontalMeter.setBounds (200, 160, 150, 8);

    button.setBounds (30, 210, 80, 26);
    textButton.setBounds (130, 210, 80, 26);
    fxButton.setBounds (230, 210, 80, 26);
    switchButton.setBounds (330, 210, 60, 26);
    checkbox.setBounds (420, 210, 40, 26);
    onOff.setBounds (500, 210, 80, 26);

    listButton.setBounds (30, 280, 160, 24);
    list.setBounds (210, 270, 160, 140);

    dialogStage.setBounds (660, 36, 400, 256);
    browser.setBounds (660, 322, 400, 146);
    // The first call shows the dialog; later calls only re-centre the open one on the stage.
    if (! dialog.isShown())
        showDialog();
    else
        dialog.setCentrePosition (dialogStage.getLocalBounds().getCentre());

    render (*this, (float) getWidth(), (float) getHeight());
}

void GalleryView::showDialog()
{
    // A lastDialogChoice below zero means no answer yet. After an answer, the text names the
    // option chosen: 1 for Delete, 0 for Cancel.
    const auto message = lastDialogChoice < 0
        ? juce::String ("The preset **Big Room Kit** is removed from __User Presets__. This cannot be undone.")
        : juce::String ("You chose ") + (lastDialogChoice == 1 ? "**Delete**" : "__Cancel__") + ". Asking again.";
    // Showing again from inside the result callback is safe: the dialog closes before it reports.
    dialog.show ("**Delete preset?**", message,
                 { VQDialog::Option (1, "**Delete**"), VQDialog::Option (0, "__Cancel__") },
                 [this] (int value)
                 {
                     lastDialogChoice = value;
                     // Showing the dialog again from its callback keeps it open for good, so the
                     // gallery always has one on display.
                     showDialog();
                 },
                 128);
}

void GalleryView::showSampleState (bool openList)
{
    browser.selectPath (folder.getRoot().getChildFile ("Factory/Kicks/Punch.slot").getFullPathName());
    // These fixed levels hold until a timer tick sweeps them. writeSnapshot takes its picture with
    // no dispatch loop running, so no tick comes first.
    horizontalMeter.levelDb = -12.0f;
    verticalMeter.levelDb = -1.0f;
    spinner.stop();
    if (openList)
        list.show();
    showValue (&bigKnob, panIndex);
    // Steps the tooltip's timer twelve times by hand, since a still picture is taken without a
    // running timer.
    for (int i = 0; i < 12; ++i)
        tooltip.timerCallback();
}

void GalleryView::showValue (VQParameterComponent* control, int index)
{
    tooltip.showAt (control, 110, 20, 0, 10, {}, juce::Justification::centred);
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (get (index));
    // convertFrom0to1 maps the control's 0..1 position into the parameter's range; cutoff at 0.5
    // gives about 1269 Hz. Any other parameter keeps the raw value.
    const auto v = param != nullptr ? param->convertFrom0to1 (control->getValue()) : control->getValue();

    juce::String text;
    if (index == cutoffIndex)     text = formatFrequency (v);
    else if (index == driveIndex) text = formatDecibels (v, -99.99f);
    else if (index == panIndex)   text = formatPan (v);
    else if (index == levelIndex) text = formatDecibels (v, -95.9f);
    else if (index == mixIndex)   text = formatDryWet (v, "DRY: ", "WET: ");
    else if (index == timeIndex)  text = formatSeconds (v);
    else                          text = getParameterText (index);
    tooltip.setText (text);
}

void GalleryView::parameterGestureBegan (VQParameterComponent* control, int index)
{
    VQHostParameterDelegate::parameterGestureBegan (control, index);
    showValue (control, index);
}

void GalleryView::parameterValueChanged (VQParameterComponent* control, int index, float value)
{
    VQHostParameterDelegate::parameterValueChanged (control, index, value);
    // A value change updates the tooltip only while a gesture has it showing.
    if (tooltip.showing)
        showValue (control, index);
}

void GalleryView::parameterGestureEnded (VQParameterComponent* control, int index)
{
    VQHostParameterDelegate::parameterGestureEnded (control, index);
    tooltip.hide();
}

void GalleryView::listItemSelected (VQList* l, VQListItem*)
{
    l->hide();
}

void GalleryView::timerCallback()
{
    refreshParameterComponents (*this);

    // A slow sweep so the meters show something.
    const auto t = (float) juce::Time::getMillisecondCounter() * 0.001f;
    // The horizontal meter sweeps from -60 to 0 dB with a period of π, about 3.1 s. The vertical
    // one sweeps from -60 to +2 dB every 2π/1.3, about 4.8 s.
    horizontalMeter.levelDb = -60.0f + 60.0f * (0.5f + 0.5f * std::sin (t * 2.0f));
    verticalMeter.levelDb = -60.0f + 62.0f * (0.5f + 0.5f * std::sin (t * 1.3f));
    horizontalMeter.repaint();
    verticalMeter.repaint();
}
