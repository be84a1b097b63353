/*
 * Exercises the dialog toolkit through its public calls: markup parsing of `**` bold and `__`
 * italic spans with an escape character, `literalDialogText` quoting, `breakOverlongWords`, layout
 * geometry, hit testing, option buttons, shared fonts, the nine-slice frame and the full
 * `VQDialog`. Text flows from `literalDialogText` through `breakOverlongWords` into
 * `parseDialogMarkup`, and `describeRuns` turns the resulting runs into a compact string for
 * comparison. The `VQDialog` tests share a fixture that attaches one dialog to a 1024 by 575
 * component. Each of those tests shows a question before pressing a button, because buttons exist
 * only while a question is shown.
 */
#include <gtest/gtest.h>

#include "support/DialogMarkupNames.h"
#include "support/Snapshots.h"
#include "toolkit/VQDialogParts.h"

#include <memory>
#include <vector>

using tindrel::test::describeRuns;
using tindrel::test::markupTestFonts;

TEST (DialogMarkup, Table)
{
    // In "**a __b** c__" the bold span closes at the first "**", so the underscores inside it and
    // the trailing "c__" open nothing. In "empty **** pair" the empty span ends the search, so the
    // whole text stays regular.
    const struct { const char* text; const char* expected; } cases[] = {
        { "**Remove sound**", "'Remove sound'B" },
        { "Remove **all** sounds", "'Remove 'R 'all'B ' sounds'R" },
        { "An __italic__ word", "'An 'R 'italic'I ' word'R" },
        { "Open **to the end", "'Open 'R 'to the end'B" },
        { "lone ** marker", "'lone 'R ' marker'B" },   // a lone marker opens a span to the end
        { "empty **** pair", "'empty **** pair'R" },   // an empty span stops the search
        { "**a** and **b**", "'a'B ' and 'R 'b'B" },
        { "**bold** then __it__", "'bold'B ' then 'R 'it'I" },
        { "**a __b** c__", "'a __b'B ' c__'R" },       // overlapping spans: nothing written twice
        { "plain", "'plain'R" },
        { "", "" },
        { "Grüße **ä**", "'Grüße 'R 'ä'B" },           // positions count characters, not bytes
    };
    // Both sides go through `fromUTF8`, so the non-ASCII case compares characters rather than
    // bytes.
    for (const auto& c : cases)
        EXPECT_EQ (describeRuns (parseDialogMarkup (juce::String::fromUTF8 (c.text), markupTestFonts())), juce::String::fromUTF8 (c.expected))
            << c.text;
}

namespace
{
// A one-character string holding the escape, used to build cases and to print it readably as
// `<esc>`.
const juce::String esc = juce::String::charToString (dialogMarkupEscape);

// Every text of up to maxLength characters of the alphabet, the empty one first.
std::vector<juce::String> everyText (const std::vector<juce::juce_wchar>& alphabet, int maxLength)
{
    // Breadth first: the vector grows while it is walked, so it is indexed rather than iterated.
    // Texts come out in order of length, and with four characters up to length 7 that is 1 + 4 + …
    // + 4^7 = 21845 texts.
    std::vector<juce::String> texts { juce::String() };
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i].length() < maxLength)
            for (const auto c : alphabet)
            {
                // The longer text is built before `push_back` can reallocate the vector that
                // `texts[i]` lives in.
                auto longer = texts[i] + juce::String::charToString (c);
                texts.push_back (std::move (longer));
            }
    return texts;
}

// The markup as it was before it had an escape, written from its description: each marker
// searched for over the whole text on its own, spans sorted, overlapping ones left out.
juce::AttributedString referenceMarkup (const juce::String& text, const DialogFontSet& fonts)
{
    // `kind` 1 is bold and 2 is italic. `position` is where the content starts, just after its
    // opening marker, so the marker itself starts at `position - 2`.
    struct Span { juce::String text; int kind, position; };
    std::vector<Span> spans;
    for (int kind = 1; kind <= 2; ++kind)
    {
        const juce::String marker (kind == 1 ? "**" : "__");
        // Each marker is searched for on its own. A missing close makes the span run to the end,
        // and an empty content stops that marker's search completely. The next search starts just
        // past the closing marker.
        for (int start = 0;;)
        {
            const int open = text.indexOf (start, marker);
            if (open < 0)
                break;
            const int p = open + 2;
            const int close = text.indexOf (p, marker);
            const auto content = close < 0 ? text.substring (p) : text.substring (p, close);
            if (content.isEmpty())
                break;
            spans.push_back ({ content, kind, p });
            start = p + content.length() + 2;
        }
    }
    // Spans are sorted by where their content starts, so bold and italic spans found in separate
    // passes interleave in text order.
    std::stable_sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.position < b.position; });
    juce::AttributedString result;
    int n = 0;
    for (const auto& span : spans)
    {
        // A span whose opening marker lies before `n` overlaps one already written and is dropped.
        // In "**a __b** c__" the bold span sets `n` to 9, and the italic marker at 5 is skipped.
        if (span.position - 2 < n)
            continue;
        if (span.position - 2 > n)
            result.append (text.substring (n, span.position - 2), fonts.regular);
        result.append (span.text, span.kind == 1 ? fonts.bold : fonts.italic);
        // `n` moves past the closing marker. For an unclosed span this can land beyond the text,
        // which is why the tail append below is guarded.
        n = span.position + span.text.length() + 2;
    }
    if (n < text.length())
        result.append (text.substring (n), fonts.regular);
    return result;
}
}

// An escaped character is shown as it is and never makes or closes a marker.
TEST (DialogMarkup, EscapedCharactersAreShownAsTheyAre)
{
    // Each case puts the escape before a marker character, which then shows as that character and
    // can neither open nor close a span.
    const struct { juce::String text; juce::String expected; } cases[] = {
        { esc + "*" + esc + "*not bold" + esc + "*" + esc + "*", "'**not bold**'R" },
        { "**" + esc + "***", "'*'B" },                                  // a star alone in bold
        { "**a" + esc + "*" + esc + "*b**", "'a**b'B" },                 // an escaped pair inside a span
        { "__" + esc + "_lead__", "'_lead'I" },
        { "__trail" + esc + "___", "'trail_'I" },                       // unescaped, the span would end before the name's '_'
        { "Delete trail" + esc + "_ __now__", "'Delete trail_ 'R 'now'I" },
        { "**a*" + esc + "*b**", "'a**b'B" },                            // one star unescaped, one escaped: no marker
        { esc + "***x**", "'*'R 'x'B" },                                 // the escape takes only the first star
        { "a" + esc + "b", "'ab'R" },                                    // an escape before any other character
        { esc + esc + "**b**", "'" + esc + "'R 'b'B" },                   // an escaped escape escapes nothing more
        { "ends with an escape" + esc, "'ends with an escape'R" },      // one that ends the text shows nothing
        { esc, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describeRuns (parseDialogMarkup (c.text, markupTestFonts())), c.expected) << c.text.replace (esc, "<esc>");
}

// Text without escapes reads as the markup always read it: every text of a few marker, letter and
// space characters, against a plain reading of the markup's description.
TEST (DialogMarkup, UnescapedTextReadsAsBefore)
{
    // `ASSERT` stops at the first differing text of the 21845, so a regression reports one minimal
    // text instead of thousands.
    for (const auto& text : everyText ({ '*', '_', 'a', ' ' }, 7))
        ASSERT_EQ (describeRuns (parseDialogMarkup (text, markupTestFonts())),
                   describeRuns (referenceMarkup (text, markupTestFonts()))) << text;
}

// Whatever a name holds, put in through literalDialogText it shows exactly as it is, in the font of
// the span it is put in, and the markers around it pair up as they would around a plain word.
TEST (DialogMarkup, LiteralTextShowsEveryNameAsItIs)
{
    // The fixed names are joined by every non-empty text of up to five characters over five
    // symbols, 3905 more names, escape included.
    auto names = tindrel::test::namesWithMarkupCharacters();
    // And every text of up to five markup, escape and plain characters.
    for (const auto& text : everyText ({ '*', '_', dialogMarkupEscape, 'a', ' ' }, 5))
        if (text.isNotEmpty())
            names.push_back (text);

    const auto fonts = markupTestFonts();
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.replace (esc, "<esc>").toStdString());
        // Parsed on its own, the literal form must give back the name exactly, as a single regular
        // run.
        const auto literal = literalDialogText (name);
        const auto plain = parseDialogMarkup (literal, fonts);
        ASSERT_EQ (plain.getText(), name);
        EXPECT_TRUE (tindrel::test::allRegular (plain));
        EXPECT_EQ (plain.getNumAttributes(), 1);

        // The quoted form is built from the raw name, because inside the markup the name shows
        // without its escapes.
        const auto quoted = "\"" + name + "\"";
        // Each markup wraps the literal in spans or places it next to one. The spans must pair
        // exactly as they would around a plain word, so no character of the name may pair with or
        // swallow a marker.
        const struct { juce::String markup, expected; } around[] = {
            { "**" + literal + "**", "'" + name + "'B" },
            { "__" + literal + "__", "'" + name + "'I" },
            { "Open **" + literal + "** or __" + literal + "__ now", "'Open 'R '" + name + "'B ' or 'R '" + name + "'I ' now'R" },
            { "**Title**\n\"" + literal + "\" is gone", "'Title'B '\n" + quoted + " is gone'R" },
            { literal + "**bold**" + literal, "'" + name + "'R 'bold'B '" + name + "'R" },
        };
        for (const auto& a : around)
            EXPECT_EQ (describeRuns (parseDialogMarkup (a.markup, fonts)), a.expected);
    }
}

TEST (DialogLayoutTest, OneLineTitleAndOneOption)
{
    // As the assertions show, the fourth argument is the option count, the fifth the option width,
    // the sixth asks for an indicator, and the last two are the parent size. The option x is (304
    // − 128) / 2 − 12 = 76.
    const auto layout = layoutDialog (17.0f, 1, std::nullopt, 1, 128, false, 1024, 575);
    EXPECT_EQ (layout.width, 304);
    EXPECT_EQ (layout.height, 168);
    ASSERT_EQ (layout.options.size(), 1u);
    EXPECT_EQ (layout.options[0], juce::Rectangle<int> (76, 64, 128, 40));
    EXPECT_EQ (layout.titleArea, juce::Rectangle<float> (16.0f, 33.0f, 248.0f, 19.0f));
    // The content rectangle (inset 8, 8, 32, 32) is centred on the parent.
    const auto content = layout.bounds.withTrimmedLeft (8).withTrimmedTop (8).withTrimmedRight (32).withTrimmedBottom (32);
    // With the asymmetric inset, the visible content rather than the whole bounds is centred on
    // the 1024 by 575 parent, within a pixel.
    EXPECT_NEAR (content.getCentreX(), 512, 1);
    EXPECT_NEAR (content.getCentreY(), 287, 1);
}

TEST (DialogLayoutTest, MessageIndicatorAndWrappedTitle)
{
    const auto plain = layoutDialog (17.0f, 1, std::nullopt, 0, 40, false, 800, 600);
    const auto busy = layoutDialog (17.0f, 1, std::nullopt, 0, 40, true, 800, 600);
    ASSERT_TRUE (busy.indicator.has_value());
    EXPECT_EQ (*busy.indicator, juce::Rectangle<int> (112, 64, 56, 56));
    EXPECT_EQ (busy.height, plain.height + 64);
    // With no options the height is 32 + 24 + 8 + 64 = 128.
    EXPECT_EQ (plain.height, 32 + 24 + 8 + 64) << "no options still leaves room below";

    const auto withMessage = layoutDialog (17.0f, 1, 40.0f, 2, 200, false, 800, 600);
    // This evaluates to 111. The second option sits exactly 40 below it, which is one button
    // height.
    EXPECT_EQ (withMessage.firstOptionY, 17 + 34 + 40 - 1 + 8 + 13);
    EXPECT_EQ (withMessage.messageArea.getY(), 49.0f);
    EXPECT_EQ (withMessage.options[1].getY(), withMessage.firstOptionY + 40);

    const auto wrapped = layoutDialog (40.0f, 2, 20.0f, 1, 128, false, 800, 600);
    EXPECT_GE (wrapped.messageArea.getY(), wrapped.titleArea.getBottom()) << "the message starts below a wrapped title";
}

TEST (DialogLayoutTest, OuterMarginLetsClicksThrough)
{
    // Only points at least 20 from every edge hit: x in 20..283 and y in 20..147 for a 304 by 168
    // dialog.
    const struct { int x, y; bool hit; } cases[] = {
        { 19, 50, false }, { 20, 50, true }, { 283, 50, true }, { 284, 50, false },
        { 50, 19, false }, { 50, 20, true }, { 50, 147, true }, { 50, 148, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dialogHitTest (c.x, c.y, 304, 168), c.hit) << c.x << "," << c.y;
    // In a 30-wide dialog the two 20-pixel margins overlap, so no point is inside.
    EXPECT_FALSE (dialogHitTest (20, 20, 30, 30)) << "a dialog smaller than its margins takes no clicks";
}

// The callback destroys the button from inside its own `mouseUp`, so `mouseUp` must not touch the
// button after calling `onClick`.
TEST (DialogOptionButtonTest, CallbackMayDeleteTheButton)
{
    auto parent = std::make_unique<juce::Component>();
    auto button = std::make_unique<VQDialogOptionButton> (7, juce::AttributedString ("Ok"), juce::Colour (0xff39464d), juce::Colour());
    button->setBounds (0, 0, 128, 40);
    parent->addAndMakeVisible (*button);

    int chosen = -1;
    // The lambda captures the `unique_ptr` by reference, so resetting it here deletes the button
    // that is running the callback.
    button->onClick = [&] (int value)
    {
        chosen = value;
        button.reset(); // as closing the dialog does
    };
    button->mouseDown (tindrel::test::mouseEventAt (*button, { 10.0f, 10.0f }));
    EXPECT_TRUE (button->isPressed());
    button->mouseUp (tindrel::test::mouseEventAt (*button, { 10.0f, 10.0f }));
    EXPECT_EQ (chosen, 7);
    EXPECT_EQ (button, nullptr);
}

// A release at y 45 falls below the 40-pixel-high bounds, so the press is cancelled without a
// click. A disabled button does not even enter the pressed state.
TEST (DialogOptionButtonTest, ReleaseOutsideOrDisabledDoesNothing)
{
    VQDialogOptionButton button (1, juce::AttributedString ("Ok"), {}, {});
    button.setBounds (0, 0, 128, 40);
    int clicks = 0;
    button.onClick = [&] (int) { ++clicks; };

    button.mouseDown (tindrel::test::mouseEventAt (button, { 10.0f, 10.0f }));
    button.mouseUp (tindrel::test::mouseEventAt (button, { 10.0f, 45.0f }));
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button.isPressed());

    button.setEnabled (false);
    button.mouseDown (tindrel::test::mouseEventAt (button, { 10.0f, 10.0f }));
    EXPECT_FALSE (button.isPressed());
    button.mouseUp (tindrel::test::mouseEventAt (button, { 10.0f, 10.0f }));
    EXPECT_EQ (clicks, 0);
}

TEST (DialogResourcesTest, EmbeddedFontsAndFrame)
{
    // `SharedResourcePointer` hands every holder the same instance while any of them lives, which
    // the check at the end of the test relies on.
    juce::SharedResourcePointer<DialogResources> resources;
    for (const auto* font : { &resources->textSet.regular, &resources->textSet.bold, &resources->textSet.italic,
                              &resources->optionSet.regular, &resources->optionSet.italic })
        EXPECT_TRUE (font->getTypefaceName().startsWith ("Roboto Mono")) << font->getTypefaceName();
    EXPECT_TRUE (resources->textSet.bold.getTypefaceStyle().contains ("Bold"));
    EXPECT_TRUE (resources->optionSet.italic.getTypefaceStyle().contains ("Italic"));
    EXPECT_NE (resources->textSet.regular.getTypefacePtr(), resources->optionSet.regular.getTypefacePtr())
        << "regular and medium are two faces";
    EXPECT_FLOAT_EQ (resources->textSet.regular.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (resources->optionSet.bold.getHeight(), 14.0f);
    EXPECT_EQ (resources->frameImage.getBounds(), juce::Rectangle<int> (0, 0, 164, 148));
    // A zero height is raised to 0.1, so a set derived from a degenerate size still has drawable
    // fonts.
    EXPECT_FLOAT_EQ (resources->textSet.withHeight (0.0f).regular.getHeight(), 0.1f);

    juce::SharedResourcePointer<DialogResources> second;
    EXPECT_EQ (&*resources, &*second) << "one set for the whole process";
}

TEST (NineSliceFrameTest, CornersKeepTheirSizeAndEmptyFrameDrawsNothing)
{
    // The source is cleared to transparent. Only the top-left and bottom-right slices are painted,
    // so any red or blue in the output comes from those corner cells.
    juce::Image source (juce::Image::ARGB, 164, 148, true);
    {
        juce::Graphics g (source);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 64, 64);      // top-left slice
        g.setColour (juce::Colours::blue);
        g.fillRect (68, 68, 96, 80);    // bottom-right slice
    }
    NineSliceFrame frame;
    frame.slice (source);
    // Rendering to a larger size stretches only the middle cells. The points checked below lie
    // well inside the cells so that edge filtering cannot change them.
    frame.render (304, 168);
    const auto& image = frame.getImage();
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 304, 168));
    // Interior points of each cell: the corners keep their logical size, the centre stretches.
    EXPECT_EQ (image.getPixelAt (16, 16), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (28, 28), juce::Colours::red);
    // The corner cell ends before 40 even though its source slice is 64 wide, while the
    // transparent middle fills the rest.
    EXPECT_EQ (image.getPixelAt (40, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (304 - 24, 168 - 20), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (304 - 44, 168 - 36), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (304 - 56, 168 - 48).getAlpha(), 0);

    NineSliceFrame empty;
    // An empty image gives no slices. Rendering still makes an image of the asked size, fully
    // transparent.
    empty.slice ({});
    EXPECT_FALSE (empty.hasSlices());
    empty.render (304, 168);
    EXPECT_EQ (empty.getImage().getPixelAt (100, 100).getAlpha(), 0);
}

//==============================================================================
#include "toolkit/VQDialog.h"

namespace
{
// Attaching ties the dialog to the editor component, which must already have its size for the
// dialog to be centred on it.
struct DialogFixture : ::testing::Test
{
    DialogFixture()
    {
        editor.setSize (1024, 575);
        dialog.attach (&editor, {}, nullptr, juce::Colour (0x7f000000), juce::Colour());
    }

    // A down and an up at the same point inside the button are what trigger `onClick`, as the
    // option button tests show.
    void press (int option)
    {
        auto* button = dialog.getOptionButton (option);
        ASSERT_NE (button, nullptr);
        button->mouseDown (tindrel::test::mouseEventAt (*button, { 10.0f, 20.0f }));
        button->mouseUp (tindrel::test::mouseEventAt (*button, { 10.0f, 20.0f }));
    }

    juce::Component editor;
    VQDialog dialog;
};
}

TEST_F (DialogFixture, ShowsCentredWithItsButtonsAndClosesOnAChoice)
{
    std::vector<int> results;
    dialog.show ("**Remove sound**", "The slot's samples are removed.",
                 { VQDialog::Option (1, "Remove"), VQDialog::Option (0, "__Cancel__") },
                 [&] (int v) { results.push_back (v); }, 200);
    ASSERT_TRUE (dialog.isShown());
    EXPECT_EQ (dialog.getTitle().getText(), "Remove sound");
    EXPECT_EQ (dialog.getWidth(), 304);
    ASSERT_EQ (dialog.getNumOptionButtons(), 2);
    // With 200-wide options on a 304-wide dialog the x is (304 − 200) / 2 − 12 = 40.
    EXPECT_EQ (dialog.getOptionButton (0)->getBounds().getX(), (304 - 200) / 2 - 12);
    EXPECT_EQ (dialog.getOptionButton (1)->getY(), dialog.getOptionButton (0)->getY() + 40);

    EXPECT_TRUE (tindrel::test::writeSnapshot (dialog, "dialog").existsAsFile());

    // The callback gets the option's value, 1, not its index 0. Closing then clears the buttons
    // and the title.
    press (0);
    EXPECT_EQ (results, std::vector<int> { 1 });
    EXPECT_FALSE (dialog.isShown());
    EXPECT_EQ (dialog.getNumOptionButtons(), 0);
    EXPECT_TRUE (dialog.getTitle().getText().isEmpty());
}

// Through the dialog itself, with its fonts and its breaking of long words: every name shows as
// it is, in the message's regular face, under the bold title.
TEST_F (DialogFixture, ShowsEveryNameAsItIs)
{
    // Each name is shown and then dismissed, so the next show starts from an empty dialog.
    for (const auto& name : tindrel::test::namesWithMarkupCharacters())
    {
        SCOPED_TRACE (name.replace (juce::String::charToString (dialogMarkupEscape), "<esc>").toStdString());
        dialog.show ("**Slot not saved**", "\"" + literalDialogText (name) + "\" could not be written.", defaultDialogOptions, {}, 128);
        ASSERT_EQ (dialog.getTitle().getNumAttributes(), 1);
        EXPECT_EQ (dialog.getTitle().getText(), "Slot not saved");
        EXPECT_TRUE (dialog.getTitle().getAttribute (0).font.getTypefaceStyle().contains ("Bold"));
        // Newlines are removed before comparing, because overlong names may have breaks inserted
        // into them.
        EXPECT_EQ (dialog.getMessage().getText().removeCharacters ("\n"), "\"" + name + "\" could not be written.");
        for (int i = 0; i < dialog.getMessage().getNumAttributes(); ++i)
            EXPECT_EQ (dialog.getMessage().getAttribute (i).font.getTypefaceStyle(), "Regular");
        dialog.dismiss();
    }
}

// Pressing closes the dialog and deletes the pressed button before or around the callback. A
// question shown from inside the callback must be the one left on screen.
TEST_F (DialogFixture, ResultCallbackMayShowTheDialogAgainOrDismissIt)
{
    // The pressed button is deleted by closing; the new question must survive the callback.
    dialog.show ("First", {}, defaultDialogOptions, [&] (int)
    {
        dialog.show ("Second", {}, { VQDialog::Option (5, "Yes"), VQDialog::Option (6, "No") }, {}, 128);
    }, 128);
    press (0);
    EXPECT_TRUE (dialog.isShown());
    EXPECT_EQ (dialog.getTitle().getText(), "Second");
    EXPECT_EQ (dialog.getNumOptionButtons(), 2);

    dialog.dismiss();
    dialog.show ("Third", {}, defaultDialogOptions, [&] (int) { dialog.dismiss(); }, 128);
    press (0);
    EXPECT_FALSE (dialog.isShown());

    // An empty callback is allowed; the press still closes the dialog.
    dialog.show ("No callback", {}, defaultDialogOptions, {}, 128);
    press (0);
    EXPECT_FALSE (dialog.isShown());
}

TEST_F (DialogFixture, PlateClickClosesUnlessKeptOpen)
{
    int calls = 0;
    dialog.show ("Question", {}, defaultDialogOptions, [&] (int) { ++calls; }, 128);
    // The plate click is called directly with the plate component, as a mouse click on the
    // backdrop would deliver it.
    dialog.plateClicked (&dialog.plate);
    EXPECT_FALSE (dialog.isShown());
    EXPECT_EQ (calls, 0) << "closing through the plate reports no choice";

    dialog.setKeepOpenOnPlateClick();
    dialog.show ("Question", {}, defaultDialogOptions, [&] (int) { ++calls; }, 128);
    dialog.plateClicked (&dialog.plate);
    EXPECT_TRUE (dialog.isShown());
    // x 10 lies inside the 20-pixel outer margin, and x 30 lies past it.
    EXPECT_FALSE (dialog.hitTest (10, 50)) << "the shadow margin lets clicks through";
    EXPECT_TRUE (dialog.hitTest (30, 50));
}

TEST_F (DialogFixture, BusyDialogWithIndicator)
{
    // The indicator is borrowed: the dialog makes it a child and starts its timer, and dismissing
    // detaches it and stops the timer.
    VQActivityIndicator indicator;
    dialog.showWithIndicator ("Opening Preset", {}, &indicator, {}, {});
    EXPECT_EQ (indicator.getParentComponent(), &dialog);
    EXPECT_EQ (indicator.getX(), 112);
    EXPECT_TRUE (indicator.isTimerRunning());
    EXPECT_EQ (dialog.getNumOptionButtons(), 0);

    dialog.dismiss();
    EXPECT_EQ (indicator.getParentComponent(), nullptr);
    EXPECT_FALSE (indicator.isTimerRunning());
}

// A word wider than the text gets breaks, each piece as wide as fits; everything else, markers
// included, stays as it was.
TEST (DialogMarkup, OverlongWordsAreBrokenToFit)
{
    // Default faces are used so that the widths below come from these fonts, not from the embedded
    // dialog fonts.
    const DialogFontSet fonts { juce::Font (17.0f), juce::Font (17.0f, juce::Font::bold), juce::Font (17.0f, juce::Font::italic) };
    const float width = 120.0f;
    // A piece counts as fitting only if it fits in all three faces, because a span may draw it in
    // any of them.
    const auto widest = [&] (const juce::String& s)
    {
        return juce::jmax (fonts.regular.getStringWidthFloat (s), fonts.bold.getStringWidthFloat (s), fonts.italic.getStringWidthFloat (s));
    };
    // 12 × 10 + 6 = 126 characters with no space, far wider than 120 pixels in any of the faces.
    const auto longName = juce::String::repeatedString ("Kick_Room_", 12) + "2.slot";
    const juce::String cases[] = {
        "The slot file is damaged: it is cut short or corrupt.",
        "**Import file issue**",
        "One line\n\n" + longName,
        "\"" + longName + "\" is damaged.",
        "**" + longName + "**",
        juce::String::fromUTF8 ("\xe3\x82\xad\xe3\x83\x83\xe3\x82\xaf") + juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 60),
        "",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        const auto broken = breakOverlongWords (text, fonts, width);
        juce::StringArray words;
        // Words are split on spaces and newlines, the same separators the pieces are split on
        // below.
        words.addTokens (text, " \n", "");
        bool anyTooWide = false;
        for (const auto& w : words)
            anyTooWide = anyTooWide || widest (w) > width;
        // When every word already fits, no break may be added at all.
        if (! anyTooWide)
        {
            EXPECT_EQ (broken, text);
            continue;
        }
        EXPECT_GT (broken.length(), text.length());
        juce::StringArray pieces;
        pieces.addTokens (broken, " \n", "");
        for (const auto& piece : pieces)
            EXPECT_LE (widest (piece), width) << piece;
        // Only breaks were added: taking out every break the text lacked gives it back.
        juce::String rejoined;
        // `j` walks the original text. A newline in the broken text that does not match the
        // original at `j` was added and is skipped. In "One line\n\n" plus the long name, the two
        // original newlines match and are kept.
        for (int i = 0, j = 0; i < broken.length(); ++i)
        {
            if (broken[i] == '\n' && (j >= text.length() || text[j] != '\n'))
                continue;
            rejoined << juce::String::charToString (broken[i]);
            ++j;
        }
        EXPECT_EQ (rejoined, text);
    }
    // A bold name broken into lines is still one bold run.
    const auto bold = parseDialogMarkup (breakOverlongWords ("**" + longName + "**", fonts, width), fonts);
    // Breaks inside a bold span must not split it: the newlines stay inside the one bold run.
    ASSERT_EQ (bold.getNumAttributes(), 1);
    EXPECT_EQ (bold.getText().removeCharacters ("\n"), longName);
}

// A name broken to fit keeps every character and its font: no break falls between an escape and
// its character, an escape takes no width, and escaped stars and underscores are broken between
// like letters.
TEST (DialogMarkup, LiteralNamesAreBrokenBetweenShownCharacters)
{
    const DialogFontSet fonts { juce::Font (17.0f), juce::Font (17.0f, juce::Font::bold), juce::Font (17.0f, juce::Font::italic) };
    const float width = 120.0f;
    const auto widest = [&] (const juce::String& s)
    {
        return juce::jmax (fonts.regular.getStringWidthFloat (s), fonts.bold.getStringWidthFloat (s), fonts.italic.getStringWidthFloat (s));
    };
    const auto esc = juce::String::charToString (dialogMarkupEscape);

    auto names = tindrel::test::namesWithMarkupCharacters();
    names.push_back (juce::String::repeatedString ("*", 60)); // unescaped, no break could fall inside it
    names.push_back (juce::String::repeatedString ("_", 60));
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.replace (esc, "<esc>").toStdString());
        for (const bool bold : { false, true })
        {
            const auto markup = bold ? "**" + literalDialogText (name) + "**" : literalDialogText (name);
            const auto broken = breakOverlongWords (markup, fonts, width);
            // Each escape and the character after it are stepped over together, and that character
            // must never be an inserted newline.
            for (int i = 0; i < broken.length(); ++i)
                if (broken[i] == dialogMarkupEscape)
                    EXPECT_NE (broken[++i], '\n') << "a break between an escape and its character, at " << i;
            const auto shown = parseDialogMarkup (broken, fonts);
            // Removing the breaks must leave exactly the name, so no escape is lost and none is
            // shown.
            EXPECT_EQ (shown.getText().removeCharacters ("\n"), name);
            ASSERT_EQ (shown.getNumAttributes(), 1);
            EXPECT_FLOAT_EQ (shown.getAttribute (0).font.getHeight(), 17.0f);
            // `bold` picks whether the name was wrapped in "**", and the single run must carry
            // that face and nothing else.
            EXPECT_EQ (shown.getAttribute (0).font.isBold(), bold);
            juce::StringArray pieces;
            pieces.addTokens (shown.getText(), " \n", "");
            for (const auto& piece : pieces)
                if (piece != esc) // drawn as whatever the face has for it
                    EXPECT_LE (widest (piece), width) << piece;
        }
    }

    // Breaks fall where they would in the same text without escapes.
    const auto stars = juce::String::repeatedString ("Kick*", 20);
    // "Kick*" repeated 20 times is 100 characters. Escaping the stars must not move any break, so
    // removing the escapes from the broken literal gives the broken plain text.
    EXPECT_EQ (breakOverlongWords (literalDialogText (stars), fonts, width).removeCharacters (esc), breakOverlongWords (stars, fonts, width));
}
