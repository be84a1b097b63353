#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// How the preset manager asks the user for a file. The plug-in's chooser runs asynchronously
// (a plug-in must not run a modal loop); tests fill the answer in themselves.
class PresetFileChooser
{
public:
    // The chosen file, or an empty juce::File when the user cancelled.
    using Callback = std::function<void (const juce::File&)>;

    virtual ~PresetFileChooser() = default;
    virtual void chooseFileToOpen (const juce::String& title, const juce::String& patterns, Callback callback) = 0;
    // The chooser warns before an existing file is replaced.
    virtual void chooseFileToSave (const juce::String& title, const juce::String& patterns, Callback callback) = 0;
    // Takes the dialog on screen away, if there is one; its callback is then never called.
    virtual void close() {}
};

// The operating system's chooser through juce::FileChooser::launchAsync. The chooser is a member,
// so it lives while its dialog is open; destroying this object closes the dialog without calling
// back. A new request replaces an open one.
class AsyncPresetFileChooser : public PresetFileChooser
{
public:
    void chooseFileToOpen (const juce::String& title, const juce::String& patterns, Callback callback) override;
    void chooseFileToSave (const juce::String& title, const juce::String& patterns, Callback callback) override;
    void close() override { chooser.reset(); }

private:
    void launch (const juce::String& title, const juce::String& patterns, int flags, Callback callback);

    std::unique_ptr<juce::FileChooser> chooser;
};

// What the preset manager needs of the editor's alert queue.
class PresetAlertSink
{
public:
    virtual ~PresetAlertSink() = default;
    // Title and message in the dialog's markup ("**bold**").
    virtual void showPresetAlert (const juce::String& title, const juce::String& message) = 0;
};
