/*
 * Runs one parameterised suite against the built instrument in VST3 and VST2 form. Each test
 * fetches the shared LoadedPlugin for its format and creates fresh instances from it. The tests
 * check the plug-in's identity, bus names and program name, and render odd block sizes at several
 * rates. They also round-trip state between instances, hand refused state back untouched, create
 * and destroy instances in quick succession, and open the editor twice. SetUp stops any test whose
 * plug-in was not found and prints the loader's error.
 */
#include "HostFixture.h"
#include "tools/render/HostState.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>

using namespace tindrel::host;

namespace
{
class HostTest : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends only the current test, so every test body may call plugin()
        // knowing the format was found.
        auto& p = LoadedPlugin::get (GetParam());
        ASSERT_TRUE (p.found) << p.error;
    }

    LoadedPlugin& plugin() { return LoadedPlugin::get (GetParam()); }
};

// Returns false on the first NaN or infinity in any channel; a buffer with no channels or no
// samples passes.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

// The name of the first program of the plug-in's program list. JUCE's VST3 host lists programs
// only for plug-ins with a program-change parameter, so for VST3 the list is read as hosts and
// the validator read it, through the component's unit information.
juce::String programName (juce::AudioPluginInstance& inst, Format format)
{
    // VST2 instances report their programs directly, so no unit query is needed; with no programs
    // the name is empty.
    if (format == Format::vst2)
        return inst.getNumPrograms() > 0 ? inst.getProgramName (0) : juce::String();

    // Picks up the VST3 IComponent pointer through the extensions visitor; for any other client
    // kind it stays null and the function returns an empty name.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    inst.getExtensions (visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // queryInterface hands back a referenced interface, which the release below balances; every
    // early return here happens before units is held.
    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return {};

    juce::String name;
    Steinberg::Vst::ProgramListInfo list {};
    // Only the first program of the first program list is read; a missing or empty list leaves the
    // name empty, which the identity test counts as a failure.
    if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == Steinberg::kResultOk && list.programCount > 0)
    {
        Steinberg::Vst::String128 text {};
        if (units->getProgramName (list.id, 0, text) == Steinberg::kResultOk)
            name = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
    }
    units->release();
    return name;
}

// Four note-ons (notes 36 to 39, velocities 10, 40, 70, 100) spread over the block, plus a
// note-off for 36 at the last sample. For blockSize 17 the last sample is 16, so the note-ons land
// at 0, 4, 8 and 12 and the note-off at 16; for 0 or 1 every event lands at sample 0.
juce::MidiBuffer someNotes (int blockSize)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i, (juce::uint8) (30 * i + 10)),
                       juce::jmax (0, blockSize - 1) * i / 4);
    midi.addEvent (juce::MidiMessage::noteOff (1, 36), juce::jmax (0, blockSize - 1));
    return midi;
}
}

TEST_P (HostTest, IdentityAndBuses)
{
    const auto& d = plugin().description;
    EXPECT_EQ (d.name, "Tindrel");
    EXPECT_EQ (d.manufacturerName, "Vastrumel");
    EXPECT_TRUE (d.version.startsWith ("1.0.2")) << d.version;
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);

    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    EXPECT_TRUE (inst->acceptsMidi());
    EXPECT_FALSE (inst->producesMidi());
    EXPECT_EQ (inst->getBusCount (true), 0);
    // Hosts list the one program; an unnamed entry shows as a blank program list.
    EXPECT_TRUE (programName (*inst, GetParam()).isNotEmpty());
    if (GetParam() == Format::vst3)
    {
        // VST2 has no bus names; VST3 shows all nine.
        ASSERT_EQ (inst->getBusCount (false), 9);
        EXPECT_EQ (inst->getBus (false, 0)->getName(), "Main Output");
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ (inst->getBus (false, i)->getName(), "St Out " + juce::String (i + 1));
    }
}

TEST_P (HostTest, LayoutsAndOddBlocksAtSeveralRates)
{
    struct Layout { const char* name; std::vector<int> enabled; };
    // Bus indices to leave enabled; the VST3-only layout keeps the main bus and index 4, the bus
    // named "St Out 5".
    std::vector<Layout> layouts { { "main only", { 0 } },
                                  { "all nine", { 0, 1, 2, 3, 4, 5, 6, 7, 8 } } };
    if (GetParam() == Format::vst3)
        layouts.push_back ({ "main and St Out 5", { 0, 4 } });

    for (const auto& layout : layouts)
    {
        auto inst = plugin().create();
        ASSERT_NE (inst, nullptr);
        const int buses = inst->getBusCount (false);
        // The loop starts at 1, so the main output stays on in every layout.
        for (int b = 1; b < buses; ++b)
        {
            const bool on = std::find (layout.enabled.begin(), layout.enabled.end(), b) != layout.enabled.end();
            inst->getBus (false, b)->enable (on);
        }
        const int channels = inst->getTotalNumOutputChannels();
        EXPECT_GE (channels, 2) << layout.name;

        // Each rate gets its own prepare and release; blocks of 0, 1, 17 and 4096 samples all stay
        // within the prepared maximum of 4096.
        for (double rate : { 22050.0, 44100.0, 96000.0 })
        {
            inst->prepareToPlay (rate, 4096);
            for (int n : { 0, 1, 17, 4096 })
            {
                // At least two channels even if the layout reports fewer, so the buffer always
                // covers a stereo main bus.
                juce::AudioBuffer<float> buffer (juce::jmax (channels, 2), n);
                buffer.clear();
                auto midi = someNotes (n);
                inst->processBlock (buffer, midi);
                EXPECT_TRUE (allFinite (buffer)) << layout.name << " rate " << rate << " block " << n;
            }
            inst->releaseResources();
        }
    }
}

TEST_P (HostTest, StateRestoresIntoFreshInstance)
{
    auto a = plugin().create();
    ASSERT_NE (a, nullptr);
    a->prepareToPlay (48000.0, 256);

    // The levels, pitches, pans and sends travel in the state; the generic parameters of an empty
    // insert position do not (an effect placed there sets them), nor does the VST3 host's bypass.
    auto params = a->getParameters();
    std::vector<int> saved;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (64);
        if (! name.contains ("Ins ") && ! name.equalsIgnoreCase ("Bypass"))
            saved.push_back (i);
    }
    // At least 75 parameters must remain once the insert and bypass parameters are left out.
    ASSERT_GE (saved.size(), 75u);
    // Every third kept parameter gets its own value: k of 0, 3, 6 and 9 give 0.13, 0.52, 0.91, and
    // 1.30 wrapped to 0.30.
    for (size_t k = 0; k < saved.size(); k += 3)
        params[saved[k]]->setValueNotifyingHost (std::fmod (0.13f * (float) (k + 1), 1.0f));

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto b = plugin().create();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (state.getData(), (int) state.getSize());
    // Pumps the message loop so any work the restore posts runs before b's state and values are
    // read.
    pumpMessages (200);

    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_GT (again.getSize(), 0u);

    auto paramsB = b->getParameters();
    ASSERT_EQ (paramsB.size(), params.size());
    // Indexing both instances with the same indices relies on the equal-size assertion above.
    for (size_t k = 0; k < saved.size(); k += 3)
        EXPECT_NEAR (paramsB[saved[k]]->getValue(), params[saved[k]]->getValue(), 1.0e-5f)
            << params[saved[k]]->getName (64);
}

// A project saved by a newer plug-in, or a damaged one, opened in a fresh instance: the alert is
// the instance's business, and the host gets back exactly the bytes it handed over, so saving the
// project before the plug-in is updated keeps the kit. Once the user changes the instance, its
// own state is the answer.
TEST_P (HostTest, ARefusedProjectStateIsHandedBackAsItCame)
{
    auto a = plugin().create();
    ASSERT_NE (a, nullptr);
    a->prepareToPlay (48000.0, 256);
    auto params = a->getParameters();
    int level = -1;
    // Takes the first parameter whose name contains "Level"; 0.3 differs from the 0.7 set later,
    // so that change always alters the state.
    for (int i = 0; i < params.size() && level < 0; ++i)
        if (params[i]->getName (64).contains ("Level"))
            level = i;
    ASSERT_GE (level, 0);
    params[level]->setValueNotifyingHost (0.3f);
    pumpMessages (200);
    const auto bare = getBareState (*a, GetParam());
    ASSERT_GT (bare.getSize(), 64u);

    // A newer version word; the mixer block's length pointing far beyond the state.
    auto newer = bare;
    newer[0] = 2;
    auto damaged = bare;
    // Reads a little-endian 32-bit length at byte 4 and adds 8. If it holds 100, mixerLength is
    // 108 and bytes 108 to 111 are overwritten below; the assertion keeps that write inside the
    // state.
    const auto mixerLength = 8 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (bare.getData()) + 4);
    ASSERT_LT (mixerLength + 4, bare.getSize());
    const juce::uint32 beyond = 0x40000000;
    std::memcpy (damaged.begin() + mixerLength, &beyond, 4);

    for (const auto* refused : { &newer, &damaged })
    {
        const auto what = refused == &newer ? "newer" : "damaged";
        auto b = plugin().create();
        ASSERT_NE (b, nullptr);
        b->prepareToPlay (48000.0, 256);
        loadBareState (*b, GetParam() == Format::vst3, *refused);
        pumpMessages (200);
        const auto saved = getBareState (*b, GetParam());
        EXPECT_EQ (saved.getSize(), refused->getSize()) << what;
        // Equal length alone is not enough: every byte must match what was loaded.
        EXPECT_TRUE (saved == *refused) << what << ": the project's bytes come back as they went";

        // Reuses the index found on a, which relies on b listing its parameters in the same order.
        b->getParameters()[level]->setValueNotifyingHost (0.7f);
        pumpMessages (50);
        EXPECT_FALSE (getBareState (*b, GetParam()) == *refused) << what << ": a changed instance answers for itself";
    }
}

TEST_P (HostTest, InstancesComeAndGoQuickly)
{
    // Eight back-to-back create, prepare, process and destroy cycles; there are no expectations,
    // so the test passes if every cycle completes.
    for (int i = 0; i < 8; ++i)
    {
        auto inst = plugin().create (44100.0, 64);
        ASSERT_NE (inst, nullptr);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        inst->prepareToPlay (44100.0, 64);
        inst->processBlock (buffer, midi);
    }
}

TEST_P (HostTest, EditorOpensAndClosesInAWindow)
{
    auto inst = plugin().create();
    ASSERT_NE (inst, nullptr);
    ASSERT_TRUE (inst->hasEditor());
    for (int round = 0; round < 2; ++round)
    {
        // A new editor is created each round, so the second round checks it can be rebuilt after
        // the first was closed; both must be 1024 by 575.
        std::unique_ptr<juce::AudioProcessorEditor> editor (inst->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1024);
        EXPECT_EQ (editor->getHeight(), 575);

        juce::DocumentWindow window ("Tindrel", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        // The window does not own the editor, which stays in the unique_ptr until
        // closeEditorWindow gets both.
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        pumpMessages (150);
        closeEditorWindow (window, editor);
        pumpMessages (20);
    }
}

// Runs the suite for vst3 and then vst2, each instance named by formatName.
INSTANTIATE_TEST_SUITE_P (Formats, HostTest, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& paramInfo) { return std::string (formatName (paramInfo.param)); });
