/*
 * Holds the behaviour shared by all inserts: binding to a parameter block, rewriting the block's
 * parameters from a descriptor table and reading their values, plus empty defaults for the
 * optional hooks. Every access goes through the parameters pointer. While that pointer is null,
 * before attach or after releaseParameters, each access does nothing or returns null or 0.
 */
#include "dsp/VQMixerEffect.h"
#include "dsp/DynamicAudioParameterFloat.h"

VQMixerEffect::~VQMixerEffect()
{
    // A released effect leaves the block to whichever effect holds it now.
    if (parameters == nullptr)
        return;

    parameters->makeGeneric();
    parameters->notifyParameterInfoChanged();
}

void VQMixerEffect::createParameters (InsertLocation) {}
void VQMixerEffect::saveState (juce::OutputStream&) {}
void VQMixerEffect::loadState (juce::InputStream&) {}
void VQMixerEffect::prepare (double, int) {}
void VQMixerEffect::processBypassed (int, juce::AudioBuffer<float>&, double) {}

void VQMixerEffect::attach (InsertParameterBlock& block, EffectTypeCode code)
{
    parameters = &block;
    typeCode = code;
    parameters->makeGeneric();
}

void VQMixerEffect::configureParameter (int i, const juce::String& name,
                                        juce::NormalisableRange<float> range, float defaultValue)
{
    if (parameters != nullptr)
        parameters->configure (i, name, std::move (range), defaultValue);
}

void VQMixerEffect::configureFromTable (const ParameterDescriptor* rows, int numRows)
{
    // A table longer than the 12 slots is cut off at 12 rows.
    for (int r = 0; r < juce::jmin (numRows, numParameterSlots); ++r)
        configureParameter (r, rows[r].name, rangeForDescriptor (rows[r], UnitRangeRule::effect), rows[r].defaultValue);
}

void VQMixerEffect::resetParametersToDefaults()
{
    if (parameters != nullptr)
        parameters->resetToDefaults (getNumParameters());
}

DynamicAudioParameterFloat* VQMixerEffect::getParameter (int i) const
{
    return parameters != nullptr ? parameters->get (i) : nullptr;
}

float VQMixerEffect::getParameterValue (int i) const noexcept
{
    return parameters != nullptr ? parameters->value (i) : 0.0f;
}
