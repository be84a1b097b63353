/*
 * Builds and drives the choke panel. setModel makes one hidden Controls column per slot of the
 * model, and refresh shows, in slot order, the columns for chokingSlot's row of the matrix, so
 * refresh relies on the columns setModel made. Each column's three knobs read and write one cell
 * (row = choking slot, column = target slot) through cellOf, which checks both indices against the
 * slot count. A knob turn writes only while ModelAtRest holds for the column's kit, then updates
 * the shared tooltip. resized places the visible columns from gridLeft and calls render, and
 * paintBackground draws the labels, grid lines and rotated names that refresh prepared.
 */
#include "editor/slotedit/ChokeEditor.h"

#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "editor/slotedit/SlotEditArt.h"
#include "editor/slotedit/SlotEditMaths.h"
#include "processor/VQWaveformManager.h"
#include "toolkit/VQKnobs.h"
#include "toolkit/VQTooltip.h"
#include "resources/AssetManifest.h"

using namespace SlotEditMaths;

namespace
{
const juce::Colour gold { 0xffd4b679u };

// The matrix is stored row by row, n x n over the model's slot count: row 2, column 3 with 8 slots
// is entry 2 * 8 + 3 = 19. Returns null when the model or matrix is missing or either index is
// outside 0..n-1, so callers may pass a row or column that is no longer valid.
ChokeSetting* cellOf (VQWaveformManager* model, int row, int column)
{
    if (model == nullptr || model->chokeMatrix == nullptr)
        return nullptr;
    const int n = model->getNumSlots();
    if (! juce::isPositiveAndBelow (row, n) || ! juce::isPositiveAndBelow (column, n))
        return nullptr;
    return &model->chokeMatrix[(size_t) (row * n + column)];
}

// Null when the component has no editor base or the base has no tooltip; every tooltip use below
// goes through this check.
VQTooltip* tooltipOf (juce::Component* editor)
{
    auto* base = editorBaseOf (editor);
    return base != nullptr ? base->getTooltip() : nullptr;
}
}

//==============================================================================
ChokeEditor::Controls::Controls (juce::Component* editorComponent, VQWaveformManager* m)
    : editor (editorComponent), model (m)
{
    // The knobs are numbered 0 amount, 1 time, 2 velocity; the same numbers come back as index in
    // the parameter callbacks, and knob() maps them back to the knob.
    int index = 0;
    for (auto* k : { &amountKnob, &timeKnob, &velocityKnob })
    {
        k->setup (index++, {}, this);
        addAndMakeVisible (*k);
    }
}

// Stacks the three knobs in 28-pixel rows, matching the 84-pixel column height
// ChokeEditor::resized gives and the three 28-pixel label rows of paintBackground.
void ChokeEditor::Controls::resized()
{
    amountKnob.setBounds (0, 0, 28, 28);
    timeKnob.setBounds (0, 28, 28, 28);
    velocityKnob.setBounds (0, 56, 28, 28);
}

ChokeKnob* ChokeEditor::Controls::knob (int index)
{
    switch (index)
    {
        case 0: return &amountKnob;
        case 1: return &timeKnob;
        case 2: return &velocityKnob;
        default: return nullptr;
    }
}

void ChokeEditor::Controls::parameterValueChanged (VQParameterComponent*, int index, float value)
{
    // A load that runs rebuilds the matrix; the load's end closes the editor.
    const ModelAtRest rest (editor, kit);
    // Writes only if rest holds for the column's kit and cellOf finds the cell; the clamp keeps
    // knob values outside 0..1 out of the matrix, and an index outside 0..2 writes nothing.
    if (auto* cell = rest ? cellOf (model, row, column) : nullptr)
    {
        const float v = juce::jlimit (0.0f, 1.0f, value);
        if (index == 0)
            cell->amount = v;
        else if (index == 1)
            cell->time = v;
        else if (index == 2)
            cell->velocitySensitivity = v;
    }
    // The tooltip text is updated even when no cell was written.
    if (auto* tip = tooltipOf (editor))
        tip->setText (getParameterText (index));
}

// Opens the shared tooltip at the knob when the gesture starts and fills it at once, so the value
// shows before the first turn; parameterValueChanged keeps the text current and
// parameterGestureEnded hides it.
void ChokeEditor::Controls::parameterGestureBegan (VQParameterComponent* component, int index)
{
    if (auto* tip = tooltipOf (editor))
    {
        tip->showAt (component, 50, 20, 0, 10.0f, {}, juce::Justification::centred);
        tip->setText (getParameterText (index));
    }
}

void ChokeEditor::Controls::parameterGestureEnded (VQParameterComponent*, int)
{
    if (auto* tip = tooltipOf (editor))
        tip->hide();
}

// Formats the knob's shown value, not the matrix cell: a percent for amount and velocity, seconds
// for time, per chokeParameterText.
juce::String ChokeEditor::Controls::getParameterText (int index)
{
    auto* k = knob (index);
    return chokeParameterText (index, k != nullptr ? k->getValue() : 0.0f);
}

float ChokeEditor::Controls::getValue (int index)
{
    auto* k = knob (index);
    return k != nullptr ? k->getValue() : 0.0f;
}

//==============================================================================
ChokeEditor::ChokeEditor() = default;

ChokeEditor::~ChokeEditor()
{
    clear();
}

void ChokeEditor::setModel (VQWaveformManager* newModel, juce::Component* editorComponent, Delegate* newDelegate)
{
    model = newModel;
    editor = editorComponent;
    delegate = newDelegate;
    plateImage = editorImage (editor, "Popups/p_bg.png");
    // The panel art has rounded, see-through corners: no fill may show behind them.
    fillColour = juce::Colours::transparentBlack;
    titleFont = editorFont (editor, "Fonts/RobotoCondensed-Regular.ttf", 13.0f, -0.01f);
    nameFont = editorFont (editor, "Fonts/Inter-Medium.ttf", 14.0f, 0.06f);
    rotatedFont = editorFont (editor, "Fonts/Inter-Medium.ttf", 28.0f, 0.06f);

    // Columns are indexed by slot number, so refresh can show a subset by index; without a model
    // none are made and refresh shows none.
    const int slots = model != nullptr ? model->getNumSlots() : 0;
    for (int s = 0; s < slots; ++s)
    {
        auto column = std::make_unique<Controls> (editor, model);
        addChildComponent (*column);
        controls.push_back (std::move (column));
    }
    layerDelegate = this;

    closeButton.setImages (editorImage (editor, "Popups/p_btn_big_discardx_gold_default.png"), 11.0f, 11.0f,
                           editorImage (editor, "Popups/p_btn_big_discardx_gold_mousedown.png"));
    // The button only reports the close; the delegate decides what becomes of the panel.
    closeButton.onClick = [this] (VQButton*)
    {
        if (delegate != nullptr)
            delegate->chokeEditorClosed();
    };
    addAndMakeVisible (closeButton);
}

void ChokeEditor::refresh()
{
    // The order arrives from states: keep each slot of the store once.
    order.clear();
    // Slots at or beyond the column count are dropped, and a slot met again is skipped: an order
    // of 3, 1, 3, 9 with 8 columns becomes 3, 1.
    if (model != nullptr)
        for (const auto s : model->slotOrder)
            if (juce::isPositiveAndBelow ((int) s, (int) controls.size()) && std::find (order.begin(), order.end(), (int) s) == order.end())
                order.push_back ((int) s);

    // Every column hides first, so a slot that left the order since the last refresh does not stay
    // visible.
    for (auto& column : controls)
        column->setVisible (false);

    // Each shown column takes the current kit stamp, which its later knob writes test through
    // ModelAtRest.
    const auto kit = kitStamp (editor);
    auto* choking = model != nullptr ? model->getSlot (chokingSlot) : nullptr;
    chokingName = choking != nullptr ? choking->name : juce::String();
    nameImages.clear();
    for (const int s : order)
    {
        auto& column = *controls[(size_t) s];
        column.row = chokingSlot;
        column.column = s;
        column.kit = kit;
        const auto* cell = cellOf (model, chokingSlot, s);
        column.amountKnob.setValueAndRepaint (cell != nullptr ? cell->amount.load() : 0.0f);
        column.timeKnob.setValueAndRepaint (cell != nullptr ? cell->time.load() : 0.0f);
        column.velocityKnob.setValueAndRepaint (cell != nullptr ? cell->velocitySensitivity.load() : 0.0f);
        column.setVisible (true);

        // Each name is drawn once into a 240 x 48 image with the 28-point font; paintBackground
        // scales it into a 100-pixel square turned by 45 degrees. The choking slot's own name
        // takes its slot colour, chosen by slot index from 15 colours.
        juce::Image name (juce::Image::ARGB, 240, 48, true);
        {
            juce::Graphics g (name);
            g.setFont (rotatedFont);
            g.setColour (s == chokingSlot ? juce::Colour (assets::slotColours[(size_t) (s % 15)]) : juce::Colours::white);
            // model is not null here: order stays empty without a model.
            auto* slot = model->getSlot (s);
            g.drawText (slot != nullptr ? slot->name : juce::String(), juce::Rectangle<float> (0.0f, 0.0f, 240.0f, 48.0f),
                        juce::Justification::centredLeft, true);
        }
        nameImages.push_back (name);
    }

    // The dot depends on chokingSlot, so it is reloaded on each refresh.
    colourDot = editorImage (editor, slotColourImageName (chokingSlot).toRawUTF8());
    // The used-slot count may have changed, which moves gridLeft, so the columns are laid out
    // again before the repaint.
    resized();
    repaint();
}

float ChokeEditor::gridLeft() const { return chokeGridLeft ((float) getWidth(), usedSlots()); }

void ChokeEditor::resized()
{
    const float left = gridLeft();
    // Column i of the order sits chokeColumnWidth * i right of the label column, so the screen
    // follows the slot order rather than slot numbers; hidden columns keep their old bounds.
    for (size_t i = 0; i < order.size(); ++i)
        controls[(size_t) order[i]]->setBounds ((int) (left + chokeLabelWidth + (float) (chokeColumnWidth * (int) i)), (int) gridTop,
                                                chokeColumnWidth, 84);
    closeButton.setBounds (getWidth() - 20, 8, 12, 12);
    // Rendering after the columns are placed keeps the art at the new size and in step with them.
    render (*this, (float) getWidth(), (float) getHeight());
}

void ChokeEditor::paint (juce::Graphics& g) { paintLayer (g, (float) getWidth(), (float) getHeight()); }

// Uses usedSlots from the last refresh, so lines and names match the visible columns.
void ChokeEditor::paintBackground (juce::Graphics& g, float width, float height)
{
    const float left = gridLeft();
    const int n = usedSlots();
    const float columnsRight = left + chokeLabelWidth + (float) (chokeColumnWidth * n);

    g.drawImage (plateImage, juce::Rectangle<float> (0.0f, 0.0f, width, height), juce::RectanglePlacement::stretchToFit);

    g.setColour (gold);
    g.setFont (titleFont);
    g.drawText ("CHOKES", juce::Rectangle<float> (width / 2.0f - 50.0f, 14.0f, 100.0f, 20.0f), juce::Justification::centred, false);
    const char* rows[] = { "AMOUNT", "TIME", "VELOCITY" };
    for (int r = 0; r < 3; ++r)
        g.drawText (rows[r], juce::Rectangle<float> (left, gridTop + 28.0f * (float) r, chokeLabelWidth, 28.0f), juce::Justification::centred, false);

    g.drawImage (colourDot, juce::Rectangle<float> (left - 2.0f, gridTop - 30.0f, 12.0f, 12.0f), juce::RectanglePlacement::stretchToFit);
    g.drawEllipse (juce::Rectangle<float> (left - 3.0f, gridTop - 31.0f, 14.0f, 14.0f), 1.5f);

    g.setColour (juce::Colours::white);
    g.setFont (nameFont);
    g.drawText (chokingName, juce::Rectangle<float> (left + 19.0f, gridTop - 31.0f, 300.0f, 14.0f),
                juce::Justification::centredLeft, true);

    g.setColour (gold);
    // Four horizontal lines bound the three 28-pixel rows (84 pixels); one vertical line closes
    // the label column on the left.
    for (int r = 0; r <= 3; ++r)
        g.drawLine (left, gridTop + 28.0f * (float) r, columnsRight, gridTop + 28.0f * (float) r, 1.0f);
    g.drawLine (left, gridTop, left, gridTop + 84.0f, 1.0f);

    // Runs n + 1 times: each column boundary gets a vertical line down to gridTop + 96 and a
    // 45-degree line of chokeDiagonal; only the first n draw a name, and a name is skipped if
    // nameImages is shorter.
    for (int i = 0; i <= n; ++i)
    {
        const float x = left + chokeLabelWidth + (float) (chokeColumnWidth * i);
        if (i < n && (size_t) i < nameImages.size())
        {
            drawImageRotated (g, nameImages[(size_t) i], juce::Rectangle<float> (x - 3.0f, gridTop + 119.0f, 100.0f, 100.0f),
                              1.0f, juce::MathConstants<float>::pi / 4.0f);
            // Opacity and colour are set back after the rotated draw so the following lines draw
            // in solid gold.
            g.setOpacity (1.0f);
            g.setColour (gold);
        }
        g.drawLine (x, gridTop, x, gridTop + 96.0f, 1.0f);
        g.drawLine (x, gridTop + 96.0f, x + chokeDiagonal, gridTop + 96.0f + chokeDiagonal, 1.0f);
    }
    // The bottom rule joins the ends of the 45-degree lines, starting chokeDiagonal right of the
    // first column boundary; the extra pixel reaches the last one's end.
    const float bottomY = gridTop + 96.0f + chokeDiagonal;
    const float fromX = left + chokeLabelWidth + chokeDiagonal;
    g.drawLine (fromX, bottomY, fromX + (float) (chokeColumnWidth * n) + 1.0f, bottomY, 1.0f);
}
