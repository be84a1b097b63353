#include "presets/PresetManagerView.h"

namespace
{
// The header band and the two columns; w and h are the panel's size.
constexpr int frameBand = 16;
constexpr int shadowBorder = 11;

int categoryColumnWidth (int w) { return (int) ((float) (w - 32) * 0.4f); }
}

bool presetrules::isDeletable (const PresetEntry& entry)
{
    // A sub-folder that is itself named "User Presets" is still a sub-folder.
    const auto folder = juce::File (entry.path).getParentDirectory();
    return entry.isUser && folder.getFileName() == "User Presets"
        && folder.getParentDirectory().getFileName() != "User Presets";
}
bool presetrules::canSaveOver (const PresetEntry& current) { return current.valid && current.isUser; }

//==============================================================================
PresetManagerView::PresetManagerView (PresetStore* s, juce::Component* host, Delegate* d,
                                      const PMRevealButton::Style& barStyle)
    : dialogue (this, this), saveAs (this), delegate (d), bar (this, barStyle), background (this),
      categoryList (this, categoryListId), presetList (this, presetListId), panel (this),
      store (s), parent (host)
{
    fillCategoryList();
    categoryViewport.setList (&categoryList);
    presetViewport.setList (&presetList);
    addAndMakeVisible (categoryViewport);
    addAndMakeVisible (presetViewport);

    categoryCaption = pmImage (PMImage::captionCategory);
    presetCaption = pmImage (PMImage::captionPreset);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = pmImage ((PMImage) ((int) PMImage::frameTopLeft + (int) i));

    const auto current = store->getCurrentPreset();
    if (current.valid)
        showCategory (current.category);
    showPresetName (current);
    addAndMakeVisible (panel);
}

PresetManagerView::~PresetManagerView()
{
    backgroundClicked();
}

void PresetManagerView::fillCategoryList()
{
    const auto current = store->getCurrentPreset();
    categoryList.clear();
    for (const auto& c : store->getCategories())
        categoryList.addItem (std::make_unique<PMList::Item> (c.name, c.index, false,
                                                              current.valid && c.index == current.category,
                                                              &categoryList, categoryList.getFont()));
}

//==============================================================================
void PresetManagerView::showCategory (int c)
{
    const int previous = shownCategory;
    if (c != shownCategory)
    {
        categoryList.setSelectedRow (c);
        shownCategory = c;
        categoryViewport.updateContentSize (false);
    }

    const auto categories = store->getCategories();
    const auto current = store->getCurrentPreset();
    presetList.clear();
    if (juce::isPositiveAndBelow (c, categories.size()))
    {
        for (const auto& e : categories.getReference (c).presets)
        {
            const bool selected = current.valid && current.category == c && current.index == e.index;
            presetList.addItem (std::make_unique<PMList::Item> (e.name, e.index, presetrules::isDeletable (e), selected,
                                                                &presetList, presetList.getFont()));
        }
    }
    showPresetName (current);
    presetViewport.updateContentSize (c == previous);
    presetList.resized();
}

void PresetManagerView::showPresetName (const PresetEntry& entry)
{
    bar.setEntry (entry);
    bar.getLeftArrow().setButtonEnabled (hasPreviousPreset());
    bar.getRightArrow().setButtonEnabled (hasNextPreset());
    panel.getSaveButton().setButtonEnabled (presetrules::canSaveOver (entry));
}

void PresetManagerView::refresh()
{
    showPresetName (store->getCurrentPreset());
    presetList.setSelectedRow (-1);
}

void PresetManagerView::reloadCategories (const PresetEntry& entry)
{
    fillCategoryList();
    categoryViewport.setList (&categoryList);
    presetViewport.setList (&presetList);
    categoryViewport.updateContentSize (false);
    presetViewport.updateContentSize (false);
    categoryList.resized();
    presetList.resized();
    showPresetName (entry);
}

void PresetManagerView::selectCurrentRow()
{
    const auto current = store->getCurrentPreset();
    presetList.setSelectedRow (current.valid && current.category == shownCategory ? current.index : -1);
}

//==============================================================================
void PresetManagerView::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> pieces[] = {
        { 0, 0, frameBand, frameBand }, { frameBand, 0, w - 32, frameBand }, { w - frameBand, 0, frameBand, frameBand },
        { w - frameBand, frameBand, frameBand, h - 32 }, { w - frameBand, h - frameBand, frameBand, frameBand },
        { frameBand, h - frameBand, w - 32, frameBand }, { 0, h - frameBand, frameBand, frameBand },
        { 0, frameBand, frameBand, h - 32 }, { frameBand, frameBand, w - 32, h - 32 },
    };
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i].isValid())
            g.drawImage (frame[i], pieces[i].toFloat());

    // The header band: rounded at the top only.
    const auto band = juce::Rectangle<float> (12.0f, 12.0f, (float) (w - 24), 40.0f);
    juce::Path header;
    header.addRoundedRectangle (band.getX(), band.getY(), band.getWidth(), band.getHeight(),
                                juce::jmin (band.getWidth() / 2.0f, 2.0f), juce::jmin (band.getWidth() / 2.0f, 2.0f),
                                true, true, false, false);
    g.setColour (juce::Colour (0xff141414));
    g.fillPath (header);

    const int presetX = categoryColumnWidth (w) + 36;
    g.drawImage (categoryCaption, { 19.0f, 60.0f, 41.0f, 7.0f });
    g.drawImage (presetCaption, { (float) presetX, 60.0f, 30.0f, 7.0f });

    g.setColour (juce::Colour (0xff2b2b2b));
    g.fillRoundedRectangle (19.0f, 70.0f, (float) (categoryColumnWidth (w) + 10), (float) (h - 91), 2.0f);
    g.fillRoundedRectangle ((float) presetX, 70.0f, (float) ((int) ((float) (w - 32) * 0.6f) - 24), (float) (h - 91), 2.0f);
}

void PresetManagerView::resized()
{
    const int w = getWidth(), h = getHeight();
    if (parent != nullptr)
        background.setBounds (parent->getLocalBounds());
    panel.setBounds (23, 20, w - 45, 24);
    categoryViewport.setBounds (19, 71, categoryColumnWidth (w) + 8, h - 91);
    presetViewport.setBounds (categoryColumnWidth (w) + 36, 71, (int) ((float) (w - 32) * 0.6f) - 26, h - 91);
    const auto overlay = juce::Rectangle<int> (13, 13, w - 26, h - 26);
    saveAs.setBounds (overlay);
    dialogue.setBounds (overlay);
}

bool PresetManagerView::hitTest (int x, int y)
{
    // Presses on the frame's shadow fall through to the dimming layer, which closes the browser.
    return getLocalBounds().reduced (shadowBorder).contains (x, y);
}

//==============================================================================
void PresetManagerView::openBrowser()
{
    if (parent == nullptr)
        return;
    browsedKit = delegate != nullptr ? delegate->getKitStamp() : 0;
    background.setBounds (0, 0, parent->getWidth(), parent->getHeight());
    parent->addAndMakeVisible (background);
    parent->addAndMakeVisible (this);
}

bool PresetManagerView::hasNextPreset() { return store->hasNext(); }
bool PresetManagerView::hasPreviousPreset() { return store->hasPrevious(); }

void PresetManagerView::nextPreset() { step (1); }
void PresetManagerView::previousPreset() { step (-1); }

void PresetManagerView::step (int direction)
{
    // Empty categories are stepped over; the preset becomes current only once it has loaded, so a
    // preset that fails to load leaves the bar and the lists as they were. The next step the same
    // way starts from the refused preset's place, though, or the arrow would refuse the same one
    // forever; a step the other way starts from the preset shown.
    int c = 0, i = 0;
    if (! store->findNeighbour (direction, c, i) || delegate == nullptr)
        return;
    if (! delegate->loadPreset (c, i))
    {
        store->stepOver (direction, c, i);
        showPresetName (store->getCurrentPreset());
        return;
    }
    store->selectPreset (c, i);
    if (c != shownCategory)
        showCategory (c);
    else
        selectCurrentRow();
    showPresetName (store->getCurrentPreset());
}

void PresetManagerView::backgroundClicked()
{
    saveAs.discardPendingState();
    removeChildComponent (&saveAs);
    removeChildComponent (&dialogue);
    if (parent != nullptr)
    {
        parent->removeChildComponent (this);
        parent->removeChildComponent (&background);
    }
}

juce::String PresetManagerView::closeForLoad()
{
    juce::String held;
    if (saveAs.getParentComponent() == this)
        held = "Save as";
    else if (dialogue.getParentComponent() == this)
        held = "the question \"" + dialogue.getTitleLabel().getText() + "\"";
    else if (isOpen())
        held = "the preset browser";
    backgroundClicked();
    return held;
}

void PresetManagerView::rowSelected (int listId, int row)
{
    // A pick puts the arrows back on the current preset, whatever an arrow refused before.
    store->resetStepOrigin();
    if (listId == presetListId)
    {
        if (delegate != nullptr && delegate->loadPreset (shownCategory, row))
            store->selectPreset (shownCategory, row);
        else
            selectCurrentRow(); // the list marked the row when it was clicked; a failed load takes that back
        showPresetName (store->getCurrentPreset());
        return;
    }
    const int scrolledTo = categoryViewport.getViewPositionY();
    showCategory (row);
    categoryViewport.setViewPosition (0, scrolledTo);
}

void PresetManagerView::deleteRequested (int listId, int row)
{
    if (listId != presetListId)
        return;
    dialogue.ask ("Delete preset?", store->getPresetName (shownCategory, row), shownCategory, row);
}

void PresetManagerView::dialogueClosed (int, int button, int category, int row)
{
    if (button == PMModalDialogue::deleteButtonId && delegate != nullptr)
        delegate->deletePreset (category, row);
}

//==============================================================================
void PresetManagerView::saveAsClicked()
{
    if (delegate == nullptr)
        return;
    auto state = delegate->createStateBlock();
    if (state == nullptr)
        return;
    // The store lists its "User Presets" root last: new presets go there.
    saveAs.begin (store->getCurrentPreset(), std::move (state), store->getNumCategories() - 1);
    addAndMakeVisible (saveAs);
    saveAs.getNameField().grabKeyboardFocus();
}

void PresetManagerView::saveClicked()
{
    const auto current = store->getCurrentPreset();
    if (! presetrules::canSaveOver (current) || delegate == nullptr)
        return;
    // The browser, and the name it shows, are for the kit it was opened on. The state is taken
    // first: the kit is asked after it, so that a load that begins in between, whose bytes a
    // state taken during it would be, is found too.
    auto state = delegate->createStateBlock();
    if (delegate->refuseForReplacedKit (browsedKit, notSavedTitle))
    {
        backgroundClicked();
        return;
    }
    if (state == nullptr || ! store->savePreset (*state, current.name, current.category))
        delegate->saveFailed (current.name);
}

void PresetManagerView::importClicked()
{
    if (delegate != nullptr)
        delegate->importPreset();
}

void PresetManagerView::exportClicked()
{
    if (delegate != nullptr)
        delegate->exportPreset();
}

bool PresetManagerView::presetNameExists (int category, const juce::String& name)
{
    // Compared with the name the lists would show once saved, so "My.Kit" finds "MyKit".
    const auto shown = PresetStore::shownPresetName (name);
    const auto categories = store->getCategories();
    if (shown.isEmpty() || ! juce::isPositiveAndBelow (category, categories.size()))
        return false;
    for (const auto& e : categories.getReference (category).presets)
        if (e.name == shown)
            return true;
    return false;
}

void PresetManagerView::closeSaveAs()
{
    removeChildComponent (&saveAs);
}

void PresetManagerView::savePreset (int category, const juce::String& name, juce::MemoryBlock& state)
{
    // The state is the kit's the browser opened on; saved after a load replaced it, the name
    // would be shown over the kit in its place. The browser is for that kit too.
    if (delegate != nullptr && delegate->refuseForReplacedKit (browsedKit, notSavedTitle))
    {
        backgroundClicked();
        return;
    }
    const bool saved = store->savePreset (state, name, category);
    removeChildComponent (&saveAs);
    showCategory (category);
    if (! saved && delegate != nullptr)
        delegate->saveFailed (name);
}
