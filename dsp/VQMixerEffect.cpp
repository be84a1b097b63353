#include "dsp/VQMixerEffect.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "processor/DynamicAudioParameterFloat.h"

VQMixerEffect::~VQMixerEffect()
{
    if (processor == nullptr)
        return;

    makeParametersGeneric();
    notifyHostOfParameterInfo();
}

void VQMixerEffect::createParameters (InsertLocation) {}
void VQMixerEffect::saveState (juce::OutputStream&) {}
void VQMixerEffect::loadState (juce::InputStream&) {}
void VQMixerEffect::prepare (double, int) {}
void VQMixerEffect::processBypassed (int, juce::AudioBuffer<float>&, double) {}

VQMixerEffectEditor* VQMixerEffect::createEditor()
{
    return new VQMixerEffectEditor (this);
}

void VQMixerEffect::attach (int firstIndex, juce::AudioProcessor* owner,
                            const juce::String& prefix, EffectTypeCode code)
{
    firstParameterIndex = firstIndex;
    processor = owner;
    namePrefix = prefix;
    typeCode = code;

    parameters.fill (nullptr);
    if (processor != nullptr)
    {
        const auto& list = processor->getParameters();
        for (int i = 0; i < numParameterSlots; ++i)
        {
            const auto index = firstParameterIndex + i;
            if (index >= 0 && index < list.size())
                parameters[(size_t) i] = dynamic_cast<DynamicAudioParameterFloat*> (list.getUnchecked (index));
        }
    }

    makeParametersGeneric();
}

void VQMixerEffect::makeParametersGeneric()
{
    for (int i = 0; i < numParameterSlots; ++i)
        configureParameter (i, "P " + juce::String (i + 1), genericParameterRange(), 0.0f);
}

void VQMixerEffect::configureParameter (int i, const juce::String& name,
                                        juce::NormalisableRange<float> range, float defaultValue)
{
    auto* parameter = getParameter (i);
    jassert (parameter != nullptr); // the mixer always creates the full block of 12
    if (parameter != nullptr)
        parameter->reconfigure (namePrefix + name, std::move (range), defaultValue);
}

void VQMixerEffect::configureFromTable (const ParameterDescriptor* rows, int numRows)
{
    for (int r = 0; r < juce::jmin (numRows, numParameterSlots); ++r)
        configureParameter (r, rows[r].name, rangeForDescriptor (rows[r], UnitRangeRule::effect), rows[r].defaultValue);
}

void VQMixerEffect::resetParametersToDefaults()
{
    const auto used = juce::jlimit (0, numParameterSlots, getNumParameters());
    for (int i = 0; i < used; ++i)
        if (auto* parameter = getParameter (i))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    notifyHostOfParameterInfo();
}

void VQMixerEffect::notifyHostOfParameterInfo()
{
    if (processor != nullptr)
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

DynamicAudioParameterFloat* VQMixerEffect::getParameter (int i) const
{
    if (i < 0 || i >= numParameterSlots)
        return nullptr;
    return parameters[(size_t) i];
}

float VQMixerEffect::getParameterValue (int i) const noexcept
{
    if (i < 0 || i >= numParameterSlots || parameters[(size_t) i] == nullptr)
        return 0.0f;
    return parameters[(size_t) i]->getValue();
}
