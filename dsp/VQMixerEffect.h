#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>

#include "dsp/EffectTypes.h"
#include "dsp/ParameterDescriptor.h"
#include "dsp/ParameterLayout.h"

class DynamicAudioParameterFloat;
class VQMixerEffectEditor;

// The base of every insert effect. Each insert position of the mixer owns a fixed block of 12
// consecutive host parameters; an effect placed there takes over as many as it needs (renames
// them, gives them its own range, mapping and default) and hands them back as generic
// parameters ("P 1" .. "P 12" behind the position's prefix) when it is destroyed.
//
// Lifecycle: the factory (createInsertEffect) constructs, attaches, creates the parameters,
// prepares and resets to defaults; the mixer then prepares, processes and finally destroys it.
// Construction and destruction happen on the message thread (or a state load's thread) outside
// the processing gate, while the effect is not in the mixer: the audio thread never meets it
// half-built or half-destroyed. It reads only the parameters' normalised values, never their
// names or ranges, so a new effect may take the block over while the old one still plays.
//
// Threads: process and processBypassed on the audio thread only; everything else on the
// message thread (saveState and loadState also on the host's state thread while the audio
// thread is kept out).
class VQMixerEffect
{
public:
    static constexpr int numParameterSlots = 12;
    static_assert (numParameterSlots == InsertParameterBlock::size, "an insert owns one whole parameter block");

    VQMixerEffect() = default;

    // Hands all 12 parameters back (generic names, range 0..1, default 0) and tells the host.
    // They keep their normalised values.
    virtual ~VQMixerEffect();

    // Renames and re-ranges the parameters the effect uses; see configureFromTable.
    virtual void createParameters (InsertLocation location);

    // How many of the 12 parameters the effect uses, counted from the first.
    virtual int getNumParameters() const = 0;

    virtual void saveState (juce::OutputStream& out);
    virtual void loadState (juce::InputStream& in);

    virtual void prepare (double sampleRate, int blockSize);

    // Processes the first numSamples samples of the buffer's two channels in place.
    // Audio thread: must not allocate, lock or wait.
    virtual void process (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm) = 0;

    // Called in place of process while the insert is bypassed. The base leaves the buffer as it
    // is; effects with a tail or meters may do more.
    virtual void processBypassed (int numSamples, juce::AudioBuffer<float>& buffer, double tempoBpm);

    // A new panel for this effect, owned by the caller, who deletes it before the effect. The
    // base returns a plain VQMixerEffectEditor.
    virtual VQMixerEffectEditor* createEditor();

    // Called once by the factory right after construction: takes over the position's block of
    // 12 parameters (which must outlive the effect) and makes them generic (no host notification).
    void attach (InsertParameterBlock& block, EffectTypeCode typeCode);

    // Rewrites parameter i of the block: name = prefix + name, range and plain default replaced,
    // normalised value kept, host not told.
    void configureParameter (int i, const juce::String& name,
                             juce::NormalisableRange<float> range, float defaultValue);

    // The typical createParameters: row r of the table configures parameter r by the unit range
    // rule of effects.
    void configureFromTable (const ParameterDescriptor* rows, int numRows);

    // Sets every used parameter to its default (notifying the host's listeners), then tells the
    // host that parameter information changed.
    void resetParametersToDefaults();

    // Lets go of the parameter block without touching it: the destructor then leaves the block
    // to the effect that has taken it over meanwhile. Message thread, once the effect is out of
    // the mixer.
    void releaseParameters() noexcept { parameters = nullptr; }

    // Parameter i (0..11) of the block, or null outside it or before attach.
    DynamicAudioParameterFloat* getParameter (int i) const;

    // Audio thread: the normalised value (0..1) of parameter i of the block; 0 for an index
    // outside it. Lock-free.
    float getParameterValue (int i) const noexcept;

    EffectTypeCode getTypeCode() const noexcept { return typeCode; }
    int getFirstParameterIndex() const noexcept { return parameters != nullptr ? parameters->getFirstIndex() : 0; }
    juce::String getNamePrefix() const { return parameters != nullptr ? parameters->getNamePrefix() : juce::String(); }

protected:
    EffectTypeCode typeCode = 0;

private:
    InsertParameterBlock* parameters = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VQMixerEffect)
};
