#include "presets/PresetManagerController.h"

#include "toolkit/VQDialogParts.h"

PresetManagerController::PresetManagerController (PresetDataProvider& p, PresetStore& s, const PMRevealButton::Style& barStyle,
                                                  PresetAlertSink& a, std::unique_ptr<PresetFileChooser> c)
    : provider (&p), store (&s), alerts (&a),
      chooser (c != nullptr ? std::move (c) : std::make_unique<AsyncPresetFileChooser>()),
      style (barStyle)
{
    view = std::make_unique<PresetManagerView> (store, provider->getHostComponent(), this, style);
}

PresetManagerController::~PresetManagerController()
{
    // An open chooser must not call back into a controller being destroyed.
    chooser.reset();
    view.reset();
}

juce::String PresetManagerController::filePatterns()
{
    const juce::String ext (PresetStore::extension);
    return "*." + ext + ";*." + ext.toUpperCase();
}

void PresetManagerController::showCurrentCategory()
{
    view->showCategory (store->getCurrentPreset().category);
}

//==============================================================================
juce::String PresetManagerController::damagedMessage (const juce::String& presetName)
{
    return "\"" + literalDialogText (presetName) + "\" is damaged, or it is not a Tindrel preset. The kit stays as it was.";
}

juce::String PresetManagerController::notDeletedMessage (const juce::String& presetName)
{
    return "\"" + literalDialogText (presetName) + "\" could not be deleted.";
}

juce::String PresetManagerController::notSavedMessage (const juce::String& presetName)
{
    return "\"" + literalDialogText (presetName) + "\" could not be written.";
}

juce::String PresetManagerController::notImportedMessage (const juce::File& file)
{
    return "\"" + literalDialogText (file.getFileName()) + "\" is not a Tindrel preset, or it is damaged.";
}

juce::String PresetManagerController::exportFailedMessage (const juce::File& file)
{
    return "The preset could not be written to\n" + literalDialogText (file.getFullPathName());
}

bool PresetManagerController::loadPreset (int category, int index)
{
    const auto name = store->getPresetName (category, index);
    const auto data = store->loadPresetData (category, index);
    if (data == nullptr)
    {
        // The file changed since the folder was read: gone, cut, or no preset any more.
        alerts->showPresetAlert (damagedTitle, damagedMessage (name));
        view->backgroundClicked();
        return false;
    }
    // A loaded preset closes the browser; closed before the load, it is not among what a load
    // closes with the user's action unfinished. A refused one (newer, or damaged) leaves the
    // bar, the lists and the current preset as they were, and the browser closed as after a
    // load, onto the kit and the processor's alert.
    view->backgroundClicked();
    if (! provider->setState (data->getData(), data->getSize(), name))
        return false;

    const auto categories = store->getCategories();
    const auto categoryName = juce::isPositiveAndBelow (category, categories.size()) ? categories.getReference (category).name
                                                                                     : juce::String();
    provider->presetLoaded (categoryName.hashCode(), store->getPresetName (category, index).hashCode());
    return true;
}

std::unique_ptr<juce::MemoryBlock> PresetManagerController::createStateBlock()
{
    return provider->getState();
}

void PresetManagerController::deletePreset (int category, int index)
{
    const auto name = store->getPresetName (category, index);
    if (store->deletePreset (category, index))
        view->showCategory (category);
    else
        alerts->showPresetAlert (notDeletedTitle, notDeletedMessage (name));
}

void PresetManagerController::saveFailed (const juce::String& presetName)
{
    alerts->showPresetAlert (notSavedTitle, notSavedMessage (presetName));
}

//==============================================================================
void PresetManagerController::importPreset()
{
    juce::Component::SafePointer<PresetManagerView> guard (view.get());
    chooser->chooseFileToOpen (importTitle, filePatterns(), chooserGate.ask<const juce::File&> (importTitle, [this, guard, kit = view->getBrowsedKit()] (const juce::File& file)
    {
        // Cancelled, or the browser (and this controller with it) is gone.
        if (guard == nullptr || file == juce::File())
            return;
        // Chosen for the kit the browser was opened on, which a load has replaced since.
        if (provider->refuseForReplacedKit (kit, notImportedTitle))
        {
            view->backgroundClicked();
            return;
        }
        importFile (file);
    }));
}

void PresetManagerController::importFile (const juce::File& file)
{
    // The browser closes whether or not the file loads, before the load as after a preset's.
    view->backgroundClicked();
    // The store's reader refuses oversized files before reading them and checks the header.
    if (const auto state = PresetStore::loadPresetFile (file))
    {
        if (provider->setState (state->getData(), state->getSize(), file.getFileName()))
        {
            store->setCurrentName (file.getFileName());
            view->refresh();
        }
    }
    else
    {
        alerts->showPresetAlert (notImportedTitle, notImportedMessage (file));
    }
}

void PresetManagerController::exportPreset()
{
    std::shared_ptr<juce::MemoryBlock> state (provider->getState());
    if (state == nullptr)
        return;
    juce::Component::SafePointer<PresetManagerView> guard (view.get());
    chooser->chooseFileToSave (exportTitle, filePatterns(), chooserGate.ask<const juce::File&> (exportTitle, [this, guard, state, kit = view->getBrowsedKit()] (const juce::File& file)
    {
        if (guard == nullptr || file == juce::File())
            return;
        // The state is the kit's the browser was opened on, which a load has replaced since.
        if (provider->refuseForReplacedKit (kit, exportFailedTitle))
        {
            view->backgroundClicked();
            return;
        }
        exportTo (file, *state);
    }));
}

juce::StringArray PresetManagerController::closeForLoad()
{
    juce::StringArray closed;
    if (const auto name = view->closeForLoad(); name.isNotEmpty())
        closed.add (name);
    if (const auto title = chooserGate.close(); title.isNotEmpty())
    {
        if (chooser != nullptr)
            chooser->close();
        closed.add (VQAnswerGate::fileChooserName (title));
    }
    return closed;
}

void PresetManagerController::exportTo (const juce::File& file, const juce::MemoryBlock& state)
{
    // Through a temporary file renamed over the target: a failed write keeps the old file.
    if (! PresetStore::savePresetFile (file, state))
        alerts->showPresetAlert (exportFailedTitle, exportFailedMessage (file));
}

//==============================================================================
void PresetManagerController::presetsChanged (const char* message)
{
    const juce::String text (juce::CharPointer_UTF8 (message != nullptr ? message : ""));
    if (text == "p")
    {
        const auto current = store->getCurrentPreset();
        juce::String categoryName;
        if (current.valid)
        {
            const auto categories = store->getCategories();
            if (juce::isPositiveAndBelow (current.category, categories.size()))
                categoryName = categories.getReference (current.category).name;
        }
        store->rescan();
        store->selectPresetByName (categoryName, current.name);
        view->reloadCategories (store->getCurrentPreset());
        return;
    }
    if (text == "r")
    {
        const int last = store->getNumCategories() - 1;
        store->scanCategory (last, false);
        view->showCategory (last);
        return;
    }

    juce::MemoryOutputStream decoded;
    if (text.isEmpty() || ! juce::Base64::convertFromBase64 (decoded, text))
        return;
    if (const auto state = PresetStore::parsePresetData (decoded.getData(), (int) decoded.getDataSize()))
    {
        // Named as the bar would show it, so a refusal is told as a damaged preset.
        if (provider->setState (state->getData(), state->getSize(), importedName))
        {
            store->setCurrentName (importedName);
            view->refresh();
        }
    }
}

//==============================================================================
PMRevealButton::Style presetBarStyle (AssetArchive& archive)
{
    // Through the archive's own loaders, which refuse what they cannot trust.
    const auto image = [&archive] (const char* name) { return loadArchiveImage (archive, name); };
    PMRevealButton::Style s;
    s.font = loadArchiveFontSized (archive, "Fonts/Inter-Regular.ttf", 12.0f, 0.01f);
    s.fontHeight = 12.0f;
    s.background = image ("Mainview/m_btn_presets.png");
    s.textColour = 0xffdebb79;
    s.dimmedColour = 0x80d4b679;
    s.leftNormal = image ("Mainview/m_btn_preset_left.png");
    s.leftPressed = image ("Mainview/m_btn_preset_left_mousedown.png");
    s.leftDisabled = image ("Mainview/m_btn_preset_left_disabled.png");
    s.rightNormal = image ("Mainview/m_btn_preset_right.png");
    s.rightPressed = image ("Mainview/m_btn_preset_right_mousedown.png");
    s.rightDisabled = image ("Mainview/m_btn_preset_right_disabled.png");
    s.arrowWidth = 6.0f;
    s.arrowHeight = 9.0f;
    s.hasImages = true;
    return s;
}
