#include <gtest/gtest.h>

#include "dsp/DynamicAudioParameterFloat.h"
#include "dsp/EffectFactory.h"
#include "editor/mixer/MixerView.h"
#include "editor/strip/SlotCard.h"
#include "effect_editors/VQMixerEffectEditor.h"
#include "support/EditorFixture.h"
#include "support/MessageLoop.h"
#include "support/ProcessorFixtures.h"
#include "support/Snapshots.h"
#include "support/SyntheticMouse.h"
#include "support/TempDataRoot.h"
#include "support/Watchdog.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace tindrel::test;

namespace
{
constexpr EffectTypeCode distortionCode = makeEffectTypeCode ("dist");
constexpr EffectTypeCode eqCode = makeEffectTypeCode ("eq01");
constexpr EffectTypeCode reverbCode = makeEffectTypeCode ("rvrb");
constexpr EffectTypeCode compressorCode = makeEffectTypeCode ("comp");

const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier };

// A host as JUCE's wrappers make one: an AudioProcessorListener on the processor whose parameter
// callbacks (value, gesture, processor changed) take the host's own lock, and a worker thread
// that saves the plug-in's state while holding that lock, or hands it a state to load under the
// lock first and saves after that.
//
// Each callback on another thread first has the worker take the lock and begin its save or load,
// and only then waits for the lock itself. The worker lets go once the plug-in has answered, so a
// callback made while the calling thread holds anything that save or load waits for never gets
// the lock: the run hangs, every time, and the watchdog prints the stacks. Callbacks on the
// worker's own thread (its load's) come while it holds the lock, which is recursive as hosts'
// are.
class SavingHost : public juce::AudioProcessorListener
{
public:
    enum class Job { save, load };

    SavingHost (FennickAudioProcessor& p, Job j, juce::MemoryBlock stateToLoad = {})
        : processor (p), job (j), loadedState (std::move (stateToLoad))
    {
        worker = std::thread ([this] { run(); });
        processor.addListener (this);
    }

    ~SavingHost() override
    {
        processor.removeListener (this);
        {
            const std::lock_guard<std::mutex> lock (handshake);
            quit = true;
        }
        changed.notify_all();
        worker.join();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        call ([&] (Heard& h) { h.values.insert (index); h.events.push_back ("value " + juce::String (index)); });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        call ([&] (Heard& h) { h.infoChanges += details.parameterInfoChanged ? 1 : 0; });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        call ([&] (Heard& h) { h.events.push_back ("begin " + juce::String (index)); });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        call ([&] (Heard& h) { h.events.push_back ("end " + juce::String (index)); });
    }

    // What the host heard from the plug-in on threads other than its worker (the editor's edits).
    struct Heard
    {
        std::set<int> values;
        std::vector<juce::String> events;   // values and gestures, in order
        int infoChanges = 0;
    };
    Heard heard() const
    {
        const std::lock_guard<std::recursive_mutex> hold (hostLock);
        return fromEditor;
    }
    int jobsDone() const
    {
        const std::lock_guard<std::mutex> lock (handshake);
        return done;
    }

private:
    template <typename Record>
    void call (Record&& record)
    {
        if (std::this_thread::get_id() == worker.get_id())
        {
            const std::lock_guard<std::recursive_mutex> hold (hostLock);
            record (fromWorker);
            return;
        }

        {
            std::unique_lock<std::mutex> lock (handshake);
            const int ticket = ++requested;
            changed.notify_all();
            changed.wait (lock, [&] { return started >= ticket || quit; });
        }
        const std::lock_guard<std::recursive_mutex> hold (hostLock);
        record (fromEditor);
    }

    void run()
    {
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (handshake);
                changed.wait (lock, [&] { return quit || requested > started; });
                if (quit)
                    return;
            }
            // The host's lock first, then the caller may go on to wait for it.
            const std::lock_guard<std::recursive_mutex> hold (hostLock);
            {
                const std::lock_guard<std::mutex> lock (handshake);
                ++started;
            }
            changed.notify_all();
            if (job == Job::save || done > 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
            }
            else
            {
                processor.setStateInformation (loadedState.getData(), (int) loadedState.getSize());
            }
            const std::lock_guard<std::mutex> lock (handshake);
            ++done;
        }
    }

    FennickAudioProcessor& processor;
    const Job job;
    const juce::MemoryBlock loadedState;

    mutable std::recursive_mutex hostLock;
    Heard fromEditor, fromWorker;   // guarded by hostLock

    mutable std::mutex handshake;
    std::condition_variable changed;
    int requested = 0, started = 0, done = 0;   // guarded by handshake
    bool quit = false;
    std::thread worker;
};

// What a route must have told the host.
struct Told
{
    std::vector<int> values;        // parameter indices whose values the host heard
    bool infoChanged = false;       // the host heard that parameter information changed
    bool gestures = false;          // every value heard lies inside a begin and end of its parameter
};

struct HostRoute
{
    const char* what;
    std::function<void()> before;   // with no host attached
    std::function<void()> route;
    std::function<Told()> told;
};
}

// A kit of four slots (0..3, each on its key from 36) under an editor, and a host that saves or
// loads under its own lock whenever the plug-in calls it. Every edit route that moves a host
// parameter or changes an insert runs against it: none may call the host while it holds the
// model or a lock that a save or a load takes, so none hangs, and the host still hears every
// value and every change of parameter information the route made.
class EditsWithASavingHost : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (HasFatalFailure())
            return;
        const auto folder = TempDataRoot::root().getChildFile ("saving-host");
        for (int slot = 0; slot < kitSlots; ++slot)
        {
            ASSERT_TRUE (loadDcSample (*processor, folder, slot, 36 + slot, 600 + 100 * slot));
            processor->getWaveformManager().refreshSlotOrder (slot);
        }
        processor->getStateInformation (kit);
        editor = makeEditor();
    }

    void TearDown() override { editor.reset(); }

    void backToTheKit()
    {
        for (int guard = 0; guard < 10 && editor->getDialog()->isShown(); ++guard)
            answer (0);
        editor->getMixerView().closeEffectEditor();
        processor->setStateInformation (kit.getData(), (int) kit.getSize());
        ASSERT_TRUE (waitForLoadNews (*processor));
        scheduler.runAll();
        ASSERT_EQ (processor->getWaveformManager().slotOrder.size(), kitSlots);
    }

    void answer (int option)
    {
        ASSERT_TRUE (editor->getDialog()->isShown());
        ASSERT_TRUE (answerDialog (*editor->getDialog(), option));
        scheduler.runAll();
    }

    void pressAndReleaseKey (int note, juce::ModifierKeys mods)
    {
        auto& router = editor->getMidiRouter();
        const auto c = router.getNoteCentre (note);
        router.mouseDown (mouseAt (router, c.x, c.y, mods));
        router.mouseUp (mouseAt (router, c.x, c.y, mods));
    }

    SlotCard& card (int slot) { return *editor->getMixerView().getSlotCard (slot); }
    MixerView& mixerView() { return editor->getMixerView(); }
    MixerEngine& mixer() { return processor->getMixer(); }

    int channelRow (int channel, int row) { return mixer().getFirstChannelParameterIndex() + channel * MixerEngine::parametersPerChannel + row; }
    int insertRow (InsertLocation location, int strip, int insert, int row)
    {
        const int block = (strip * MixerEngine::numInsertsPerStrip + insert) * MixerEngine::parametersPerInsert;
        if (location == insertOnChannel)
            return mixer().getFirstChannelInsertParameterIndex() + block + row;
        if (location == insertOnBus)
            return mixer().getFirstBusInsertParameterIndex() + block + row;
        return mixer().getFirstMainInsertParameterIndex() + block + row;
    }
    Told channelCleared (int channel)
    {
        Told t;
        for (int row = 0; row < MixerEngine::parametersPerChannel; ++row)
            t.values.push_back (channelRow (channel, row));
        t.infoChanged = true;   // the slot's insert handed its parameters back
        return t;
    }
    Told insertPlaced (InsertLocation location, int strip, int insert)
    {
        return { { insertRow (location, strip, insert, 0) }, true, false };
    }

    // The open effect panel's first control, a knob bound to its parameter 0.
    VQParameterComponent* firstControlOf (VQMixerEffectEditor& panel)
    {
        for (auto* child : panel.getChildren())
            if (auto* control = dynamic_cast<VQParameterComponent*> (child))
                return control;
        return nullptr;
    }

    // The card's insert the slot removals take out with the slot.
    void insertOnCard() { mixer().setChannelInsertEffect (distortionCode, 0, 0); }
    static void openList (InsertButtons& buttons, int insert)
    {
        auto& dropdown = buttons.dropdownButtons[(size_t) insert];
        dropdown.onClick (&dropdown);
    }
    static void pickInList (InsertButtons& buttons, int insert, EffectTypeCode code)
    {
        auto& list = buttons.effectLists[(size_t) insert];
        list.itemClicked (list.getItem (insertmenu::rowForCode (code)));
    }

    // Every edit route that moves a host parameter or changes an insert. The functions capture
    // the fixture only.
    std::vector<HostRoute> routes();

    static constexpr int kitSlots = 4;
    juce::MemoryBlock kit;
    std::unique_ptr<TestEditor> editor;
};

std::vector<HostRoute> EditsWithASavingHost::routes()
{
    return {
        { "a card's slot removed without its triggers", [&] { insertOnCard(); },
          [&] { editor->getSlotManager().removeSlot (0, false, kitStamp (editor.get())); }, [&] { return channelCleared (0); } },
        { "a card's slot removed with its triggers", [&] { insertOnCard(); },
          [&] { editor->getSlotManager().removeSlot (0, true, kitStamp (editor.get())); }, [&] { return channelCleared (0); } },
        { "the answer to the Remove slot question", [&] { insertOnCard(); card (0).removeSlotClicked(); },
          [&] { answer (0); }, [&] { return channelCleared (0); } },
        { "Clear of a slot's last trigger in its key's menu, and the answer",
          [&]
          {
              insertOnCard();
              pressAndReleaseKey (36, rightButton);
          },
          [&]
          {
              auto& router = editor->getMidiRouter();
              router.listItemSelected (&router.menu, router.menu.getItem (1));
              answer (0);
          },
          [&] { return channelCleared (0); } },

        // Inserts on a card, a bus and the main strip.
        { "an insert picked on a card", [] {}, [&] { card (1).setInsertEffect (0, distortionCode, kitStamp (editor.get())); },
          [&] { return insertPlaced (insertOnChannel, 1, 0); } },
        { "an insert picked in a card's list", [&] { openList (card (2).insertButtons, 1); },
          [&] { pickInList (card (2).insertButtons, 1, reverbCode); }, [&] { return insertPlaced (insertOnChannel, 2, 1); } },
        { "an insert removed on a card", [&] { mixer().setChannelInsertEffect (eqCode, 1, 1); },
          [&] { card (1).setInsertEffect (1, 0, kitStamp (editor.get())); }, [] { return Told { {}, true, false }; } },
        { "an insert bypassed on a card", [&] { mixer().setChannelInsertEffect (eqCode, 1, 1); },
          [&] { card (1).setInsertBypassed (1, true, kitStamp (editor.get())); }, [] { return Told {}; } },
        { "an insert picked on a bus", [] {}, [&] { mixerView().getBus (0).setInsertEffect (1, eqCode, kitStamp (editor.get())); },
          [&] { return insertPlaced (insertOnBus, 0, 1); } },
        { "an insert replaced on a bus", [&] { mixer().setBusInsertEffect (eqCode, 1, 0); },
          [&] { mixerView().getBus (1).setInsertEffect (0, compressorCode, kitStamp (editor.get())); }, [&] { return insertPlaced (insertOnBus, 1, 0); } },
        { "an insert removed on a bus", [&] { mixer().setBusInsertEffect (eqCode, 1, 0); },
          [&] { mixerView().getBus (1).setInsertEffect (0, 0, kitStamp (editor.get())); }, [] { return Told { {}, true, false }; } },
        { "an insert picked on the main strip", [] {}, [&] { mixerView().getMainBus().setInsertEffect (0, compressorCode, kitStamp (editor.get())); },
          [&] { return insertPlaced (insertOnMain, 0, 0); } },
        { "an insert picked in the main strip's list", [&] { openList (mixerView().getMainBus().getInsertButtons(), 1); },
          [&] { pickInList (mixerView().getMainBus().getInsertButtons(), 1, reverbCode); },
          [&] { return insertPlaced (insertOnMain, 0, 1); } },
        { "No Effect picked in the main strip's list",
          [&]
          {
              mixer().setMainInsertEffect (eqCode, 1);
              openList (mixerView().getMainBus().getInsertButtons(), 1);
          },
          [&]
          {
              auto& list = mixerView().getMainBus().getInsertButtons().effectLists[1];
              list.itemClicked (list.getItem (0));
          },
          [] { return Told { {}, true, false }; } },

        // The effect panel: its bypass switch and a knob drag.
        { "the effect panel's bypass switch",
          [&]
          {
              mixer().setBusInsertEffect (eqCode, 0, 0);
              mixerView().getBus (0).openEffectEditor (0, insertOnBus, 0, 0, &mixerView().getBus (0).getInsertButtons());
              ASSERT_NE (mixerView().getOpenEditor(), nullptr);
          },
          [&]
          {
              auto& bypass = mixerView().getEffectContainer().getBypassSwitch();
              bypass.mouseDown (mouseEventAt (bypass, { 10, 10 }));
              bypass.mouseUp (mouseEventAt (bypass, { 10, 10 }));
              EXPECT_TRUE (mixer().isInsertBypassed (insertOnBus, 0, 0));
          },
          [] { return Told {}; } },
        { "a knob dragged on the effect panel",
          [&]
          {
              mixer().setBusInsertEffect (eqCode, 0, 0);
              mixerView().getBus (0).openEffectEditor (0, insertOnBus, 0, 0, &mixerView().getBus (0).getInsertButtons());
              ASSERT_NE (mixerView().getOpenEditor(), nullptr);
          },
          [&]
          {
              auto& panel = *mixerView().getOpenEditor();
              auto* knob = firstControlOf (panel);
              ASSERT_NE (knob, nullptr);
              const int k = knob->getParameterIndex();
              panel.parameterGestureBegan (knob, k);
              panel.parameterValueChanged (knob, k, 0.25f);
              panel.parameterGestureEnded (knob, k);
          },
          [&]
          {
              auto* knob = mixerView().getOpenEditor() != nullptr ? firstControlOf (*mixerView().getOpenEditor()) : nullptr;
              return Told { { insertRow (insertOnBus, 0, 0, knob != nullptr ? knob->getParameterIndex() : 0) }, false, true };
          } },

        // Faders and knobs standing for host parameters.
        { "a card's level fader dragged", [] {},
          [&]
          {
              auto& fader = card (3).levelSlider;
              auto* host = fader.getDelegate();
              ASSERT_NE (host, nullptr);
              const int k = fader.getParameterIndex();
              host->parameterGestureBegan (&fader, k);
              host->parameterValueChanged (&fader, k, 0.3f);
              host->parameterGestureEnded (&fader, k);
          },
          [&] { return Told { { channelRow (3, MixerEngine::levelRow) }, false, true }; } },
        { "a bus's level fader dragged", [] {},
          [&]
          {
              auto& bus = mixerView().getBus (1);
              bus.parameterGestureBegan (&bus.levelSlider, 0);
              bus.parameterValueChanged (&bus.levelSlider, 0, 0.4f);
              bus.parameterGestureEnded (&bus.levelSlider, 0);
          },
          [&] { return Told { { mixer().getFirstBusLevelParameterIndex() + 1 }, false, true }; } },
    };
}

TEST_F (EditsWithASavingHost, NoRouteCallsTheHostWhileHoldingWhatItsSaveOrLoadTakesAndTheHostHearsEveryChange)
{
    for (const auto job : { SavingHost::Job::save, SavingHost::Job::load })
    {
        for (const auto& route : routes())
        {
            const char* jobName = job == SavingHost::Job::save ? "saves" : "loads";
            SCOPED_TRACE (std::string (route.what) + ", the host " + jobName + " under its lock");
            backToTheKit();
            if (HasFatalFailure())
                return;
            route.before();
            scheduler.runAll();
            const auto expected = route.told();

            SavingHost::Heard heard;
            int jobs = 0;
            {
                const Watchdog watchdog (route.what, std::chrono::seconds (120));
                SavingHost host (*processor, job, kit);
                route.route();
                scheduler.runAll();
                heard = host.heard();
                jobs = host.jobsDone();
                // The load the host began ends before the next route, and the message thread
                // tells its values to the host, which saves under its lock meanwhile.
                ASSERT_TRUE (waitForLoadNews (*processor));
                runPostedMessages();
            }

            for (const int index : expected.values)
            {
                EXPECT_EQ (heard.values.count (index), 1u) << "parameter " << index << " was not told";
            }
            if (expected.infoChanged)
            {
                EXPECT_GT (heard.infoChanges, 0) << "parameter information changed untold";
            }
            if (! expected.values.empty() || expected.infoChanged)
            {
                EXPECT_GT (jobs, 0) << "the host's worker never ran";
            }
            if (expected.gestures)
            {
                // Each value inside its begin and end, in that order.
                ASSERT_FALSE (heard.events.empty());
                const auto index = juce::String (expected.values.front());
                EXPECT_EQ (heard.events.front(), "begin " + index);
                EXPECT_EQ (heard.events.back(), "end " + index);
                EXPECT_NE (std::find (heard.events.begin(), heard.events.end(), "value " + index), heard.events.end());
            }
        }
    }
}

// A load the host hands over on its own thread, while the editor is open: the values are in place,
// the host hears from the message thread that the parameters' names may have changed, no value
// reaches it as an edit, and nothing waits for another.
TEST_F (EditsWithASavingHost, AHostThreadLoadTellsTheHostItsParametersChangedWithoutHanging)
{
    // The kit's state with an insert on each kind of strip and the first card's level moved.
    mixer().setChannelInsertEffect (distortionCode, 0, 0);
    mixer().setBusInsertEffect (eqCode, 1, 1);
    mixer().setMainInsertEffect (reverbCode, 0);
    mixer().getChannelParameter (0, MixerEngine::levelRow)->setValue (0.2f);
    juce::MemoryBlock withInserts;
    processor->getStateInformation (withInserts);
    backToTheKit();

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            values.insert (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            infoChanges += details.parameterInfoChanged ? 1 : 0;
        }
        std::mutex mutex;
        std::set<int> values;
        int infoChanges = 0;
    } told;

    {
        const Watchdog watchdog ("a host-thread load with a host that saves under its lock", std::chrono::seconds (120));
        // A second host that saves under its lock whenever told, as the editor's views read.
        SavingHost saving (*processor, SavingHost::Job::save);
        processor->addListener (&told);
        std::thread hostThread ([&] { processor->setStateInformation (withInserts.getData(), (int) withInserts.getSize()); });
        hostThread.join();
        ASSERT_TRUE (waitForLoadNews (*processor));
        // The host's thread told nothing; the message thread tells that the parameters' names may
        // have changed, and no value as if the user had moved it.
        runPostedMessages();
        processor->removeListener (&told);
    }

    EXPECT_TRUE (told.values.empty());
    EXPECT_GT (told.infoChanges, 0);
    EXPECT_FLOAT_EQ (mixer().getChannelParameter (0, MixerEngine::levelRow)->getValue(), 0.2f);
    EXPECT_NE (mixer().getInsertEffect (insertOnMain, 0, 0), nullptr);
}
