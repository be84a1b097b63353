#include "HostFixture.h"
#include "RealtimeProbe.h"
#include "tools/render/HostState.h"

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

using namespace tindrel::host;
using tindrel::test::RealtimeCall;

namespace
{
// FennickAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
const std::string processBlockSymbol = "_ZN21FennickAudioProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE";

constexpr int numSlots = 15;
constexpr int numKitDrums = 9;
constexpr int firstNote = 36;
constexpr int triggerBytes = 176;
constexpr double sampleRate = 48000.0;

// The host parameter indices of the twelve parameters of every insert position: two per channel
// strip, two per send bus, two on the main bus.
std::vector<int> insertParameterIndices()
{
    std::vector<int> indices;
    for (int i = 75; i < 435; ++i)
        indices.push_back (i);
    for (int i = 437; i < 485; ++i)
        indices.push_back (i);
    for (int i = 486; i < 510; ++i)
        indices.push_back (i);
    return indices;
}

// Four characters, the first in the most significant byte ("eq01" is 0x65713031).
int typeCodeOf (const char* code)
{
    juce::uint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (juce::uint8) code[i];
    return (int) v;
}

void skipString (juce::MemoryInputStream& in)
{
    while (! in.isExhausted() && in.readByte() != 0) {}
}

// The byte extent of one slot state of a slots block.
void skipSlotState (juce::MemoryInputStream& in)
{
    in.readInt();           // version
    in.readInt();           // path type
    skipString (in);        // stored path
    in.readFloat();         // velocity spread
    skipString (in);        // name
    in.skipNextBytes (16);  // four switches
    const int samples = in.readInt();
    for (int s = 0; s < samples && ! in.isExhausted(); ++s)
    {
        in.readInt64();
        if (in.readByte() == 0)
            skipString (in);    // source path
        in.readInt64();         // the reference: id, source path, name, start, end, aux values
        skipString (in);
        skipString (in);
        in.skipNextBytes (8);
        in.skipNextBytes (4 * (juce::int64) juce::jmax (0, in.readInt()));
    }
}

struct StateBlocks
{
    juce::MemoryBlock slots, mixer, triggers;
};

bool splitState (const juce::MemoryBlock& state, StateBlocks& blocks)
{
    juce::MemoryInputStream in (state, false);
    if (in.readInt() != 1)
        return false;
    for (auto* block : { &blocks.slots, &blocks.mixer, &blocks.triggers })
    {
        const int length = in.readInt();
        if (length < 0 || length > in.getNumBytesRemaining())
            return false;
        block->setSize ((size_t) length);
        in.read (block->getData(), length);
    }
    return true;
}

// The slot states of a slots block, and the bytes before them (count, choke matrix, order).
bool splitSlots (const juce::MemoryBlock& slots, juce::MemoryBlock& head, std::vector<juce::MemoryBlock>& states)
{
    juce::MemoryInputStream in (slots, false);
    const int n = in.readInt();
    if (n != numSlots)
        return false;
    in.skipNextBytes ((juce::int64) n * n * 12);
    in.skipNextBytes (4 * (juce::int64) juce::jmax (0, in.readInt()));
    head = juce::MemoryBlock (slots.getData(), (size_t) in.getPosition());
    for (int s = 0; s < n; ++s)
    {
        const auto start = in.getPosition();
        skipSlotState (in);
        if (in.getPosition() > (juce::int64) slots.getSize())
            return false;
        states.emplace_back (static_cast<const char*> (slots.getData()) + start, (size_t) (in.getPosition() - start));
    }
    return in.isExhausted();
}

int sampleCountOf (const juce::MemoryBlock& slotState)
{
    juce::MemoryInputStream in (slotState, false);
    in.skipNextBytes (8);
    skipString (in);
    in.readFloat();
    skipString (in);
    in.skipNextBytes (16);
    return in.readInt();
}

void appendBlock (juce::MemoryOutputStream& out, const juce::MemoryBlock& block)
{
    out.writeInt ((int) block.getSize());
    out.write (block.getData(), block.getSize());
}

template <typename T>
void poke (char* record, int offset, T value)
{
    std::memcpy (record + offset, &value, sizeof (T));
}

// Every slot filled from the demo kit (the six slots past the kit repeat its first six drums),
// one trigger per slot with its filter and all three envelopes on, and the insert type `code` in
// every insert position; the sends feed both buses and a third of the channels play on further
// outputs.
juce::MemoryBlock denseKitState (const juce::MemoryBlock& demo, const char* code, juce::String& error)
{
    StateBlocks blocks;
    juce::MemoryBlock head;
    std::vector<juce::MemoryBlock> slots;
    if (! splitState (demo, blocks) || ! splitSlots (blocks.slots, head, slots) || blocks.triggers.getSize() < 4 + triggerBytes)
    {
        error = "the demo kit's state has an unexpected shape";
        return {};
    }

    juce::MemoryOutputStream slotsBlock;
    slotsBlock.write (head.getData(), head.getSize());
    for (int s = 0; s < numSlots; ++s)
        slotsBlock.write (slots[(size_t) (s % numKitDrums)].getData(), slots[(size_t) (s % numKitDrums)].getSize());

    const auto typeCode = typeCodeOf (code);
    juce::MemoryOutputStream mixer;
    const auto writeInserts = [&] {
        for (int i = 0; i < 2; ++i)
        {
            mixer.writeInt (typeCode);
            mixer.writeInt (0);     // no effect state: the effect starts from its parameters
            mixer.writeInt (0);     // not bypassed
        }
    };
    for (int c = 0; c < numSlots; ++c)
    {
        for (float v : { 0.6f, 0.5f, (float) c / (numSlots - 1), 0.85f, 0.85f })
            mixer.writeFloat (v);
        writeInserts();
        mixer.writeInt (0);
        mixer.writeInt (0);
        mixer.writeInt (c % 3);
    }
    for (int b = 0; b < 3; ++b)
    {
        mixer.writeFloat (0.7f);
        writeInserts();
    }

    juce::MemoryOutputStream triggers;
    triggers.writeInt (numSlots);
    for (int s = 0; s < numSlots; ++s)
    {
        std::array<char, triggerBytes> t;
        std::memcpy (t.data(), static_cast<const char*> (blocks.triggers.getData()) + 4, triggerBytes);
        poke (t.data(), 0x00, 1000 + s);            // id
        poke (t.data(), 0x04, s);                   // slot
        poke (t.data(), 0x08, firstNote + s);       // low and high note
        poke (t.data(), 0x0C, firstNote + s);
        poke (t.data(), 0x24, s % 4 == 3 ? 1 : 0);  // reverse
        poke (t.data(), 0x28, 1);                   // filter on, cutoff, Q
        poke (t.data(), 0x2C, 1500.0f + 500.0f * (float) s);
        poke (t.data(), 0x30, 2.0f);
        poke (t.data(), 0x34, 1);                   // gain envelope on: attack, hold, decay
        poke (t.data(), 0x38, 0.005f);
        poke (t.data(), 0x3C, 0.05f);
        poke (t.data(), 0x40, 0.3f);
        poke (t.data(), 0x4C, 1);                   // pitch envelope on
        poke (t.data(), 0x6C, 1);                   // filter envelope on
        for (int offset : { 0x84, 0x88, 0x8C, 0x90 })
            poke (t.data(), offset, 0.2f);          // random pitch, gain, filter and start
        triggers.write (t.data(), t.size());
    }
    triggers.writeInt (1);

    juce::MemoryOutputStream state;
    state.writeInt (1);
    appendBlock (state, slotsBlock.getMemoryBlock());
    appendBlock (state, mixer.getMemoryBlock());
    appendBlock (state, triggers.getMemoryBlock());
    return state.getMemoryBlock();
}

bool startsWith (const juce::MemoryBlock& block, const juce::MemoryBlock& prefix)
{
    return block.getSize() >= prefix.getSize() && std::memcmp (block.getData(), prefix.getData(), prefix.getSize()) == 0;
}

// Note-ons on every slot's note, a little over one a millisecond, at their sample positions
// within the block that starts at `position`, and note-offs between them.
void addDenseNotes (juce::MidiBuffer& midi, juce::int64 position, int numSamples)
{
    constexpr int spacing = 41;
    for (auto t = ((position + spacing - 1) / spacing) * spacing; t < position + numSamples; t += spacing)
    {
        const auto k = (int) (t / spacing);
        const int note = firstNote + k % numSlots;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + (k * 37) % 127)), (int) (t - position));
        midi.addEvent (juce::MidiMessage::noteOff (1, firstNote + (k + 7) % numSlots), (int) (t - position));
    }
}

// Sets host parameters at random from its own thread while the audio runs, as a host plays
// automation or a control surface moves a knob.
class AutomationThread
{
public:
    AutomationThread (juce::AudioPluginInstance& inst, std::vector<int> indices)
        : thread ([this, &inst, indices] {
              juce::Random random (7);
              const auto& params = inst.getParameters();
              while (! done.load())
              {
                  params[indices[(size_t) random.nextInt ((int) indices.size())]]->setValue (random.nextFloat());
                  std::this_thread::sleep_for (std::chrono::microseconds (500));
              }
          })
    {
    }

    ~AutomationThread()
    {
        done.store (true);
        thread.join();
    }

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

const LoadedModule& testProgram()
{
    static const LoadedModule program (juce::File ("/proc/self/exe"));
    return program;
}

class HostRealtimeTest : public ::testing::TestWithParam<std::tuple<Format, const char*>>
{
protected:
    void SetUp() override
    {
        auto& p = LoadedPlugin::get (format());
        ASSERT_TRUE (p.found) << p.error;
        // The kit's slots name the factory slot files, which a load finds in the data root.
        const auto slots = productFolder().getChildFile ("Factory Slots");
        ASSERT_TRUE (buildFolder().getChildFile ("Factory Slots").copyDirectoryTo (slots));
    }

    void TearDown() override { productFolder().getChildFile ("Factory Slots").deleteRecursively(); }

    Format format() const { return std::get<0> (GetParam()); }
    const char* insertType() const { return std::get<1> (GetParam()); }
};

// Loads the state and waits until the plug-in has finished loading it: until then it hands the
// incoming bytes back as its state.
::testing::AssertionResult loadAndWait (juce::AudioPluginInstance& inst, Format format, const juce::MemoryBlock& state)
{
    loadBareState (inst, format == Format::vst3, state);
    for (int i = 0; i < 2000; ++i)
    {
        const auto now = getBareState (inst, format);
        if (! now.isEmpty() && ! startsWith (now, state))
            return ::testing::AssertionSuccess();
        pumpMessages (5);
    }
    return ::testing::AssertionFailure() << "the state load did not finish";
}
}

// The plug-in as shipped, in the host: dense notes on all fifteen slots with filters and
// envelopes, one insert type in every insert position, host automation between blocks and from
// another thread, at every block size a host may use. Inside processBlock nothing may allocate,
// free, lock, wait, sleep or open a file; the host wrapper's own work around it does not count.
TEST_P (HostRealtimeTest, ProcessBlockNeverAllocatesLocksWaitsSleepsOrOpensFiles)
{
    juce::MemoryBlock preset;
    ASSERT_TRUE (buildFolder().getChildFile ("Factory Presets/02_Demo Kits/01_Demo Groove.tindrelpreset").loadFileAsData (preset));
    const auto demo = stateFromPresetFile (preset);
    juce::String error;
    const auto state = denseKitState (demo, insertType(), error);
    ASSERT_TRUE (error.isEmpty()) << error;

    auto inst = LoadedPlugin::get (format()).create (sampleRate, 512);
    ASSERT_NE (inst, nullptr);
    inst->enableAllBuses();
    inst->prepareToPlay (sampleRate, 512);
    ASSERT_TRUE (loadAndWait (*inst, format(), state));

    // The load took: every slot has its samples and every insert position its effect.
    StateBlocks loaded;
    juce::MemoryBlock head;
    std::vector<juce::MemoryBlock> slots;
    ASSERT_TRUE (splitState (getBareState (*inst, format()), loaded) && splitSlots (loaded.slots, head, slots));
    for (int s = 0; s < numSlots; ++s)
        EXPECT_GT (sampleCountOf (slots[(size_t) s]), 0) << "slot " << s;
    juce::MemoryInputStream mixer (loaded.mixer, false);
    mixer.skipNextBytes (20);
    EXPECT_EQ (mixer.readInt(), typeCodeOf (insertType())) << "no effect in the first insert position";

    const LoadedModule module (pluginLibrary (format()));
    ASSERT_TRUE (module.isValid()) << module.error;
    const auto ranges = module.functionRanges (processBlockSymbol);
    ASSERT_FALSE (ranges.empty()) << "no " << processBlockSymbol << " in " << pluginLibrary (format()).getFullPathName();
    probe::clearRanges();
    for (const auto& r : ranges)
        ASSERT_TRUE (probe::addRange (r));

    const auto indices = insertParameterIndices();
    const auto& params = inst->getParameters();
    ASSERT_GE (params.size(), 510);
    juce::Random random (1);
    bool stackShown[(size_t) RealtimeCall::numKinds] {};
    double energy = 0.0;
    std::int64_t samples = 0, samplesInProcessBlock = 0;

    for (int blockSize : { 1, 7, 64, 512, 4096 })
    {
        inst->prepareToPlay (sampleRate, blockSize);
        for (int i : indices)
            params[i]->setValue (0.5f);
        juce::AudioBuffer<float> buffer (juce::jmax (2, inst->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        const int numBlocks = juce::jlimit (8, 1000, 9600 / blockSize);

        probe::start();
        {
            AutomationThread automation (*inst, indices);
            const probe::StackSampler sampler;
            for (int b = 0; b < numBlocks; ++b)
            {
                midi.clear();
                addDenseNotes (midi, (juce::int64) b * blockSize, blockSize);
                for (int k = 0; k < 2; ++k)
                    params[random.nextInt (510)]->setValue (random.nextFloat());
                inst->processBlock (buffer, midi);
                energy += buffer.getRMSLevel (0, 0, blockSize);
            }
            samples += sampler.samples();
            samplesInProcessBlock += sampler.hits();
        }
        probe::stop();
        inst->releaseResources();

        for (int k = 0; k < (int) RealtimeCall::numKinds; ++k)
        {
            const auto kind = (RealtimeCall) k;
            if (kind == RealtimeCall::tryLock || probe::count (kind) == 0)
                continue;
            std::string stack;
            if (! std::exchange (stackShown[k], true))
                stack = "first stack:\n" + describeStack (probe::firstStack (kind), { &module, &testProgram() });
            ADD_FAILURE() << insertType() << " at block size " << blockSize << ": "
                          << (probe::count (kind) >= probe::countLimit ? "at least " : "") << probe::count (kind) << " x "
                          << realtimeCallName (kind) << " inside processBlock in " << numBlocks << " blocks\n" << stack;
        }
    }
    probe::clearRanges();
    EXPECT_GT (energy, 0.0) << "the kit made no sound";
    // Otherwise nothing above could have been counted.
    EXPECT_GT (samplesInProcessBlock, 0) << "processBlock was never seen on the stack in " << samples << " samples";
}

INSTANTIATE_TEST_SUITE_P (AllInserts, HostRealtimeTest,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::vst2),
                                              ::testing::Values ("eq01", "dist", "tubr", "comp", "gate", "sprd", "bcrs", "rvrb", "dly1", "room")),
                          [] (const auto& paramInfo) {
                              return std::string (formatName (std::get<0> (paramInfo.param))) + "_" + std::get<1> (paramInfo.param);
                          });
