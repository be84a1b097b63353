/*
 * Exercises the audio processor as a host drives it: which output bus layouts it accepts, the rate
 * it runs at, MIDI note handling, note starts to the exact sample, routing of a channel to a
 * further output, and an audio callback that must neither allocate nor block. It pins a full
 * render of a fixed groove to a checksum, checks how a state's version word is judged, and checks
 * that loads from several threads, saves during a load and damaged states all leave the instance
 * usable. Loads finish in the background, so tests poll isLoading or wait before checking. The
 * helpers build layouts and find the first audible sample of a channel.
 */
#include <gtest/gtest.h>

#include "processor/StateCheck.h"

#include "processor/FennickAudioProcessor.h"
#include "base/XorShift128.h"
#include "support/ProcessorFixtures.h"
#include "support/RealtimeGuard.h"
#include "support/SampleFixtures.h"
#include "support/TempDataRoot.h"

#include <cstring>
#include <functional>
#include <thread>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds one entry per output bus: listed indices get `set`, all others are disabled. For example
// {0, 4} yields stereo on buses 0 and 4 and disabled on the rest. Input buses are left empty.
Layout layoutWith (std::initializer_list<int> enabledBuses, juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
{
    Layout l;
    for (int b = 0; b < FennickAudioProcessor::numOutputBuses; ++b)
    {
        const bool on = std::find (enabledBuses.begin(), enabledBuses.end(), b) != enabledBuses.end();
        l.outputBuses.add (on ? set : juce::AudioChannelSet::disabled());
    }
    return l;
}

// Returns void because gtest's ASSERT_ macros return from the enclosing function. The sample goes
// into `slot`, mapped to `note`.
void loadDcSample (FennickAudioProcessor& p, int slot, int note, int frames = 20000)
{
    ASSERT_TRUE (tindrel::test::loadDcSample (p, tindrel::test::TempDataRoot::root(), slot, note, frames));
}

// Returns the index of the first sample whose magnitude exceeds 1e-6, or -1 if none does, so tiny
// residue still counts as silence.
int firstNonSilent (const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 1.0e-6f)
            return i;
    return -1;
}

bool silent (const juce::AudioBuffer<float>& b, int channel)
{
    return firstNonSilent (b, channel) < 0;
}
}

// Only two shapes pass: main alone, or all nine buses, each stereo. Partial sets, a disabled main,
// a mono main and any input bus are refused.
TEST (Processor, AcceptsMainAloneOrAllNineStereoOutputs)
{
    FennickAudioProcessor p;
    struct Case { const char* name; Layout layout; bool accepted; };
    const Case cases[] = {
        { "main only", layoutWith ({ 0 }), true },
        { "all nine", layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }), true },
        { "main and one more", layoutWith ({ 0, 4 }), false },
        { "eight buses", layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7 }), false },
        { "main disabled", layoutWith ({ 1, 2, 3, 4, 5, 6, 7, 8 }), false },
        { "mono main", layoutWith ({ 0 }, juce::AudioChannelSet::mono()), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;

    auto withInput = layoutWith ({ 0 });
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (withInput));
}

// Below 44100 the processor runs at 44100; higher host rates are kept. Multi-output is reported
// only once the further buses are enabled.
TEST (Processor, RunsAtLeastAt44100AndSeesMultiOutputOnlyWithFurtherBuses)
{
    FennickAudioProcessor p;
    p.prepareToPlay (22050.0, 256);
    EXPECT_EQ (p.getProcessingRate(), 44100.0f);
    EXPECT_FALSE (p.isMultiOutput());

    ASSERT_TRUE (p.setBusesLayout (layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 })));
    p.prepareToPlay (96000.0, 256);
    EXPECT_EQ (p.getProcessingRate(), 96000.0f);
    EXPECT_TRUE (p.isMultiOutput());
}

// noteActivity is indexed by note and holds the note-on velocity, from any MIDI channel. A
// velocity-0 note-on and a true note-off leave it at 0. The malformed message's data bytes are
// masked to 7 bits, so 0xAB reaches note 43 with velocity 68.
TEST (Processor, MarksNoteActivityForNoteOnsOnly)
{
    FennickAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 40, (juce::uint8) 99), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 41, (juce::uint8) 0), 6); // a note-off in disguise
    midi.addEvent (juce::MidiMessage::noteOff (1, 42, (juce::uint8) 50), 7);
    const juce::uint8 malformed[] = { 0x90, 0xAB, 0xC4 };                   // data bytes out of range
    midi.addEvent (malformed, 3, 8);
    p.processBlock (buffer, midi);

    EXPECT_EQ (p.noteActivity[40].load(), 99);
    EXPECT_EQ (p.noteActivity[41].load(), 0);
    EXPECT_EQ (p.noteActivity[42].load(), 0);
    EXPECT_EQ (p.noteActivity[0xAB & 0x7f].load(), 0xC4 & 0x7f);
}

TEST (Processor, NoteStartsAtItsSampleEvenInBlocksLongerThanPrepared)
{
    FennickAudioProcessor p;
    loadDcSample (p, 0, 60);
    p.prepareToPlay (44100.0, 64);

    // Block sizes run from empty to over three times the prepared 64. Positions at or past the
    // block end are skipped, so block 0 tests nothing and block 1 tests only position 0.
    for (int block : { 0, 1, 64, 200 })
    {
        for (int position : { 0, 1, 63, 64, 130, 199 })
        {
            if (position >= block)
                continue;
            p.getSampler().stopAllVoices();
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), position);
            p.processBlock (buffer, midi);
            // A voice's first output is its interpolator's leading zero; the sample follows.
            const int expected = position + 1 < block ? position + 1 : -1;
            EXPECT_EQ (firstNonSilent (buffer, 0), expected) << "block " << block << " position " << position;
            EXPECT_EQ (firstNonSilent (buffer, 1), expected) << "block " << block << " position " << position;
        }
    }
}

// The 18 buffer channels are nine stereo pairs, so output 4 is channels 8 and 9. A note at sample
// 10 sounds from 11 there, and the main pair stays silent.
TEST (Processor, ChannelOnFurtherOutputLeavesTheMainMix)
{
    FennickAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 })));
    loadDcSample (p, 0, 60);
    loadDcSample (p, 1, 61);
    p.getMixer().setChannelOutput (0, 4); // "St Out 5"
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (18, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 10);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (silent (buffer, 0));
    EXPECT_EQ (firstNonSilent (buffer, 8), 11);
    EXPECT_EQ (firstNonSilent (buffer, 9), 11);
    for (int ch : { 2, 3, 4, 5, 6, 7, 10, 11, 16, 17 })
        EXPECT_TRUE (silent (buffer, ch)) << ch;

    // The other channel still reaches the main pair only.
    p.getSampler().stopAllVoices();
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 127), 3);
    p.processBlock (buffer, midi);
    // Channel 1 keeps the main pair: its note at 3 sounds from 4, and channels 8 and 9 stay quiet.
    EXPECT_EQ (firstNonSilent (buffer, 0), 4);
    EXPECT_TRUE (silent (buffer, 8));
}

TEST (Processor, AudioCallbackNeitherAllocatesNorBlocks)
{
    FennickAudioProcessor p;
    loadDcSample (p, 0, 60);
    loadDcSample (p, 1, 62);
    p.prepareToPlay (48000.0, 256);
    // The block is 1000 samples against a prepared 256, and 40 notes spaced 20 samples apart cycle
    // over three notes. An audition of slot 1 runs as well, so the guarded calls cover many note
    // starts and the audition path.
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    for (int i = 0; i < 40; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + (i % 3), (juce::uint8) (20 + i)), i * 20);
    p.auditionSlot.store (1);

    // Three rounds, so later calls also run with voices already sounding from earlier ones.
    for (int round = 0; round < 3; ++round)
        EXPECT_REALTIME_SAFE (p.processBlock (buffer, midi));
    EXPECT_FALSE (silent (buffer, 0));
}

// A fixed groove through the whole note path: velocity curves, every humanize draw, gain, pitch
// and filter envelopes, reverse, stereo and mono takes at three source rates, mixed by the
// mixer. No envelope-taking note outlives 31 later ones, so no two notes could ever have
// shared an envelope. The checksum was recorded with this groove from the build in which the
// trigger map still handed voices envelopes from its rings (commit 994d877, g++ 12, x86-64):
// the voices' own envelopes and the note start that prepares them must render every bit as
// that build did, drawing the same random values in the same order.
TEST (Processor, FixedGrooveRendersBitForBit)
{
    FennickAudioProcessor p;
    ASSERT_TRUE (tindrel::test::TempDataRoot::root().exists());

    // Each take is built from a function of (frame, channel) and gets id 500 + slot. release()
    // hands the record to the slot so the unique_ptr no longer owns it.
    const auto addTake = [&p] (int slot, int channels, double rate, int frames, std::function<float (int, int)> value) {
        auto record = tindrel::test::makeSample (frames, channels, rate, value);
        ASSERT_TRUE (record->hasAudio());
        record->id = 500 + slot;
        p.getWaveformManager().getSlot (slot)->samples.add (record.release());
    };
    // Fixed seed, so the hiss is the same on every run. The 30000 values cover the largest index
    // read, 13999 + 7 for the first take.
    juce::Random noise (42);
    std::vector<float> hiss (30000);
    for (auto& h : hiss)
        h = noise.nextFloat() * 2.0f - 1.0f;
    addTake (0, 2, 48000.0, 14000, [&] (int j, int c) { return hiss[(size_t) (j + 7 * c)] * std::exp (-j / 2500.0f); });
    addTake (1, 1, 44100.0, 20000, [] (int j, int) { return 0.8f * std::sin (j * 0.031f) * std::exp (-j / 6000.0f); });
    addTake (2, 2, 96000.0, 24000, [&] (int j, int c) { return 0.5f * std::sin (j * (0.002f + 0.001f * c)) + 0.3f * hiss[(size_t) j]; });

    // Every trigger sets random gain, pitch, filter and start to 0.7 and humanize to 0.9, so each
    // note draws random values; the lambda then applies that trigger's own settings.
    const auto addTrigger = [&p] (int slot, int note, const std::function<void (TriggerRecord&)>& edit) {
        TriggerRecord t;
        t.setDefaults (takeNextTriggerId(), slot, note);
        t.randomGain = t.randomPitch = t.randomFilter = t.randomStart = 0.7f;
        t.humanizeAmount = 0.9f;
        edit (t);
        p.getTriggerMap().addTrigger (t, false);
    };
    addTrigger (0, 36, [] (TriggerRecord& t) {
        t.velocityCurve = 2.0f;
        t.gainEnvelopeOn = 1;
        t.gainAttack = 0.004f, t.gainHold = 0.05f, t.gainDecay = 0.12f, t.gainAttackCurve = 2.0f, t.gainDecayCurve = 0.5f;
        t.filterOn = 1, t.filterCutoff = 5000.0f, t.filterQ = 2.0f;
        t.filterEnvelopeOn = 1;
        t.filterStart = 200.0f, t.filterAttack = 0.01f, t.filterHold = 0.02f, t.filterDecay = 0.1f, t.filterEnd = 700.0f;
    });
    addTrigger (1, 38, [] (TriggerRecord& t) {
        t.reverse = 1;
        t.velocityToGain = 0;
        t.pitchEnvelopeOn = 1;
        t.pitchStart = 0.6f, t.pitchAttack = 0.03f, t.pitchHold = 0.04f, t.pitchDecay = 0.2f, t.pitchEnd = 1.7f;
        t.pitchAttackCurve = 0.5f, t.pitchDecayCurve = 3.0f;
    });
    addTrigger (2, 42, [] (TriggerRecord& t) {
        t.pitch = 1.26f;
        t.gainEnvelopeOn = t.pitchEnvelopeOn = t.filterOn = t.filterEnvelopeOn = 1;
        t.gainHold = 0.08f, t.gainDecay = 0.05f;
        t.pitchStart = 1.5f, t.pitchAttack = 0.0f, t.pitchHold = 0.01f, t.pitchDecay = 0.05f, t.pitchEnd = 0.9f;
        t.filterCutoff = 12000.0f, t.filterStart = 20000.0f, t.filterAttack = 0.0f, t.filterHold = 0.0f, t.filterEnd = 3000.0f;
    });
    addTrigger (2, 43, [] (TriggerRecord& t) { t.velocityRangeMin = 0.2f, t.velocityRangeMax = 0.6f; });

    // Resets the shared generator so the draws start from the same sequence whatever ran before.
    humanizeRandom = XorShift128 {};
    constexpr int block = 256;
    p.prepareToPlay (44100.0, block);
    struct Hit { int sample, note, velocity; };
    std::vector<Hit> hits;
    // One hit every 2205 samples, pushed 0, 37 or 74 samples later. Notes cycle 36, 42, 38, 42,
    // with velocity 40 + 13·step mod 88. Steps 1, 6, 11, 16 and 21 add note 43 at velocity 100,
    // 101 samples later. Step 5, for example, gives sample 11099, note 42, velocity 105.
    for (int step = 0; step < 24; ++step)
    {
        const int at = step * 2205 + (step % 3) * 37;
        hits.push_back ({ at, step % 4 == 0 ? 36 : (step % 4 == 2 ? 38 : 42), 40 + (step * 13) % 88 });
        if (step % 5 == 1)
            hits.push_back ({ at + 101, 43, 100 });
    }

    // The last hit is followed by 20000 samples of tail; the loop rounds up to whole blocks.
    const int total = 24 * 2205 + 20000;
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the output's float bits
    float peak = 0.0f;
    juce::AudioBuffer<float> buffer (2, block);
    for (int pos = 0; pos < total; pos += block)
    {
        juce::MidiBuffer midi;
        // Each hit goes into the block containing its sample, at its offset within that block, on
        // MIDI channel 10.
        for (const auto& h : hits)
            if (h.sample >= pos && h.sample < pos + block)
                midi.addEvent (juce::MidiMessage::noteOn (10, h.note, (juce::uint8) h.velocity), h.sample - pos);
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, block));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                uint32_t bits;
                const float v = buffer.getSample (c, i);
                std::memcpy (&bits, &v, sizeof (bits));
                // Feeds the four bytes of each float, low byte first, through the FNV-1a
                // xor-then-multiply step.
                for (int k = 0; k < 4; ++k)
                    hash = (hash ^ ((bits >> (8 * k)) & 0xffu)) * 1099511628211ull;
            }
    }
    // The peak check makes sure the checksum is not of a silent render.
    EXPECT_GT (peak, 0.05f);
    // Any change in a computed value, or in the order of random draws, changes this value.
    EXPECT_EQ (hash, 0x14abfd4fab03ba32ull);
}

TEST (Processor, NewerStateVersionIsRefusedWithOneErrorAndChangesNothing)
{
    FennickAudioProcessor p;
    loadDcSample (p, 2, 50);
    p.takeErrors();
    juce::MemoryBlock before;
    p.getStateInformation (before);
    const auto* slot = p.getWaveformManager().getSlot (2);
    const auto loads = p.getAcceptedLoadCount();
    const auto triggers = p.getTriggerMap().getTriggers().size();
    ASSERT_GT (triggers, 0u);

    // A 16-byte state whose first little-endian word is 2.
    const juce::uint8 state[] = { 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    p.setStateInformation (state, (int) sizeof (state));
    // The refusal happens before any load starts: no load is running, the callback is not
    // suspended and the accepted-load count is unchanged. Exactly one error of type 3 is queued,
    // and takeErrors empties the queue.
    EXPECT_FALSE (p.isLoading());
    EXPECT_FALSE (p.isSuspended());
    EXPECT_EQ (p.getAcceptedLoadCount(), loads);
    auto errors = p.takeErrors();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0].type, 3);
    EXPECT_FALSE (p.hasErrors());

    juce::MemoryBlock after;
    p.getStateInformation (after);
    // A re-save is byte-identical, and the slot object is the same pointer, so nothing was
    // rebuilt.
    EXPECT_EQ (after, before);
    EXPECT_EQ (p.getWaveformManager().getSlot (2), slot);
    EXPECT_EQ (p.getTriggerMap().getTriggers().size(), triggers);

    // The version is the first word of a state whatever follows; a version no release could
    // have is no state of this plug-in. Fewer than four bytes carry none.
    struct Case { std::vector<juce::uint8> version; StateVerdict verdict; };
    // Words read little-endian: 0 and 1 are accepted, 2 and 256 are newer, and -1 and 0x7fffffff
    // are damaged.
    const Case cases[] = {
        { { 1, 0, 0, 0 }, StateVerdict::accepted },      { { 0, 0, 0, 0 }, StateVerdict::accepted },
        { { 0xff, 0xff, 0xff, 0xff }, StateVerdict::damaged }, // -1
        { { 2, 0, 0, 0 }, StateVerdict::newer },         { { 0, 1, 0, 0 }, StateVerdict::newer },
        { { 0xff, 0xff, 0xff, 0x7f }, StateVerdict::damaged },
        { { 2, 0, 0 }, StateVerdict::accepted },         { {}, StateVerdict::accepted },
    };
    for (const auto& c : cases)
    {
        // Four-byte versions are followed by the rest of the valid state, so only the version
        // differs; shorter inputs are checked as they are.
        auto bytes = c.version;
        if (bytes.size() == 4)
            bytes.insert (bytes.end(), static_cast<const juce::uint8*> (before.getData()) + 4,
                          static_cast<const juce::uint8*> (before.getData()) + before.getSize());
        EXPECT_EQ (checkProcessorState (bytes.data(), bytes.size()), c.verdict) << c.version.size() << " bytes";
    }
}

TEST (Processor, LoadsNeverOverlapAndTheDestructorCancelsAndJoinsThem)
{
    juce::MemoryBlock state;
    {
        FennickAudioProcessor source;
        loadDcSample (source, 0, 60);
        loadDcSample (source, 3, 62);
        source.getStateInformation (state);
    }
    // Two loads of the same state on two threads: whichever order they take, overlapping ones
    // would clear and fill the store at once, and the instance would not hold the state after.
    for (int round = 0; round < 10; ++round)
    {
        FennickAudioProcessor p;
        std::thread a ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
        std::thread b ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
        a.join();
        b.join();
        // setStateInformation can return while its load still runs, so the test polls until it
        // ends.
        while (p.isLoading())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Each round must end with the source's contents only: one sample in slots 0 and 3, none
        // elsewhere, and two triggers.
        for (int s = 0; s < FennickAudioProcessor::numSlots; ++s)
        {
            const auto* slot = p.getWaveformManager().getSlot (s);
            ASSERT_NE (slot, nullptr);
            EXPECT_EQ (slot->samples.size(), s == 0 || s == 3 ? 1 : 0) << "round " << round << ", slot " << s;
        }
        EXPECT_EQ (p.getTriggerMap().getTriggers().size(), 2u) << "round " << round;
        EXPECT_FALSE (p.hasErrors());
        EXPECT_FALSE (p.hasCorruptSlots());
    }
    // Destroyed while the second load may still run on its thread: the destructor returns
    // promptly, with the thread joined.
    for (int round = 0; round < 10; ++round)
    {
        auto p = std::make_unique<FennickAudioProcessor>();
        std::thread a ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
        std::thread b ([&] { p->setStateInformation (state.getData(), (int) state.getSize()); });
        a.join();
        b.join();
        const auto start = juce::Time::getMillisecondCounter();
        p.reset();
        // The destructor may have to cancel a running load; it must return within two seconds.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    }
}

TEST (Processor, SaveDuringALoadReturnsTheIncomingBlock)
{
    FennickAudioProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    ASSERT_GE (state.getSize(), 16u);
    // A trailer the writer would not produce shows that the incoming bytes come back untouched.
    const juce::uint8 trailer[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // The eight extra bytes tell the incoming block apart from anything the writer would produce.
    state.append (trailer, sizeof (trailer));

    std::thread loader;
    {
        // The load stops at its suspend of the audio callback while we hold the callback lock,
        // with its flag set and its copy taken.
        const juce::ScopedLock audio (p.getCallbackLock());
        loader = std::thread ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
        // Holding the callback lock keeps the loader from finishing, so isLoading stays true while
        // the save below runs.
        while (! p.isLoading())
            std::this_thread::yield();
        juce::MemoryBlock during;
        p.getStateInformation (during);
        // A save during a load returns the incoming block, trailer included.
        EXPECT_EQ (during, state);
    }
    loader.join();
    while (p.isLoading())
        std::this_thread::yield();

    juce::MemoryBlock after;
    p.getStateInformation (after);
    // Once the load completes, the writer produces its own state, eight bytes shorter without the
    // trailer.
    EXPECT_EQ (after.getSize(), state.getSize() - sizeof (trailer));
}

// Host states arrive from projects that users pass around: a damaged one must never crash the
// host, leak or leave the instance stuck in a load.
TEST (Processor, SurvivesDamagedStates)
{
    juce::MemoryBlock valid;
    {
        FennickAudioProcessor source;
        loadDcSample (source, 0, 60, 500);
        loadDcSample (source, 3, 64, 300);
        source.getMixer().setChannelInsertEffect (makeEffectTypeCode ("eq01"), 2, 1);
        source.getMixer().setChannelOutput (5, 3);
        source.getStateInformation (valid);
    }
    ASSERT_GT (valid.getSize(), 100u);

    FennickAudioProcessor p;
    p.prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 1);

    // After each load the test plays a block and saves again, so the callback and the writer both
    // run on whatever the damaged load left. takeErrors clears the errors for the next round.
    auto loadAndPlay = [&] (const void* data, size_t size) {
        p.setStateInformation (data, (int) size);
        while (p.isLoading())
            std::this_thread::yield();
        p.processBlock (buffer, notes);
        juce::MemoryBlock again;
        p.getStateInformation (again);
        p.takeErrors();
    };

    const auto* bytes = static_cast<const juce::uint8*> (valid.getData());
    // Every seventh cut, from 0 bytes up to just short of the full state.
    for (size_t cut = 0; cut < valid.getSize(); cut += 7)
        loadAndPlay (bytes, cut);

    juce::Random random (0x7d1e);
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f };
    const int32_t hostileInts[] = { -1, 0x7fffffff, (int32_t) 0x80000000, 1000000, 16 };
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock mutated (valid);
        auto* m = static_cast<juce::uint8*> (mutated.getData());
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits; ++e)
        {
            // nextInt returns below size - 4, and the offset is aligned down to four bytes, so
            // each four-byte write stays inside the block.
            const size_t at = (size_t) random.nextInt ((int) mutated.getSize() - 4) & ~(size_t) 3;
            // The edits are a random byte, a NaN, infinite or huge float, or an extreme or large
            // integer.
            switch (random.nextInt (3))
            {
                case 0: m[at] = (juce::uint8) random.nextInt (256); break;
                case 1: std::memcpy (m + at, &hostile[random.nextInt (3)], 4); break;
                default: std::memcpy (m + at, &hostileInts[random.nextInt (5)], 4); break;
            }
        }
        loadAndPlay (mutated.getData(), mutated.getSize());
    }

    // Afterwards the instance still loads a good state as it was saved.
    p.setStateInformation (valid.getData(), (int) valid.getSize());
    while (p.isLoading())
        std::this_thread::yield();
    // After the damaged rounds a good state loads with no errors, with slot 3's sample and channel
    // 5's output as saved.
    EXPECT_FALSE (p.hasErrors());
    ASSERT_NE (p.getWaveformManager().getSlot (3), nullptr);
    EXPECT_EQ (p.getWaveformManager().getSlot (3)->samples.size(), 1);
    EXPECT_EQ (p.getMixer().getChannelOutput (5), 3);
}
