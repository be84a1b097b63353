#include <benchmark/benchmark.h>

#include "dsp/EffectFactory.h"
#include "editor/mixer/EffectContainer.h"
#include "toolkit/AssetArchive.h"

// Fitting the effect popup's title into its bar, as every paint of the popup does, for a slot
// named with range(0) characters: the distortion's popup (the narrowest) with its title font from
// the built art. A slot's name read from a file has no length limit; the cost must grow no faster
// than the name.
namespace
{
void BM_FitEffectPopupTitle (benchmark::State& state)
{
    AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    const auto font = archive.isOpen() ? loadArchiveFontSized (archive, "Fonts/RobotoCondensed-Regular.ttf", 13.0f, 0.01f)
                                       : juce::Font (13.0f).withExtraKerningFactor (0.01f);
    const auto popupWidth = effectPopupGeometry ({ 250, 250 }, { 1024, 575 }).popup.getWidth();

    const juce::String words ("Room mics left and right, far behind the kit; ");
    juce::String name;
    while (name.length() < state.range (0))
        name += words;
    name = name.substring (0, (int) state.range (0));
    const auto title = effectPopupTitle (VQEffectTypeName (makeEffectTypeCode ("dist")), insertPlaceName (insertOnChannel, 0, name));

    for (auto _ : state)
    {
        const auto fit = fitEffectPopupTitle (title, font, popupWidth);
        benchmark::DoNotOptimize (fit.text.length());
    }
    state.SetComplexityN (state.range (0));
    state.counters["art"] = archive.isOpen() ? 1 : 0;
    state.counters["shown"] = (double) fitEffectPopupTitle (title, font, popupWidth).text.length();
}
BENCHMARK (BM_FitEffectPopupTitle)->Arg (20)->Arg (4000)->Arg (64000)->Unit (benchmark::kMicrosecond);
}
