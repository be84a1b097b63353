#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The editor's way to ask for files. A plug-in must not run a modal loop, so every chooser is
// asynchronous; the answer comes through done (empty when the user cancelled). Tests put in a
// chooser that answers with paths of their own.
// Message thread only.
class EditorFileChooser
{
public:
    virtual ~EditorFileChooser() = default;
    virtual void chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                    std::function<void (const juce::StringArray&)> done) = 0;
    // One file to write; done gets an empty path when the user cancelled. The dialog warns
    // before an existing file is replaced. Choosers that only open files answer with a cancel.
    virtual void chooseFileToSave (const juce::String& title, const juce::String& patterns,
                                   std::function<void (const juce::String&)> done);
};

// The system's file dialog. Only one dialog runs at a time; a new request replaces a running one,
// whose answer is then never delivered.
class NativeFileChooser : public EditorFileChooser
{
public:
    void chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                            std::function<void (const juce::StringArray&)> done) override;
    void chooseFileToSave (const juce::String& title, const juce::String& patterns,
                           std::function<void (const juce::String&)> done) override;

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

// Each lower-case pattern of a ';'-separated list followed by its upper-case form: file filters
// are case-sensitive on Linux, and files made elsewhere often carry ".WAV".
juce::String withUpperCasePatterns (const juce::String& patterns);

// What the "Import" chooser offers: the audio files a slot takes and slot files.
juce::String importFilePatterns();
