/*
 * Wraps the system's file dialog in asynchronous requests and puts a gate in front of it. Views
 * ask through ClosableFileChooser, which passes each request, with its done wrapped by the gate
 * under the request's title, to the chooser put in. A load can then close the open dialog and
 * learn that title. NativeFileChooser keeps one juce::FileChooser alive as a member until the
 * answer comes.
 */
#include "editor/window/EditorFileChooser.h"

void NativeFileChooser::chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                           std::function<void (const juce::StringArray&)> done)
{
    // Assigning a new chooser deletes the running one, and its pending callback with it, so only
    // the latest request is ever answered.
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectMultipleItems;
    // The chooser is a member: it is deleted with this object, and with it the pending callback.
    chooser->launchAsync (flags, [callback = std::move (done)] (const juce::FileChooser& fc)
    {
        // A cancelled dialog has no results, so done gets an empty array.
        juce::StringArray paths;
        for (const auto& file : fc.getResults())
            paths.add (file.getFullPathName());
        if (callback)
            callback (paths);
    });
}

// The default for choosers that only open files: it answers at once as a cancel, with an empty
// path.
void EditorFileChooser::chooseFileToSave (const juce::String&, const juce::String&,
                                          std::function<void (const juce::String&)> done)
{
    if (done)
        done ({});
}

void NativeFileChooser::chooseFileToSave (const juce::String& title, const juce::String& patterns,
                                          std::function<void (const juce::String&)> done)
{
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [callback = std::move (done)] (const juce::FileChooser& fc)
    {
        // A cancel leaves the result as the default juce::File, which is passed on as an empty
        // path.
        if (callback)
            callback (fc.getResult() == juce::File() ? juce::String() : fc.getResult().getFullPathName());
    });
}

void ClosableFileChooser::setChooser (std::unique_ptr<EditorFileChooser> c)
{
    // A request still open on the old chooser is closed first, so its answer is dropped and never
    // reaches its view.
    closeOpen();
    chooser = std::move (c);
}

void ClosableFileChooser::chooseFilesToOpen (const juce::String& title, const juce::String& patterns,
                                             std::function<void (const juce::StringArray&)> done)
{
    // With no chooser put in, nothing is asked and done is never called.
    if (chooser != nullptr)
        chooser->chooseFilesToOpen (title, patterns, gate.ask<const juce::StringArray&> (title, std::move (done)));
}

void ClosableFileChooser::chooseFileToSave (const juce::String& title, const juce::String& patterns,
                                            std::function<void (const juce::String&)> done)
{
    if (chooser != nullptr)
        chooser->chooseFileToSave (title, patterns, gate.ask<const juce::String&> (title, std::move (done)));
}

juce::String ClosableFileChooser::closeOpen()
{
    const auto title = gate.close();
    // The dialog is taken away only when the gate had a request open.
    if (title.isNotEmpty() && chooser != nullptr)
        chooser->close();
    return title;
}

// For example, "*.wav;*.aif" gives "*.wav;*.WAV;*.aif;*.AIF". Patterns already in upper case or
// without letters are not doubled, and empty tokens from ";;" are dropped.
juce::String withUpperCasePatterns (const juce::String& patterns)
{
    juce::StringArray out;
    for (const auto& p : juce::StringArray::fromTokens (patterns, ";", {}))
    {
        out.addIfNotAlreadyThere (p);
        out.addIfNotAlreadyThere (p.toUpperCase());
    }
    out.removeEmptyStrings();
    return out.joinIntoString (";");
}

juce::String importFilePatterns()
{
    return withUpperCasePatterns ("*.wav;*.aif;*.aiff;*.mp3;*.m4a;*.slot");
}
