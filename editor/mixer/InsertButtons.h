#pragma once

#include "dsp/EffectTypes.h"
#include "editor/mixer/EffectDelegate.h"
#include "editor/window/EditorBase.h"
#include "toolkit/VQButtons.h"
#include "toolkit/VQList.h"

#include <array>

class MixerEngine;

// The insert menu: row 0 is "No Effect", rows 1..10 the ten effect types in the order a
// musician reaches for them, which is not the order of the mixer's code list.
namespace insertmenu
{
constexpr int numRows = 11;
// Row r (1..10) stands for entry menuOrder[r - 1] of effectTypeCodes.
constexpr std::array<int, 10> menuOrder { 0, 3, 2, 4, 7, 9, 8, 5, 1, 6 };

// 0 for row 0 and for rows outside the menu.
EffectTypeCode codeForRow (int row) noexcept;
// 0 ("No Effect") for 0, -1 (an empty insert in stored state) and any code not in the menu.
int rowForCode (EffectTypeCode code) noexcept;
juce::String rowText (int row);

// Where a dropdown list of the given height opens: anchor is the point (-40, 20) of the button
// row in editor coordinates; the list is 140 wide and stays 8 pixels inside the editor.
juce::Rectangle<int> listBounds (juce::Point<int> anchor, int editorWidth, int editorHeight, int listHeight) noexcept;

// The name button's sides touch the bypass and menu icons: its text keeps this far inside them,
// and is never set smaller than minNameHeight, below which it stops reading at 100 %.
constexpr float nameMargin = 3.0f;
constexpr float minNameHeight = 10.0f;

struct NameFit
{
    juce::Font font;
    juce::String text;
};

// How a name is set into `width` pixels: in the button's font when it fits; otherwise without
// its extra letter spacing, then smaller by half pixels down to minNameHeight; a name too long
// for all of them is set in its short form (shortName), fitted the same way; when even that does
// not fit, the drawing cuts it with an ellipsis.
NameFit fitName (const juce::Font& font, const juce::String& name, float width);
// The shorter word a long effect name is known by; other names as they are.
juce::String shortName (const juce::String& name);
}

// An insert's name, set between the bypass and menu icons with a margin from both (see fitName).
class InsertNameButton : public VQTextButton
{
public:
    void drawDefaultButton (juce::Graphics& g) override;
};

// The two insert positions of a mixer strip: per insert a bypass switch, a name button showing
// the effect there and a dropdown that lists "No Effect" and the ten types. Choosing a type
// places it through the owner and opens its editor; clicking the name opens the effect already
// there, unless a load has replaced the kit since the list opened (the user is told). The
// insert's type lives in the mixer; the owner mirrors it here with setInsertType.
// 177 pixels and wider: the inserts side by side; narrower: stacked (88 x 48).
// Message thread only.
class InsertButtons : public juce::Component,
                      public VQList::Delegate,
                      public EffectContainerParamDelegate
{
public:
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void openEffectEditor (int insert, int location, int owner, int insertAgain,
                                       EffectContainerParamDelegate* buttons) = 0;
        // Both for the insert of the kit `kit` was taken on (see kitStamp): nothing once a load
        // has replaced it. Code 0 removes the insert's effect.
        virtual void setInsertBypassed (int insert, bool bypassed, uint32_t kit) = 0;
        virtual void setInsertEffect (int insert, EffectTypeCode code, uint32_t kit) = 0;
        // InsertLocation of the owner: 0 channel strip, 1 send bus, 2 main.
        virtual int getInsertLocation() = 0;
        // The channel or bus index of the owner.
        virtual int getOwnerIndex() = 0;
    };

    static constexpr int listWidth = 140;

    InsertButtons() = default;
    ~InsertButtons() override;

    // Once, by the owner: art and fonts from the editor's archive; the lists become popups of
    // the editor.
    void build (juce::Component* editorComponent, Delegate* owner);

    // typeCode: the insert's effect type, -1 or 0 for none.
    void setInsertType (int insert, int typeCode);
    void refreshLabels();
    // Shown in the effect's row, -1 while the owner has not set the type yet.
    int getSelectedRow (int insert) const;
    int getListHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void listItemSelected (VQList* list, VQListItem* row) override;
    void paramChanged (int value, int insertIndex) override;

    juce::Image panelOnImage, panelOffImage;
    juce::Component* editor = nullptr;
    Delegate* delegate = nullptr;
    std::array<InsertNameButton, 2> nameButtons;
    std::array<VQSwitchButton, 2> bypassSwitches;
    std::array<VQButton, 2> dropdownButtons;
    std::array<KitStamped<GenericList>, 2> effectLists;

private:
    bool isWide() const noexcept { return getWidth() >= 91; }
    juce::Point<int> secondInsertOffset() const noexcept { return isWide() ? juce::Point<int> (88, 0) : juce::Point<int> (0, 24); }
    void openList (int insert);
    void nameClicked (int insert);
    void openEditor (int insert);

    JUCE_DECLARE_NON_COPYABLE (InsertButtons)
};

// What every owner of an insert row (a slot card, a send bus, the main strip) does for it: the
// same mixer calls, told apart only by the owner's location and channel or bus index.
namespace insertrow
{
// Opens the panel of the insert's effect in the mixer view's popup; nothing for an empty insert.
// Safe while a state load on the host's thread replaces the insert: the panel is built under the
// mixer's insert lock.
void openEditor (MixerEngine* mixer, EffectDelegate* effects, InsertLocation location, int owner, int insert,
                 EffectContainerParamDelegate* buttons);
// Both refused, changing nothing, while a state load runs in the processor of `editor` or once
// one has replaced the kit `kit` was taken on: the load replaces every insert.
void setBypassed (juce::Component* editor, uint32_t kit, MixerEngine* mixer, InsertLocation location, int owner, int insert,
                  bool bypassed);
// Code 0 removes the insert's effect.
void setEffect (juce::Component* editor, uint32_t kit, MixerEngine* mixer, InsertLocation location, int owner, int insert,
                EffectTypeCode code);
} // namespace insertrow
