/*
 * Ties the round-robin box to one slot record: setModel builds the spread slider and the order
 * switch from the editor's art, and refresh loads their shown state from slot slotIndex. Writes
 * from the slider and switch, and getValue's read, go through ModelAtRest for kit, so an edit made
 * once a load has replaced the kit changes nothing. The box is also the slider's parameter
 * delegate and drives the shared tooltip through a gesture.
 */
#include "editor/slotedit/OverlapView.h"

#include "editor/slotedit/SlotEditArt.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/VQFormatters.h"
#include "toolkit/VQTooltip.h"

void OverlapView::setModel (VQWaveformManager* newModel, juce::Component* editorComponent)
{
    model = newModel;
    editor = editorComponent;
    spreadSlider.setup (0, this, editorImage (editor, "Slot_Edit_View/se_btn_rr-slider_white.png"), 11, 9, true,
                        editorImage (editor, "Slot_Edit_View/se_bg_rr_percent_track.png"), 14.0f);
    orderSwitch.onImage = {};
    orderSwitch.offImage = {};
    orderSwitch.setup (editorImage (editor, "Slot_Edit_View/se_btn_switch.png"), editorImage (editor, "Slot_Edit_View/se_btn_switchframe.png"),
                       editorFont (editor, "Fonts/RobotoCondensed-Regular.ttf", 20.0f, 0.02f));
    // Stores 1 or 0 in randomOrder; refresh shows the switch on only when the field equals 1.
    orderSwitch.onChange = [this] (VQSwitchButton*, bool on)
    {
        const ModelAtRest rest (editor, kit);
        if (auto* s = rest ? slot() : nullptr)
            s->randomOrder = on ? 1 : 0;
    };
    addAndMakeVisible (spreadSlider);
    addAndMakeVisible (orderSwitch);
}

SlotRecord* OverlapView::slot() const { return model != nullptr ? model->getSlot (slotIndex) : nullptr; }

// When the model is not at rest the controls keep what they show but still repaint.
void OverlapView::refresh()
{
    const ModelAtRest rest (editor, kit);
    if (auto* s = rest ? slot() : nullptr)
    {
        spreadSlider.setValueAndRepaint (s->velocitySpread);
        orderSwitch.on = s->randomOrder == 1;
    }
    orderSwitch.repaint();
    repaint();
}

void OverlapView::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffd4b679u));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void OverlapView::resized()
{
    spreadSlider.setBounds (102, 12, 106, 28);
    orderSwitch.setBounds (220, 10, 67, 28);
}

void OverlapView::parameterValueChanged (VQParameterComponent*, int, float value)
{
    // The value goes to setVelocitySpread as given; the tooltip then reads the slider, not the
    // slot.
    if (const ModelAtRest rest (editor, kit); rest)
        if (auto* s = slot())
            s->setVelocitySpread (value);
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->setText (getParameterText (0));
    repaint();
}

void OverlapView::parameterGestureBegan (VQParameterComponent* component, int)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
        {
            tip->showAt (component, 50, 20, 0, 0.0f, {}, juce::Justification::centred);
            tip->setText (getParameterText (0));
        }
}

void OverlapView::parameterGestureEnded (VQParameterComponent*, int)
{
    if (auto* base = editorBaseOf (editor))
        if (auto* tip = base->getTooltip())
            tip->hide();
}

// Formats the slider's own value as a percent whatever index is: the box has one parameter.
juce::String OverlapView::getParameterText (int) { return formatPercent (spreadSlider.getValue(), false); }

float OverlapView::getValue (int)
{
    // While a load runs the slider keeps what it shows.
    const ModelAtRest rest (editor, kit);
    if (! rest)
        return spreadSlider.getValue();
    // With no slot the value is 0, the same as getDefaultValue.
    auto* s = slot();
    return s != nullptr ? s->velocitySpread.load() : 0.0f;
}
