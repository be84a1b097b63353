#pragma once

// How a host learns whether the plug-in's state load has finished and what went wrong in it,
// across the plug-in boundary. Read-only: asking changes nothing in the plug-in.
//
// The answer is UTF-8 text written into a buffer the host supplies: the first line is "loading"
// or "loaded", each further line one finding of the latest load. A finding that begins with
// "warning: " is a warning (the load succeeded with a change the user should know of, such as an
// audio file shortened to its first 30 seconds); any other is a problem (the load failed). An
// older plug-in sends problems only, an older host takes every line for a problem: both err on the
// safe side. The call returns the bytes the whole answer needs, its terminating zero included; a
// host whose buffer was too small asks again with a larger one.
//
//   VST2  effVendorSpecific with index vst2Index, value the buffer's size, ptr the buffer.
//   VST3  queryInterface on the component for queryIid gives a Query; its writeReport answers.
//
// Shared by the plug-in and the render tool, so it holds no product types.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

namespace LoadStatus
{
constexpr int32_t vst2VendorSpecificOpcode = 50; // effVendorSpecific
constexpr int32_t vst2Index = 0x54644c73;        // 'TdLs'; JUCE's own vendor calls use other indices

constexpr char queryIid[16] = { 'T', 'i', 'n', 'd', 'r', 'e', 'l', '-',
                                'L', 'o', 'a', 'd', 'S', 't', 'a', 't' };

// Laid out as the VST3 SDK's FUnknown (its three calls first, no virtual destructor), so the
// plug-in can hand it out of queryInterface without either side including the SDK here. The
// object lives as long as the plug-in instance; addRef and release count nothing.
struct Query
{
    virtual int32_t queryInterface (const char* iid, void** obj) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
    virtual int32_t writeReport (char* buffer, int32_t size) = 0;

protected:
    ~Query() = default;
};

struct Report
{
    static constexpr const char* warningPrefix = "warning: ";

    bool loading = false;
    juce::StringArray problems;
    juce::StringArray warnings;

    // Warnings never fail a load.
    bool failed() const { return loading || ! problems.isEmpty(); }

    juce::String toText() const
    {
        juce::StringArray lines (loading ? "loading" : "loaded");
        for (const auto& problem : problems)
            lines.add (oneLine (problem));
        for (const auto& warning : warnings)
            lines.add (warningPrefix + oneLine (warning));
        return lines.joinIntoString ("\n");
    }

    // False when the text is not an answer of this protocol.
    static bool parse (const juce::String& text, Report& out)
    {
        juce::StringArray lines;
        lines.addLines (text);
        if (lines.isEmpty() || (lines[0] != "loading" && lines[0] != "loaded"))
            return false;
        out.loading = lines[0] == "loading";
        out.problems.clearQuick();
        out.warnings.clearQuick();
        for (int i = 1; i < lines.size(); ++i)
        {
            if (lines[i].startsWith (warningPrefix))
                out.warnings.add (lines[i].substring ((int) std::strlen (warningPrefix)));
            else if (lines[i].isNotEmpty())
                out.problems.add (lines[i]);
        }
        return true;
    }

    // Copies as much as fits, always terminated; returns the size the whole answer needs.
    int32_t write (char* buffer, int32_t size) const
    {
        const auto text = toText();
        const auto needed = (int32_t) text.getNumBytesAsUTF8() + 1;
        if (buffer != nullptr && size > 0)
        {
            const auto n = juce::jmin (size - 1, needed - 1);
            std::memcpy (buffer, text.toRawUTF8(), (size_t) n);
            buffer[n] = 0;
        }
        return needed;
    }

    // A finding names files, and a file name may hold a line break: written as it stands, its
    // rest would read as a finding of its own, so within a finding a break is written as a
    // backslash and "n" (or "r").
    static juce::String oneLine (const juce::String& finding)
    {
        return finding.replace ("\r", "\\r").replace ("\n", "\\n");
    }
};

// The problem of a preset refused as damaged, whether the plug-in or a host that looked at the
// file first refused it.
inline juce::String damagedPresetFinding (const juce::String& presetName)
{
    return "the preset " + presetName + " is damaged, or is no Tindrel preset";
}
}
