#include "toolkit/VQAlertQueue.h"

#include <algorithm>

VQAlertQueue::VQAlertQueue (VQDialog& d)
    : dialog (d)
{
    schedule = [] (int delayMs, std::function<void()> fn) { juce::Timer::callAfterDelay (delayMs, std::move (fn)); };
    dialog.popupDelegate = this;
}

VQAlertQueue::~VQAlertQueue()
{
    if (dialog.popupDelegate == this)
        dialog.popupDelegate = nullptr;
}

void VQAlertQueue::ask (const juce::String& title, const juce::String& message, std::vector<VQDialog::Option> options,
                        std::function<void (int)> onResult, int buttonWidth, bool lasting)
{
    waiting.push_back ({ title, message, std::move (options), std::move (onResult), buttonWidth, lasting });
    if (! nextScheduled)
        showNextIfIdle();
}

void VQAlertQueue::alert (const juce::String& title, const juce::String& message, bool lasting)
{
    ask (title, message, defaultDialogOptions, {}, 128, lasting);
}

juce::StringArray VQAlertQueue::withdraw()
{
    juce::StringArray questions;
    if (showing && ! shownLasts && shownQuestion.isNotEmpty())
        questions.add (shownQuestion);
    for (const auto& m : waiting)
        if (! m.lasting && m.onResult != nullptr)
            questions.add (m.title);

    waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [] (const Message& m) { return ! m.lasting; }), waiting.end());
    // Dismissing reports the close like any other, and the next lasting message follows.
    if (showing && ! shownLasts)
        dialog.dismiss();
    return questions;
}

void VQAlertQueue::showNextIfIdle()
{
    if (showing || waiting.empty())
        return;

    auto next = std::move (waiting.front());
    waiting.pop_front();
    showing = true;
    shownLasts = next.lasting;
    shownQuestion = next.onResult != nullptr ? next.title : juce::String();
    // Whatever an earlier user of the dialog left (buttons, an indicator) goes first.
    dialog.clear();
    dialog.show (next.title, next.message, next.options, std::move (next.onResult), next.buttonWidth);
    // A dialog without a parent shows nothing and will never close: do not wait for it.
    if (! dialog.isShown())
        showing = false;
}

void VQAlertQueue::popupClosed (VQPopupView*)
{
    // The dialog hides before it calls the answer callback; the callback may queue more.
    showing = false;
    if (nextScheduled)
        return;
    nextScheduled = true;
    juce::WeakReference<VQAlertQueue> self (this);
    schedule (1, [self]
    {
        if (auto* queue = self.get())
        {
            queue->nextScheduled = false;
            queue->showNextIfIdle();
        }
    });
}
