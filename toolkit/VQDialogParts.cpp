/*
 * Implements the dialog's building blocks. It escapes names, breaks overlong words and parses the
 * bold and italic markup into an AttributedString. It loads the embedded typefaces and frame image
 * once per process, cuts the image into nine slices and stretches them to any size. It also
 * handles the option button's pressing and drawing, and computes the layout and the hit area. Text
 * goes escape, then break, then parse, and all three treat an escape with the character after it
 * as one shown character. layoutDialog is arithmetic only: measured text heights and the parent
 * size in, rectangles out.
 */
#include "toolkit/VQDialogParts.h"

#include "DialogData.h"

#include <algorithm>

DialogFontSet DialogFontSet::withHeight (float height) const
{
    // Only the height changes; each face keeps its typeface and style.
    return { regular.withHeight (height), bold.withHeight (height), italic.withHeight (height) };
}

juce::String literalDialogText (const juce::String& text)
{
    juce::String result;
    // The eight spare bytes leave room for a few escapes; more still fit, since the string grows
    // as needed.
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // The escape itself is escaped too, so a name holding one comes back unchanged; "a_b" gets
        // an escape before the underscore and shows as "a_b" in plain text.
        if (c == '*' || c == '_' || c == dialogMarkupEscape)
            result << juce::String::charToString (dialogMarkupEscape);
        result << juce::String::charToString (c);
    }
    return result;
}

juce::String breakOverlongWords (const juce::String& text, const DialogFontSet& fonts, float maxWidth)
{
    // A character's width is its widest face, so a break still fits whatever style the parser
    // later gives that character.
    const auto widthOf = [&fonts] (juce::juce_wchar c)
    {
        const auto letter = juce::String::charToString (c);
        return juce::jmax (fonts.regular.getStringWidthFloat (letter), fonts.bold.getStringWidthFloat (letter),
                           fonts.italic.getStringWidthFloat (letter));
    };
    const auto isMarker = [] (juce::juce_wchar c) { return c == '*' || c == '_'; };

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    // Whitespace resets it, so only single words are measured, never a whole line.
    float lineWidth = 0.0f; // of the word so far, since its last break
    bool previousIsMarker = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // One shown character: an escape and the character it makes literal go together.
        const auto c = p.getAndAdvance();
        // An escape at the very end stays one bare character, and the branch below gives it no
        // width.
        const bool escaped = c == dialogMarkupEscape && ! p.isEmpty();
        const auto shown = escaped ? p.getAndAdvance() : c;
        const bool marker = ! escaped && isMarker (shown);
        if (juce::CharacterFunctions::isWhitespace (shown))
        {
            lineWidth = 0.0f;
        }
        else if (shown != dialogMarkupEscape || escaped)
        {
            const auto w = widthOf (shown);
            // The first character of a word never breaks, so a single very wide character gets no
            // empty line before it. Two markers in a row stay together. With maxWidth 20 and
            // characters 10 wide, "abcd" becomes "ab", newline, "cd".
            if (lineWidth > 0.0f && lineWidth + w > maxWidth && ! (marker && previousIsMarker))
            {
                result << '\n';
                lineWidth = 0.0f;
            }
            lineWidth += w;
        }
        // The escape is copied with its character, so the output still parses like the input.
        result << juce::String::charToString (c);
        if (escaped)
            result << juce::String::charToString (shown);
        previousIsMarker = marker;
    }
    return result;
}

namespace
{
// A dialog text as the markup reads it: the characters shown, escapes taken out, each with
// whether an escape made it literal. Positions count shown characters.
class MarkupText
{
public:
    explicit MarkupText (const juce::String& text)
    {
        chars.reserve ((size_t) text.length());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // An escape at the end of the text pushes nothing, so it shows nothing.
            if (c != dialogMarkupEscape)
                chars.push_back ({ c, false });
            else if (! p.isEmpty())
                chars.push_back ({ p.getAndAdvance(), true });
        }
    }

    int length() const noexcept { return (int) chars.size(); }

    // Where the two-character marker next starts at or after `from`, made of unescaped `c`; -1: nowhere.
    int findMarker (int from, juce::juce_wchar c) const noexcept
    {
        // i + 1 < length keeps both characters in range; in "a**", searching from 0 gives 1.
        for (int i = juce::jmax (0, from); i + 1 < length(); ++i)
            if (isUnescaped (i, c) && isUnescaped (i + 1, c))
                return i;
        return -1;
    }

    juce::String substring (int start, int end) const
    {
        juce::String s;
        // Ends are clamped to the shown characters, so an out-of-range end gives a shorter or
        // empty string.
        for (int i = juce::jmax (0, start); i < juce::jmin (end, length()); ++i)
            s << juce::String::charToString (chars[(size_t) i].c);
        return s;
    }

private:
    bool isUnescaped (int i, juce::juce_wchar c) const noexcept
    {
        return chars[(size_t) i].c == c && ! chars[(size_t) i].literal;
    }

    struct Shown
    {
        juce::juce_wchar c;
        bool literal;
    };
    std::vector<Shown> chars;
};
}

juce::AttributedString parseDialogMarkup (const juce::String& source, const DialogFontSet& fonts)
{
    struct Span
    {
        int kind; // 1 bold, 2 italic
        int position, length;
    };

    const MarkupText text (source);
    std::vector<Span> spans;
    const juce::juce_wchar markers[] = { '*', '_' };
    // Bold is scanned over the whole text before italic, so spans of the two kinds can overlap;
    // the sort and the overlap test below settle that.
    for (int kind = 1; kind <= 2; ++kind)
    {
        const auto marker = markers[kind - 1];
        for (int start = 0;;)
        {
            const int open = text.findMarker (start, marker);
            if (open < 0)
                break;
            const int p = open + 2;
            const int close = text.findMarker (p, marker);
            // An unclosed marker runs to the end: "**ab" gives open 0, p 2, close -1 and a bold
            // span of length 2.
            const int length = (close < 0 ? text.length() : close) - p;
            // "****" gives length 0, which stops this marker's search; both pairs then stay as
            // plain text.
            if (length <= 0)
                break;
            spans.push_back ({ kind, p, length });
            // Continues past the closing pair. For an unclosed span this is past the end, so the
            // next search returns -1.
            start = p + length + 2;
        }
    }
    // Ordered by position, so writing goes left to right whatever the kind.
    std::stable_sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.position < b.position; });

    juce::AttributedString result;
    result.setJustification (juce::Justification::left);
    result.setWordWrap (juce::AttributedString::byWord);
    result.setReadingDirection (juce::AttributedString::natural);
    result.setLineSpacing (0.0f);

    const auto append = [&result, &text] (int start, int end, const juce::Font& font)
    {
        if (start < end)
            result.append (text.substring (start, end), font);
    };

    int n = 0;
    for (const auto& span : spans)
    {
        // position - 2 is the opening marker. In "**a__b**c__", bold covers "a__b" and n becomes
        // 8; the italic span opens at 3, so it is skipped and "c__" is written plain.
        if (span.position - 2 < n)
            continue; // overlaps what is already written
        append (n, span.position - 2, fonts.regular);
        append (span.position, span.position + span.length, span.kind == 1 ? fonts.bold : fonts.italic);
        // Skips the closing pair. For an unclosed span n lands past the end, and the final append
        // then writes nothing.
        n = span.position + span.length + 2;
    }
    append (n, text.length(), fonts.regular);
    return result;
}

//==============================================================================
namespace
{
juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
}

DialogResources::DialogResources()
    : regular (embeddedTypeface (DialogData::RobotoMonoRegular_ttf, DialogData::RobotoMonoRegular_ttfSize)),
      medium (embeddedTypeface (DialogData::RobotoMonoMedium_ttf, DialogData::RobotoMonoMedium_ttfSize)),
      bold (embeddedTypeface (DialogData::RobotoMonoBold_ttf, DialogData::RobotoMonoBold_ttfSize)),
      italic (embeddedTypeface (DialogData::RobotoMonoItalic_ttf, DialogData::RobotoMonoItalic_ttfSize)),
      mediumItalic (embeddedTypeface (DialogData::RobotoMonoMediumItalic_ttf, DialogData::RobotoMonoMediumItalic_ttfSize))
{
    textSet = DialogFontSet { juce::Font (regular), juce::Font (bold), juce::Font (italic) }.withHeight (17.0f);
    optionSet = DialogFontSet { juce::Font (medium), juce::Font (bold), juce::Font (mediumItalic) }.withHeight (14.0f);
    // Keyed by the data's address, so every dialog shares one decoded copy.
    frameImage = juce::ImageCache::getFromMemory (DialogData::DialogFrame_png, DialogData::DialogFrame_pngSize);
}

//==============================================================================
void NineSliceFrame::slice (const juce::Image& source)
{
    // Slices are emptied first, so an invalid source leaves none and render draws a transparent
    // image.
    for (auto& s : slices)
        s = {};
    if (! source.isValid())
        return;

    // Borders are in logical pixels and scaled to source pixels: 32 logical is 64 source pixels.
    const int l = (int) (borderLeft * sourceScale), r = (int) (borderRight * sourceScale);
    const int t = (int) (borderTop * sourceScale), b = (int) (borderBottom * sourceScale);
    const int w = source.getWidth(), h = source.getHeight();
    // For a 164-pixel-wide source, l 64 and r 96 leave a middle column 4 pixels wide at x 64.
    const int xs[] = { 0, l, w - r }, widths[] = { l, w - l - r, r };
    const int ys[] = { 0, t, h - b }, heights[] = { t, h - t - b, b };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (widths[column] > 0 && heights[row] > 0)
                slices[row * 3 + column] = source.getClippedImage ({ xs[column], ys[row], widths[column], heights[row] });
}

void NineSliceFrame::render (int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        composed = {};
        return;
    }
    // The third argument clears the image to transparent before the slices are drawn.
    composed = juce::Image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (composed);
    // Destination borders are unscaled logical pixels, so the 2x slices draw at half size. Width
    // 304 gives columns at 0, 32 and 256, the middle one 224 wide.
    const int xs[] = { 0, borderLeft, width - borderRight }, widths[] = { borderLeft, width - borderLeft - borderRight, borderRight };
    const int ys[] = { 0, borderTop, height - borderBottom }, heights[] = { borderTop, height - borderTop - borderBottom, borderBottom };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (const auto& s = slices[row * 3 + column]; s.isValid() && widths[column] > 0 && heights[row] > 0)
                g.drawImage (s, xs[column], ys[row], widths[column], heights[row], 0, 0, s.getWidth(), s.getHeight());
}

//==============================================================================
VQDialogOptionButton::VQDialogOptionButton (int v, juce::AttributedString text, juce::Colour fillColour, juce::Colour outlineColour)
    : value (v), label (std::move (text)), fill (fillColour), outline (outlineColour)
{
}

void VQDialogOptionButton::mouseDown (const juce::MouseEvent&)
{
    // A disabled button neither shows a press nor reacts.
    if (! isEnabled())
        return;
    pressed = true;
    repaint();
}

void VQDialogOptionButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    pressed = false;
    const auto p = e.getPosition();
    // Only a release inside the button counts; a release outside just drops the pressed look.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
    {
        // The callback closes the dialog, which deletes this button: run it from a local copy
        // and touch nothing afterwards.
        if (onClick)
        {
            auto callback = onClick;
            const int chosen = value;
            callback (chosen);
        }
        // Returns without a repaint, because the button may already be deleted.
        return;
    }
    repaint();
}

void VQDialogOptionButton::paint (juce::Graphics& g)
{
    // The pill is inset 8 at top and bottom: height 40 gives a 24-high shape starting at y 8.
    const auto area = juce::Rectangle<float> (0.0f, 8.0f, (float) getWidth(), (float) getHeight() - 16.0f);
    if (pressed)
        g.beginTransparencyLayer (0.8f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (outline);
    // Narrowed by half a pixel so the 1-pixel stroke stays inside the left and right edges.
    g.drawRoundedRectangle (area.reduced (0.5f, 0.0f), 12.0f, 1.0f);
    label.draw (g, area);
    if (pressed)
        g.endTransparencyLayer();
}

//==============================================================================
DialogLayout layoutDialog (float titleHeight, int titleLines, std::optional<float> messageHeight, size_t numOptions,
                           int buttonWidth, bool withIndicator, int parentWidth, int parentHeight)
{
    constexpr int l = NineSliceFrame::insetLeft, t = NineSliceFrame::insetTop;
    constexpr int r = NineSliceFrame::insetRight, b = NineSliceFrame::insetBottom;

    DialogLayout layout;
    const float titleGap = titleLines > 1 ? 8.0f : 0.0f;
    // Title 20 high on one line with a message 40 high: y is 54 + 47 = 101, so top is 114.
    float y = titleHeight + 34.0f + titleGap;
    if (messageHeight)
        y += *messageHeight - 1.0f + 8.0f;
    int top = (int) (y + 13.0f);

    // 8 + 264 + 32 = 304.
    layout.width = l + DialogLayout::contentWidth + r;
    // Half of the inset imbalance: (40 * 0.5) - 8 = 12. It shifts the content so the card inside
    // the insets, not the whole image, sits centred; dy is likewise 20 - 8 = 12.
    const int dx = (int) ((float) (l + r) * 0.5f - (float) l);
    const int dy = (t + b) / 2 - t;

    if (withIndicator)
    {
        // Centred and then moved left by dx: (304 - 56) * 0.5 - 12 = 112.
        layout.indicator = juce::Rectangle<int> ((int) ((float) (layout.width - 56) * 0.5f - (float) dx), top, 56, 56);
        top += 64;
    }
    layout.firstOptionY = top;
    // Two options with top 114: 32 + 24 + 80 + 8 + 114 = 258.
    layout.height = b + 24 + DialogLayout::optionHeight * (int) numOptions + t + top;

    for (size_t i = 0; i < numOptions; ++i)
        layout.options.emplace_back ((layout.width - buttonWidth) / 2 - dx, top + DialogLayout::optionHeight * (int) i,
                                     buttonWidth, DialogLayout::optionHeight);

    // textX is 16 and the text width is 304 - 40 - 16 = 248, the same width the dialog wraps its
    // text to.
    const float textX = (float) (l + 8);
    const float textWidth = (float) (layout.width - l - r - 16);
    layout.titleArea = { textX, 33.0f, textWidth, titleHeight + 2.0f };
    // Below the title's last line, so a wrapped title never runs into the message.
    if (messageHeight)
        layout.messageArea = { textX, 32.0f + titleHeight + titleGap, textWidth, *messageHeight + 2.0f };

    // dx and dy move the card inside the insets to the parent's centre: parent width 800 gives x =
    // 248 + 12 = 260.
    layout.bounds = { (int) ((float) (parentWidth - layout.width) * 0.5f + (float) dx),
                      (int) ((float) (parentHeight - layout.height) * 0.5f + (float) dy),
                      layout.width, layout.height };
    return layout;
}

bool dialogHitTest (int x, int y, int width, int height)
{
    constexpr int margin = 20;
    // jmax makes the hit area empty rather than negative for sizes under 40; a 304-wide dialog
    // accepts x from 20 to 283.
    return x >= margin && x < margin + juce::jmax (0, width - 2 * margin)
        && y >= margin && y < margin + juce::jmax (0, height - 2 * margin);
}
