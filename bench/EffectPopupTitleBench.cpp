#include <benchmark/benchmark.h>

#include "dsp/EffectFactory.h"
#include "editor/mixer/EffectContainer.h"
#include "toolkit/AssetArchive.h"

// Fitting the effect popup's title into its bar, as each open of the popup and each zoom does,
// for a slot named with range(0) letters, Latin, CJK or zero-width: the distortion's popup (the
// narrowest) with its title font from the built art. A slot's name read from a file or a host's
// state has no length limit; the cost must follow the box, not the name, so 64,000 and 1,000,000
// letters should cost the same (the growth fitted over all three leans on the 20-letter title,
// which fits whole and takes a shorter path).
namespace
{
void BM_FitEffectPopupTitle (benchmark::State& state, const char* wordsUtf8)
{
    AssetArchive archive { juce::File (TINDREL_BUILT_ASSET_ARCHIVE) };
    const auto font = archive.isOpen() ? loadArchiveFontSized (archive, "Fonts/RobotoCondensed-Regular.ttf", 13.0f, 0.01f)
                                       : juce::Font (13.0f).withExtraKerningFactor (0.01f);
    const auto popupWidth = effectPopupGeometry ({ 250, 250 }, { 1024, 575 }).popup.getWidth();

    const juce::String words = juce::CharPointer_UTF8 (wordsUtf8);
    const auto letters = (int) state.range (0);
    const auto name = juce::String::repeatedString (words, letters / words.length() + 1).substring (0, letters);
    const auto title = effectPopupTitle (VQEffectTypeName (makeEffectTypeCode ("dist")), insertPlaceName (insertOnChannel, 0, name));

    for (auto _ : state)
    {
        const auto fit = fitEffectPopupTitle (title, font, popupWidth);
        benchmark::DoNotOptimize (fit.text.getCharPointer().getAddress());
    }
    state.SetComplexityN (state.range (0));
    state.counters["art"] = archive.isOpen() ? 1 : 0;
    state.counters["shown"] = (double) fitEffectPopupTitle (title, font, popupWidth).text.length();
}
BENCHMARK_CAPTURE (BM_FitEffectPopupTitle, Latin, "Room mics left and right, far behind the kit; ")
    ->Arg (20)->Arg (64000)->Arg (1000000)->Complexity()->Unit (benchmark::kMicrosecond);
// "Drum room mics, left and right, far behind the kit;" in Chinese, with full-width commas.
BENCHMARK_CAPTURE (BM_FitEffectPopupTitle, CJK, "\xe9\xbc\x93\xe7\xbb\x84\xe6\x88\xbf\xe9\x97\xb4\xe8\xaf\x9d\xe7\xad\x92\xef\xbc\x8c"
                                                "\xe5\xb7\xa6\xe5\x8f\xb3\xe4\xb8\xa4\xe4\xbe\xa7\xef\xbc\x8c\xe8\xbf\x9c\xe5\x9c\xa8"
                                                "\xe9\xbc\x93\xe7\xbb\x84\xe5\x90\x8e\xe6\x96\xb9\xef\xbc\x9b")
    ->Arg (20)->Arg (64000)->Arg (1000000)->Complexity()->Unit (benchmark::kMicrosecond);
// Zero-width spaces, which move the pen by the font's kerning alone: the most letters the box
// can hold are placed.
BENCHMARK_CAPTURE (BM_FitEffectPopupTitle, ZeroWidth, "\xe2\x80\x8b")
    ->Arg (20)->Arg (64000)->Arg (1000000)->Complexity()->Unit (benchmark::kMicrosecond);
}
