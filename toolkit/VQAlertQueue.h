#pragma once

#include "toolkit/VQDialog.h"

#include <deque>
#include <functional>
#include <vector>

// Every alert and question of one editor goes through one queue in front of its dialog. The
// dialog shows one message at a time: showing a second one while the first is up would replace
// its title and add a second row of buttons. So each message waits until the previous one has been
// answered (or dismissed), and is then shown whole, in the order the messages were asked for.
//
// A message asked for from inside an answer callback is never shown from inside that callback:
// the next message always comes 1 ms after the previous one closed, through the message loop.
//
// A message is about what the window shows unless it is asked as lasting: when the owner replaces
// all of that, withdraw takes every such message away, the one on screen included, unanswered.
// A question belongs to an action not yet done, on what the window showed when it was asked, so
// it is withdrawn unless asked as lasting; an alert reports what has happened, which stays true
// whatever the window shows next, so it lasts unless asked otherwise.
//
// Message thread only.
class VQAlertQueue : public VQPopupView::Delegate
{
public:
    // The dialog must outlive the queue and have the queue as its popup delegate (attach it so);
    // the constructor makes it so for a dialog attached before.
    explicit VQAlertQueue (VQDialog& dialog);
    ~VQAlertQueue() override;

    // Queues a question. onResult receives the id of the option picked; it is not called when
    // the message is dismissed by a click beside it, or dropped by clearPending.
    void ask (const juce::String& title, const juce::String& message, std::vector<VQDialog::Option> options,
              std::function<void (int)> onResult, int buttonWidth = 128, bool lasting = false);
    // Queues a message with the single option "Ok".
    void alert (const juce::String& title, const juce::String& message, bool lasting = true);

    bool isShowing() const noexcept { return showing; }
    int getNumWaiting() const noexcept { return (int) waiting.size(); }
    // Drops every message not yet shown; the one on screen stays.
    void clearPending() { waiting.clear(); }
    // Drops every message not asked as lasting, and closes the one on screen unless it is lasting;
    // no answer is given for any of them. Returns the titles, as asked, of the questions (messages
    // asked with an answer callback) among them, the one on screen first.
    juce::StringArray withdraw();

    // Runs fn after a delay in milliseconds on the message thread; tests replace it to run the
    // loop's step themselves.
    std::function<void (int, std::function<void()>)> schedule;

    // The dialog tells the queue here that a message closed.
    void popupClosed (VQPopupView*) override;

private:
    struct Message
    {
        juce::String title, message;
        std::vector<VQDialog::Option> options;
        std::function<void (int)> onResult;
        int buttonWidth;
        bool lasting;
    };

    void showNextIfIdle();

    VQDialog& dialog;
    std::deque<Message> waiting;
    bool showing = false;
    bool shownLasts = false;
    // The title of the question on screen; empty while the message there asks nothing.
    juce::String shownQuestion;
    bool nextScheduled = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VQAlertQueue)
    JUCE_DECLARE_NON_COPYABLE (VQAlertQueue)
};
