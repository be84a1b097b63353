#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// One question at a time put outside the window (a file chooser), whose answer comes later, if
// at all. A new question replaces the open one, and close() withdraws it: an answer to a question
// that is no longer the open one is dropped, whenever it still comes. The gate may go before the
// answer does. Message thread only.
class VQAnswerGate
{
public:
    // `answer` for the question named `name`, wrapped: it runs only while that question is the
    // open one, which its answer closes. Args are the answer's, given: ask<const juce::File&>.
    template <typename... Args, typename Answer>
    std::function<void (Args...)> ask (const juce::String& name, Answer answer)
    {
        const auto asked = ++state->asked;
        state->openName = name;
        state->open = true;
        return [weak = std::weak_ptr<State> (state), asked, call = std::function<void (Args...)> (std::move (answer))] (Args... args)
        {
            const auto s = weak.lock();
            if (s == nullptr || ! s->open || s->asked != asked)
                return;
            s->open = false;
            if (call)
                call (std::forward<Args> (args)...);
        };
    }

    // Withdraws the open question and returns its name; empty when none was open.
    juce::String close()
    {
        if (! state->open)
            return {};
        state->open = false;
        ++state->asked;
        return std::exchange (state->openName, {});
    }

    bool isOpen() const noexcept { return state->open; }

    // A closed file chooser as a message names it: the file chooser "Import".
    static juce::String fileChooserName (const juce::String& title) { return "the file chooser \"" + title + "\""; }

private:
    struct State
    {
        uint64_t asked = 0;
        bool open = false;
        juce::String openName;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};
