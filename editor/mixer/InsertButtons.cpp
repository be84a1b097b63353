#include "editor/mixer/InsertButtons.h"

#include "dsp/EffectFactory.h"
#include "dsp/MixerEngine.h"
#include "editor/window/EditorBase.h"
#include "editor/window/EditorShared.h"
#include "toolkit/AssetArchive.h"

namespace insertmenu
{
EffectTypeCode codeForRow (int row) noexcept
{
    return row >= 1 && row <= (int) menuOrder.size() ? effectTypeCodes[(size_t) menuOrder[(size_t) (row - 1)]] : 0;
}

int rowForCode (EffectTypeCode code) noexcept
{
    for (int row = 1; row < numRows; ++row)
        if (codeForRow (row) == code)
            return row;
    return 0;
}

juce::String rowText (int row)
{
    const auto code = codeForRow (row);
    return code == 0 ? juce::String ("No Effect") : VQEffectTypeName (code);
}

juce::Rectangle<int> listBounds (juce::Point<int> anchor, int editorWidth, int editorHeight, int listHeight) noexcept
{
    constexpr int margin = 8;
    int x = juce::jmax (anchor.x, margin);
    if (editorWidth - margin < x + InsertButtons::listWidth)
        x = editorWidth - InsertButtons::listWidth - margin;
    int y = anchor.y;
    if (y + listHeight > editorHeight - margin)
        y = editorHeight - margin - listHeight;
    // A list taller than the editor keeps its top row reachable.
    return { x, juce::jmax (0, y), InsertButtons::listWidth, listHeight };
}

NameFit fitName (const juce::Font& font, const juce::String& name, float width)
{
    const float spacing = font.getExtraKerningFactor(), unspaced = juce::jmin (0.0f, spacing);
    const auto shortened = shortName (name);
    for (const auto& text : { name, shortened })
        for (float height = font.getHeight(); height >= minNameHeight - 0.001f; height -= 0.5f)
            // Letters set closer read better than smaller ones, so the spacing goes first.
            for (const float kerning : { spacing, unspaced })
            {
                const auto f = font.withHeight (height).withExtraKerningFactor (kerning);
                if (f.getStringWidthFloat (text) <= width)
                    return { f, text };
            }
    return { font.withHeight (minNameHeight).withExtraKerningFactor (unspaced), shortened };
}

juce::String shortName (const juce::String& name)
{
    return name == "Stereo Spread" ? juce::String ("Spread") : name;
}
}

void InsertNameButton::drawDefaultButton (juce::Graphics& g)
{
    const auto area = getLocalBounds().withTrimmedTop (1).toFloat().reduced (insertmenu::nameMargin, 0.0f);
    const auto fit = insertmenu::fitName (font, text, area.getWidth());
    g.setFont (fit.font);
    g.setColour (juce::Colour (pressed ? 0x7f000000u : 0xff000000u));
    g.drawText (fit.text, area, juce::Justification::centred, true);
}

InsertButtons::~InsertButtons()
{
    for (auto& list : effectLists)
        if (list.isShown())
            list.hide();
}

void InsertButtons::build (juce::Component* editorComponent, Delegate* owner)
{
    editor = editorComponent;
    delegate = owner;
    auto* archive = assetsOf (editor);
    const auto image = [archive] (const char* name) { return archive != nullptr ? loadArchiveImage (*archive, name) : juce::Image(); };
    const auto font = [archive] (const juce::String& name, float height, float kerning)
    {
        return archive != nullptr ? loadArchiveFontSized (*archive, name.toRawUTF8(), height, kerning)
                                  : juce::Font (height).withExtraKerningFactor (kerning);
    };

    panelOnImage = image ("Mainview/m_bg_fx-window_on.png");
    panelOffImage = image ("Mainview/m_bg_fx-window_off.png");

    auto rowStyle = GenericList::makeItemStyle ([&font] (const juce::String& name) { return font (name, 14.0f, 0.0f); });
    rowStyle.textStyle.offset.x = 15.0f;
    for (auto& list : effectLists)
    {
        list.applyStyle (GenericList::defaultStyle(), editor, this);
        // How a load that closes it names it to the user.
        list.setName ("the effect list");
        for (int row = 0; row < insertmenu::numRows; ++row)
            list.addItem (new VQListItem (insertmenu::rowText (row), rowStyle, -1));
        list.updateContent();
    }

    const auto dropdown = image ("Mainview/m_btn_fx-dropdown_default.png");
    for (int i = 0; i < 2; ++i)
    {
        auto& name = nameButtons[(size_t) i];
        name.setImages ({}, 10.0f, 10.0f);
        name.setFont (font ("Fonts/RobotoCondensed-Regular.ttf", 12.0f, 0.02f));
        name.onClick = [this, i] (VQButton*) { nameClicked (i); };
        addAndMakeVisible (name);

        auto& drop = dropdownButtons[(size_t) i];
        // Only the first dropdown has a pressed look; the second dims while pressed.
        drop.setImages (dropdown, 16.0f, 18.0f, i == 0 ? image ("Mainview/m_btn_fx-dropdown_mousedown.png") : juce::Image());
        drop.onClick = [this, i] (VQButton*) { openList (i); };
        addAndMakeVisible (drop);

        auto& bypass = bypassSwitches[(size_t) i];
        const auto bypassImage = image ("Mainview/m_btn_fx-bypass_default.png");
        bypass.setup (bypassImage, bypassImage, false, nullptr);
        bypass.pressedImage = image ("Mainview/m_btn_fx-bypass_mousedown.png");
        bypass.onChange = [this, i] (VQSwitchButton* s, bool bypassed)
        {
            const auto kit = gestureKit (editor);
            if (kitReplaced (editor, kit))
                keepShowing (*s, ! bypassed);
            else if (delegate != nullptr)
                delegate->setInsertBypassed (i, bypassed, kit);
            repaint();
        };
        addAndMakeVisible (bypass);
    }
    refreshLabels();
}

void InsertButtons::setInsertType (int insert, int typeCode)
{
    if (! juce::isPositiveAndBelow (insert, 2))
        return;
    effectLists[(size_t) insert].selectItem (insertmenu::rowForCode ((EffectTypeCode) (uint32_t) typeCode));
    refreshLabels();
}

int InsertButtons::getSelectedRow (int insert) const
{
    const auto& list = effectLists[(size_t) insert];
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItem (i)->selected)
            return list.getItem (i)->index;
    return -1;
}

int InsertButtons::getListHeight() const
{
    const auto& list = effectLists[0];
    return (int) ((list.style.rowHeight + list.style.rowGap) * (float) insertmenu::numRows + 2.0f * list.cornerWidth + 20.0f);
}

void InsertButtons::refreshLabels()
{
    for (int i = 0; i < 2; ++i)
    {
        const int row = getSelectedRow (i);
        // An empty insert has nothing to bypass.
        bypassSwitches[(size_t) i].setInterceptsMouseClicks (row != 0, row != 0);
        nameButtons[(size_t) i].setText (row > 0 ? insertmenu::rowText (row) : juce::String ("No Effect"));
    }
    repaint();
}

void InsertButtons::paint (juce::Graphics& g)
{
    const auto offset = secondInsertOffset();
    for (int i = 0; i < 2; ++i)
    {
        const bool active = ! bypassSwitches[(size_t) i].on && getSelectedRow (i) >= 1;
        const auto& image = active ? panelOnImage : panelOffImage;
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, 88.0f, 24.0f) + (i == 0 ? juce::Point<float>() : offset.toFloat());
        if (image.isValid())
            g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    }
}

void InsertButtons::resized()
{
    const auto offset = secondInsertOffset();
    for (int i = 0; i < 2; ++i)
    {
        const auto o = i == 0 ? juce::Point<int>() : offset;
        bypassSwitches[(size_t) i].setBounds (o.x + 3, o.y + 3, 16, 18);
        nameButtons[(size_t) i].setBounds (o.x + 19, o.y + 3, 50, 18);
        dropdownButtons[(size_t) i].setBounds (o.x + 69, o.y + 3, 16, 18);
    }

    if (editor == nullptr)
        return;
    const auto origin = editor->getLocalPoint (this, juce::Point<int>());
    const int h = getListHeight();
    effectLists[0].setBounds (origin.x + 3, origin.y + 3, listWidth, h);
    effectLists[1].setBounds (origin.x + offset.x + 3, origin.y + offset.y + 3, listWidth, h);
}

void InsertButtons::openList (int insert)
{
    if (editor == nullptr)
        return;
    // Both lists open at the same point, whatever the layout.
    const auto anchor = editor->getLocalPoint (this, juce::Point<int> (-40, 20));
    auto& list = effectLists[(size_t) insert];
    list.setBounds (insertmenu::listBounds (anchor, editor->getWidth(), editor->getHeight(), getListHeight()));
    list.show();
}

void InsertButtons::nameClicked (int insert)
{
    if (getSelectedRow (insert) == 0)
        openList (insert);
    else
        openEditor (insert);
}

void InsertButtons::openEditor (int insert)
{
    if (delegate != nullptr)
        delegate->openEffectEditor (insert, delegate->getInsertLocation(), delegate->getOwnerIndex(), insert, this);
}

void InsertButtons::listItemSelected (VQList* list, VQListItem* row)
{
    const int insert = list == &effectLists[1] ? 1 : 0;
    // The list was opened for an insert of a kit that a load may have replaced since: the pick
    // would go to the insert of the kit in its place. The list marked the row picked; the refresh
    // after the load shows the loaded insert's.
    {
        const auto kit = effectLists[(size_t) insert].getOpenedKit();
        const ModelAtRest rest (editor, kit, "**Insert not changed**");
        if (! rest)
        {
            list->hide();
            return;
        }
        const auto code = row != nullptr ? insertmenu::codeForRow (row->index) : 0;
        if (delegate != nullptr)
            delegate->setInsertEffect (insert, code, kit);
    }
    list->hide();
    // A new effect opens at once; for "No Effect" the owner finds no effect and opens nothing.
    openEditor (insert);
    refreshLabels();
}

void InsertButtons::paramChanged (int value, int insertIndex)
{
    if (juce::isPositiveAndBelow (insertIndex, 2))
    {
        bypassSwitches[(size_t) insertIndex].on = value != 0;
        bypassSwitches[(size_t) insertIndex].repaint();
    }
    repaint();
}

//==============================================================================
namespace insertrow
{
void openEditor (MixerEngine* mixer, EffectDelegate* effects, InsertLocation location, int owner, int insert,
                 EffectContainerParamDelegate* buttons)
{
    if (insert < 0 || mixer == nullptr || effects == nullptr)
        return;

    // A state load on the host's thread may free the effect at any moment, but not while the
    // insert lock is held: the panel takes what it needs from the effect there, and the generation
    // read with it later tells the popup whether that effect is still in place. The panel's art
    // is built afterwards, outside the lock.
    VQMixerEffectEditor* panel = nullptr;
    uint32_t generation = 0;
    {
        const juce::ScopedLock hold (mixer->getInsertLock());
        if (auto* effect = mixer->getInsertEffect (location, owner, insert))
        {
            panel = effect->createEditor();
            generation = mixer->getInsertGeneration();
        }
    }
    if (panel != nullptr)
        effects->showEffectEditor (panel, (int) location, owner, insert, buttons, generation);
}

void setBypassed (juce::Component* editor, uint32_t kit, MixerEngine* mixer, InsertLocation location, int owner, int insert,
                  bool bypassed)
{
    if (const ModelAtRest rest (editor, kit); rest && mixer != nullptr)
        mixer->setInsertBypassed (location, owner, insert, bypassed);
}

void setEffect (juce::Component* editor, uint32_t kit, MixerEngine* mixer, InsertLocation location, int owner, int insert,
                EffectTypeCode code)
{
    // The new effect is built inside the hold: a load begun on the host's thread meanwhile waits
    // and replaces it, and one already begun, or ended on another kit, refuses the pick.
    const ModelAtRest rest (editor, kit);
    if (mixer == nullptr || ! rest)
        return;
    switch (location)
    {
        case insertOnChannel:
            code != 0 ? mixer->setChannelInsertEffect (code, owner, insert) : mixer->removeChannelInsertEffect (owner, insert);
            break;
        case insertOnBus:
            code != 0 ? mixer->setBusInsertEffect (code, owner, insert) : mixer->removeBusInsertEffect (owner, insert);
            break;
        case insertOnMain:
            code != 0 ? mixer->setMainInsertEffect (code, insert) : mixer->removeMainInsertEffect (insert);
            break;
        default:
            break;
    }
}
} // namespace insertrow
