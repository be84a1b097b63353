#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The pieces of the editor's modal dialog that do not depend on the popup view: its text markup,
// its embedded fonts and frame, its option buttons and its layout. Message thread only.

// Regular, bold and italic faces of one size.
struct DialogFontSet
{
    juce::Font regular, bold, italic;

    // The framework clamps font heights to 0.1 .. 10000.
    DialogFontSet withHeight (float height) const;
};

// Dialog texts are markup, so a name in one would lose its stars and underscores, and the text
// beside it could pair up with them: every name put into a dialog text (a file, folder, preset or
// slot name, a path, anything typed or read from a file) goes in through literalDialogText. It
// puts dialogMarkupEscape before each '*', '_' and escape character; the markup shows an escaped
// character as it is and never takes it for part of a marker. The escape is a control character,
// so no text of the system's own, and no name worth showing, holds it by accident.
constexpr juce::juce_wchar dialogMarkupEscape = 0x10;
juce::String literalDialogText (const juce::String& text);

// "**bold**" and "__italic__": the markers are removed and the runs get the set's fonts. Each marker
// is searched for over the whole text on its own; a lone marker or an empty pair ends the search for
// that marker and stays in the text. A span that overlaps one already emitted is left out, so no
// character is written twice; its markers then stay visible. Markers are made of unescaped
// characters only; an escape shows the character after it as plain text, and one that ends the
// text shows nothing.
juce::AttributedString parseDialogMarkup (const juce::String& text, const DialogFontSet& fonts);

// Word wrapping never breaks inside a word, so a word wider than the text (a long file or preset
// name without spaces) would run out of the dialog: each such word gets line breaks, as few as
// fit, measured in the widest of the set's faces. Other words, and every character, stay; a break
// never falls inside a markup marker, nor between an escape and its character, and an escape takes
// no width. Linear in the text's length.
juce::String breakOverlongWords (const juce::String& text, const DialogFontSet& fonts, float maxWidth);

// The process-wide dialog fonts and frame, held through juce::SharedResourcePointer so that they
// are released when the last dialog goes, before JUCE shuts down.
class DialogResources
{
public:
    DialogResources();

    DialogFontSet textSet;   // Roboto Mono Regular, Bold, Italic at 17
    DialogFontSet optionSet; // Roboto Mono Medium, Bold, Medium Italic at 14
    juce::Image frameImage;  // 164 x 148, drawn at half its pixel size

private:
    juce::Typeface::Ptr regular, medium, bold, italic, mediumItalic;
};

// The dialog's frame cut into nine slices at fixed borders and stretched to any size.
class NineSliceFrame
{
public:
    void slice (const juce::Image& source);
    void render (int width, int height);
    const juce::Image& getImage() const { return composed; }
    bool hasSlices() const { return slices[4].isValid() || slices[0].isValid(); }

    // Logical pixels; the source image has sourceScale pixels per logical pixel.
    static constexpr int borderLeft = 32, borderRight = 48, borderTop = 32, borderBottom = 40;
    static constexpr int insetTop = 8, insetRight = 32, insetBottom = 32, insetLeft = 8;
    static constexpr float sourceScale = 2.0f;

private:
    juce::Image slices[9];
    juce::Image composed;
};

// One button of the dialog. Its click callback may delete the button: nothing in the button is
// touched after the callback is called.
class VQDialogOptionButton : public juce::Component
{
public:
    VQDialogOptionButton (int value, juce::AttributedString label, juce::Colour fill, juce::Colour outline);

    int getValue() const { return value; }
    bool isPressed() const { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void (int)> onClick;

private:
    int value;
    juce::AttributedString label;
    bool pressed = false;
    juce::Colour fill, outline;
};

// Where everything of a shown dialog goes, in the dialog's own coordinates except for bounds.
struct DialogLayout
{
    static constexpr int contentWidth = 264;
    static constexpr int textWidth = 248;
    static constexpr int optionHeight = 40;

    int width = 0, height = 0;
    int firstOptionY = 0;
    std::optional<juce::Rectangle<int>> indicator;
    std::vector<juce::Rectangle<int>> options;
    juce::Rectangle<float> titleArea, messageArea;
    juce::Rectangle<int> bounds; // in the parent, so that the content rectangle is centred
};

DialogLayout layoutDialog (float titleHeight, int titleLines, std::optional<float> messageHeight, size_t numOptions,
                           int buttonWidth, bool withIndicator, int parentWidth, int parentHeight);

// Clicks in the outer 20 pixels, where the frame holds its shadow, pass through the dialog.
bool dialogHitTest (int x, int y, int width, int height);
