#pragma once

#include "toolkit/VQAnswerGate.h"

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
    // Takes the dialog on screen away, if there is one; its done is then never called.
    virtual void close() {}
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
    void close() override { chooser.reset(); }

private:
    std::unique_ptr<juce::FileChooser> chooser;
};

// The chooser the views ask through: it passes every request on to the chooser put in (the
// system's, or a test's) and knows which one is open, so that a load can close the one opened
// for the kit it replaces. An answer to a closed request is dropped, however it still comes:
// whoever asked was told by the load's message and hears nothing more.
class ClosableFileChooser : public EditorFileChooser
{
public:
    explicit ClosableFileChooser (std::unique_ptr<EditorFileChooser> chooserToUse) : chooser (std::move (chooserToUse)) {}

    void setChooser (std::unique_ptr<EditorFileChooser> c);
    void chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                            std::function<void (const juce::StringArray&)> done) override;
    void chooseFileToSave (const juce::String& title, const juce::String& patterns,
                           std::function<void (const juce::String&)> done) override;
    void close() override { closeOpen(); }
    // Closes the open request's dialog and returns its title; empty when none was open.
    juce::String closeOpen();

private:
    std::unique_ptr<EditorFileChooser> chooser;
    VQAnswerGate gate;
};

// The titles the views' file choosers are asked under, one for each way they ask for files; a
// load names a chooser it closes by its title.
namespace choosertitles
{
inline constexpr const char* importFiles = "Import";
inline constexpr const char* addAudioFiles = "Add audio files";
inline constexpr const char* exportSlotFile = "Export slot file";
inline constexpr const char* all[] { importFiles, addAudioFiles, exportSlotFile };
}

// Each lower-case pattern of a ';'-separated list followed by its upper-case form: file filters
// are case-sensitive on Linux, and files made elsewhere often carry ".WAV".
juce::String withUpperCasePatterns (const juce::String& patterns);

// What the "Import" chooser offers: the audio files a slot takes and slot files.
juce::String importFilePatterns();
