/*
 * Tests for QorTextEditor that paint it into an offscreen image and check what shows: a hint only
 * while the editor is empty and unfocused, typed text starting where the hint starts and in bold,
 * and a caret child only while focused. Each render uses white text on black with no outline, so
 * only glyphs or the caret light up. A pixel counts as lit when its brightness is above one half.
 * Focus changes come from calling focusGained and focusLost directly, without a real window.
 */
#include "views/QorTextEditor.h"

#include <gtest/gtest.h>

namespace
{
    // Light pixels right of where typed text or the caret could be.
    int hintPixels (QorTextEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 40; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    }
}

TEST (QorTextEditor, HintOnlyWhileEmptyAndUnfocused)
{
    QorTextEditor editor;
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // A long run of wide letters reaches well past column 40, so the hint alone can push the count
    // above 50.
    editor.setHint ("WWWWWWWWWWWWWWWWWWWWWWWW");
    editor.setSize (300, 30);

    EXPECT_GT (hintPixels (editor), 50);

    // Focus alone hides the hint, though the text is still empty.
    editor.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (hintPixels (editor), 0);

    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_GT (hintPixels (editor), 50);

    // One short character stays left of column 40, so a count of zero means the hint is gone.
    editor.setText ("x", false);
    EXPECT_EQ (hintPixels (editor), 0);

    // A narrow editor gets no negative rectangle.
    editor.clear();
    // Nothing is asserted here: painting at this width only has to finish.
    editor.setSize (15, 30);
    juce::Image image (juce::Image::ARGB, 15, 30, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

namespace
{
    // Both positions stay at -1 when nothing is lit.
    struct Ink { int firstColumn = -1, firstRow = -1, lit = 0; };

    /** Where the light pixels of a render begin, and how many there are. */
    Ink inkOf (QorTextEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
        Ink ink;
        // With columns as the outer loop, the first hit gives the leftmost column. The top row
        // still needs a minimum check, because every column scans its rows from the top again.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    ++ink.lit;
                    if (ink.firstColumn < 0)
                        ink.firstColumn = x;
                    if (ink.firstRow < 0 || y < ink.firstRow)
                        ink.firstRow = y;
                }
        return ink;
    }
}

TEST (QorTextEditor, TypedTextStartsWhereTheHintDoesInBold)
{
    QorTextEditor editor;
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setSize (300, 32);   // as in the main window
    EXPECT_TRUE (editor.getFont().isBold());

    const juce::String text ("HHHH");
    editor.setHint (text);
    const auto hint = inkOf (editor);

    editor.setText (text, false);
    const auto typed = inkOf (editor);
    ASSERT_GT (hint.lit, 0);
    // Up to one pixel sideways and two vertically may separate hint and typed text.
    EXPECT_NEAR (typed.firstColumn, hint.firstColumn, 1);
    EXPECT_NEAR (typed.firstRow, hint.firstRow, 2);

    // The same text in the regular weight lights fewer pixels.
    editor.applyFontToAllText (editor.getFont().withStyle (juce::Font::plain));
    // Integer form of "under 90 percent": with 1000 bold pixels, the plain render may light at
    // most 899.
    EXPECT_LT (inkOf (editor).lit * 10, typed.lit * 9);
}

namespace
{
    juce::CaretComponent* caretOf (juce::Component& c)
    {
        // A depth-first search that returns the first caret among the children and their
        // descendants, or null when there is none.
        for (auto* child : c.getChildren())
        {
            if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
                return caret;
            if (auto* caret = caretOf (*child))
                return caret;
        }
        return nullptr;
    }
}

// JUCE's caret runs its blink timer from the moment it exists, focused or
// not: an unfocused search box would wake the idle window for nothing.
TEST (QorTextEditor, HoldsACaretOnlyWhileFocused)
{
    QorTextEditor editor;
    editor.setSize (300, 32);
    EXPECT_EQ (caretOf (editor), nullptr);

    editor.focusGained (juce::Component::focusChangedDirectly);
    auto* caret = caretOf (editor);
    ASSERT_NE (caret, nullptr);
    // Non-empty bounds show that the caret was placed, not only created.
    EXPECT_FALSE (caret->getBounds().isEmpty());

    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (caretOf (editor), nullptr);

    // Typing still works, focused or not.
    editor.insertTextAtCaret ("abc");
    EXPECT_EQ (editor.getText(), juce::String ("abc"));
    // A look-and-feel change must not bring the caret back while the editor is unfocused.
    editor.lookAndFeelChanged();
    EXPECT_EQ (caretOf (editor), nullptr);
}
