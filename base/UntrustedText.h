#pragma once

#include <juce_core/juce_core.h>

// Text bytes from a file are not necessarily UTF-8, and JUCE's string and path functions walk a
// malformed sequence past its end. Valid UTF-8 is taken as it is; anything else byte by byte as
// Latin-1, which keeps every byte visible and can never be malformed.
inline juce::String textFromUntrustedBytes (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString (data, size))
        return juce::String::fromUTF8 (data, size);

    juce::String latin1;
    latin1.preallocateBytes ((size_t) size * 2);
    for (int i = 0; i < size; ++i)
        latin1 += (juce::juce_wchar) (juce::uint8) data[i];
    return latin1;
}
