#pragma once

#include "editor/window/SamplerWidgets.h"
#include "toolkit/VQBackground.h"
#include "toolkit/VQButtons.h"

#include <memory>
#include <vector>

class VQWaveformManager;

// The "CHOKES" panel: one slot's row of the choke matrix. For every slot in the slot order a
// column of three knobs sets how a note of the choking slot silences that slot (AMOUNT, TIME,
// VELOCITY); the columns' slot names stand turned by 45 degrees below the grid. The owner sizes
// the panel chokePanelWidth (used slots) x 290. The knobs write single floats of the matrix,
// which the audio thread reads when the choking slot starts a voice. Message thread only.
class ChokeEditor : public juce::Component,
                    public VQBackground::Delegate,
                    public VQBackgroundLayer
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void chokeEditorClosed() = 0;
    };

    // One column: the cell (row, column) of the matrix.
    class Controls : public juce::Component,
                     public VQParameterDelegate
    {
    public:
        Controls (juce::Component* editor, VQWaveformManager* model);

        void resized() override;
        void parameterValueChanged (VQParameterComponent*, int index, float value) override;
        void parameterGestureBegan (VQParameterComponent* component, int index) override;
        void parameterGestureEnded (VQParameterComponent*, int index) override;
        juce::String getParameterText (int index) override;
        float getValue (int index) override;
        float getDefaultValue (int) override { return 0.0f; }

        juce::Component* editor = nullptr;
        VQWaveformManager* model = nullptr;
        int row = 0;
        int column = 0;
        // The kit the column was shown on: a turn that comes once a load has replaced it (the
        // panel closes only when the editor hears of the load) writes nothing.
        uint32_t kit = 0;
        ChokeKnob amountKnob, timeKnob, velocityKnob;

    private:
        ChokeKnob* knob (int index);
    };

    ChokeEditor();
    ~ChokeEditor() override;

    void setModel (VQWaveformManager* model, juce::Component* editor, Delegate* delegate);
    // Shows the columns of the slots in the slot order, in that order, for chokingSlot's row.
    // Reads the model: at rest only.
    void refresh();

    void paintBackground (juce::Graphics& g, float width, float height) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    float gridLeft() const;
    int usedSlots() const noexcept { return (int) order.size(); }

    int chokingSlot = 0;
    VQButton closeButton;
    std::vector<std::unique_ptr<Controls>> controls;
    std::vector<juce::Image> nameImages; // the used slots' names at twice the size, in order

private:
    juce::Image plateImage;
    juce::Image colourDot;
    juce::Component* editor = nullptr;
    Delegate* delegate = nullptr;
    float gridTop = 90.0f;
    VQWaveformManager* model = nullptr;
    std::vector<int> order; // the slot order as refresh found it, slots outside the store dropped
    juce::String chokingName; // the choking slot's name as refresh found it: the art draws this
    juce::Font titleFont, nameFont, rotatedFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChokeEditor)
};
