// Coverage-guided fuzzing of audio import: a file's bytes through the content check of every
// format, the in-process WAV and AIFF readers, the parser of the decoder helper's reply and the
// sample store (see runImport). The seeds are one file of every format and layout the readers
// know, a helper reply, and files that once broke a reader.
//
//   ./tindrel_import_fuzzer -write_seeds=DIR
//   ./tindrel_import_fuzzer CORPUS DIR -max_total_time=600

#include "FuzzSupport.h"
#include "FuzzTargets.h"

namespace
{
void writeSeeds (const juce::File& folder)
{
    namespace h = tindrel::test::hostile;
    const auto mono = h::tone (1, 200), stereo = h::tone (2, 200);

    std::vector<float> replyAudio (2 * 50, 0.25f);
    h::Bytes reply (AudioImport::replyHeaderBytes);
    AudioImport::writeReplyHeader (reply.data(), 2, 16, 44100.0, 50, false);
    reply.insert (reply.end(), reinterpret_cast<const juce::uint8*> (replyAudio.data()),
                  reinterpret_cast<const juce::uint8*> (replyAudio.data() + replyAudio.size()));

    const std::pair<const char*, h::Bytes> seeds[] = {
        { "pcm16.wav", h::wav16 (200) },
        { "pcm8.wav", h::encoded ("wav", mono, 8) },
        { "pcm24-stereo.wav", h::encoded ("wav", stereo, 24) },
        { "float32.wav", h::encoded ("wav", stereo, 32) },
        { "pcm16.aiff", h::encoded ("aiff", stereo, 16) },
        { "pcm24.aiff", h::encoded ("aiff", mono, 24) },
        { "tone.flac", h::encoded ("flac", mono) },
        { "tone.ogg", h::encoded ("ogg", h::tone (1, 1000)) },
        { "tone.mp3", h::mp3 (h::tone (1, 1200), tindrel::test::TempDataRoot::root().getChildFile ("lame")) },
        { "helper-reply.pcm", reply },
        { "aiff-sample-size-7.aif", h::aiff (1, 0, 7, -1) },
        { "aiff-sample-size-0x5a08.aif", h::aiff (2, 100, 0x5a08, 400) },
    };
    for (const auto& [name, bytes] : seeds)
        if (! bytes.empty())
            folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tindrel::fuzz::initialise (argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    tindrel::fuzz::runImport (data, size);
    return 0;
}
