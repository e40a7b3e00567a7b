/*
 * Checks BaseSettingsComponent through the TestForm helper. It covers how the button row, tabs,
 * single page, sections and rows are laid out for given sizes, and how hiding, adding or giving a
 * message to a row re-lays out the rows after it. It also covers how Return, Escape, Tab, Ctrl+Tab
 * and Ctrl+Page keys are routed, and that unknown ids do nothing. TestForm keeps lists of pressed
 * button ids, changed row ids and clicked link ids, and deliver() is called after asynchronous
 * clicks and reports, before those lists are read. The ShownForm fixture puts the form in a dialog
 * window so focus and real key presses can be tested.
 */
#include "forms/CheckboxFormValue.h"
#include "forms/ComboFormValue.h"
#include "forms/MultiLineTextFormValue.h"
#include "forms/TextFormValue.h"
#include "forms/TextLinkFormValue.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

using namespace formtest;

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** The screen-independent place of a component inside the form. */
    Bounds inForm (BaseSettingsComponent& form, juce::Component& c)
    {
        // Maps the component's own bounds into the form's coordinates, so a row's position can be
        // compared across re-layouts whatever sections and viewports lie between.
        return form.getLocalArea (&c, c.getLocalBounds());
    }
}

TEST (BaseSettingsComponent, ButtonRowLayout)
{
    struct Case
    {
        const char* name;
        int width;
        std::vector<bool> rightSide;        // in the order added
        std::vector<Bounds> expected;       // of each button, in the same order
        Bounds tabs;
    };

    // For a 500 by 300 form the margin is 3 and buttons are 140 by 32 at y = 300 - 3 - 32 = 265.
    // Left buttons step right by 150 (3, 153). Right buttons fill from the right edge in the order
    // added (500 - 3 - 140 = 357, then 357 - 150 = 207). Tabs end 5 above the buttons, giving a
    // height of 257, or take the full 294 when there are no buttons. At width 206 the second left
    // button is cut to 206 - 3 - 153 = 50 and the right one to 0.
    const Case cases[] = {
        { "left only",  500, { false, false }, { { 3, 265, 140, 32 }, { 153, 265, 140, 32 } },     { 3, 3, 494, 257 } },
        { "right only", 500, { true, true },   { { 357, 265, 140, 32 }, { 207, 265, 140, 32 } },   { 3, 3, 494, 257 } },
        { "mixed",      500, { true, false },  { { 357, 265, 140, 32 }, { 3, 265, 140, 32 } },     { 3, 3, 494, 257 } },
        { "shrinking",  206, { false, false, true }, { { 3, 265, 140, 32 }, { 153, 265, 50, 32 }, { 203, 265, 0, 32 } }, { 3, 3, 200, 257 } },
        { "none",       500, {},               {},                                                   { 3, 3, 494, 294 } },
    };

    for (const auto& c : cases)
    {
        TestForm form;
        form.addTab ("A");
        form.setSize (c.width, 300);

        for (size_t i = 0; i < c.rightSide.size(); ++i)
            form.addButton ("B" + juce::String ((int) i), (int) i, c.rightSide[i]);

        int left = 0, right = 0;
        for (size_t i = 0; i < c.rightSide.size(); ++i)
        {
            // Expected bounds follow the order added, so each button is looked up in its own
            // side's list by a separate running index.
            auto* button = c.rightSide[i] ? form.rightButtons[right++] : form.leftButtons[left++];
            EXPECT_EQ (button->getBounds(), c.expected[i]) << c.name << " button " << i;
        }

        EXPECT_EQ (form.tabs.getBounds(), c.tabs) << c.name;
        // With tabs in use the single page gets no area.
        EXPECT_TRUE (form.singlePage.getBounds().isEmpty()) << c.name;
    }
}

TEST (BaseSettingsComponent, SinglePageTakesTheContentArea)
{
    TestForm form;
    form.useTabs = false;
    auto* row = new CheckboxFormValue ("L", "");
    form.addFormValue (1, row);
    form.setSize (300, 200);

    // Without tabs the single page takes the whole area inside the 3 pixel margin, 300 - 6 by 200
    // - 6.
    EXPECT_EQ (form.singlePage.getBounds(), Bounds (3, 3, 294, 194));
    EXPECT_TRUE (form.tabs.getBounds().isEmpty());
    // The row's parent is its section and the section's parent is the single page's content.
    EXPECT_EQ (row->getParentComponent()->getParentComponent(), &form.singlePage.content);
}

TEST (BaseSettingsComponent, PageAndSectionHeights)
{
    TestForm form;
    form.addTab ("A");
    auto* text = new TextFormValue ("L", "");
    auto* check = new CheckboxFormValue ("L", "");
    auto* last = new CheckboxFormValue ("L", "");
    form.addFormValue (1, text);
    form.addFormValue (2, check);
    form.currentSection = 2;                // section 1 stays empty
    form.addFormValue (3, last);
    form.setSize (400, 400);

    auto* page = form.pages[0];
    ASSERT_EQ (page->sections.size(), 3);
    // Each section is its rows' height plus 20 of padding plus a 10 gap to the next section, and
    // the last gap is dropped. Rows here take 45 + 5 + 25 = 75, 0 and 25, which gives 105 + 30 +
    // 55 - 10 = 180.
    EXPECT_EQ (page->getContentHeight(), (75 + 30) + (0 + 30) + (25 + 30) - 10);

    const auto w = page->getWidth();
    EXPECT_EQ (page->content.getBounds(), Bounds (0, 0, w, 180));
    // The first section is 10 + 45 + 5 + 25 + 10 = 95 high. The next starts after the 10 gap at
    // 105, and the empty one is 20 of padding only.
    EXPECT_EQ (page->sections[0]->getBounds(), Bounds (0, 0, w, 95));
    EXPECT_EQ (page->sections[1]->getBounds(), Bounds (0, 105, w, 20));
    EXPECT_EQ (page->sections[2]->getBounds(), Bounds (0, 135, w, 45));
    EXPECT_EQ (text->getBounds(), Bounds (10, 10, w - 20, 45));
    EXPECT_EQ (check->getBounds(), Bounds (10, 60, w - 20, 25));

    // A hidden row takes neither its height nor its gap.
    form.setRowVisible (1, false);
    // With the text row hidden only the check box's 25 remains, and it moves up to the section's
    // top padding at y = 10.
    EXPECT_EQ (page->sections[0]->getRowsHeight(), 25);
    EXPECT_EQ (check->getBounds(), Bounds (10, 10, w - 20, 25));
}

TEST (BaseSettingsComponent, PageTallerThanItsViewportScrolls)
{
    TestForm form;
    form.addTab ("A");
    for (int i = 0; i < 12; ++i)
        form.addFormValue (i, new TextFormValue ("L", ""));
    form.setSize (300, 200);

    auto* page = form.pages[0];
    const int bar = page->getLookAndFeel().getDefaultScrollbarWidth();
    EXPECT_GT (page->getContentHeight(), page->getHeight());
    // Twelve 45-high rows overflow a 200-high page, so the content and its sections are narrowed
    // by the scrollbar width instead of being drawn under it.
    EXPECT_EQ (page->content.getWidth(), page->getWidth() - bar);
    EXPECT_EQ (page->sections[0]->getWidth(), page->getWidth() - bar);
    EXPECT_TRUE (page->viewport.isVerticalScrollBarShown());
}

// The tabs keep their bounds when a row is shown or hidden, so the page must
// be laid out on purpose: else the hidden row keeps its room and the shown
// one is drawn over the next section.
TEST (BaseSettingsComponent, ShowingOrHidingARowMovesWhatFollows)
{
    TestForm form;
    form.addTab ("A");
    form.addFormValue (1, new TextFormValue ("L", ""));
    auto* middle = new MultiLineTextFormValue ("L", "", 7, true, true);
    form.addFormValue (2, middle);
    form.addFormValue (3, new CheckboxFormValue ("L", ""));
    form.currentSection = 1;
    auto* next = new CheckboxFormValue ("L", "");
    form.addFormValue (4, next);
    form.setSize (400, 500);

    const int before = inForm (form, *next).getY();
    // Each row takes its preferred height plus a 5 gap, so hiding the multi-line row moves the
    // later section up by that much.
    const int step = middle->getPreferredHeight() + 5;

    form.setRowVisible (2, false);
    EXPECT_EQ (inForm (form, *next).getY(), before - step);
    form.setRowVisible (2, true);
    EXPECT_EQ (inForm (form, *next).getY(), before);
    // Showing the row again restores its preferred height, not a zero height left by hiding.
    EXPECT_EQ (middle->getHeight(), middle->getPreferredHeight());

    // Added after the first layout: room is made for it at once.
    form.currentSection = 0;
    form.addFormValue (5, new TextFormValue ("L", ""));
    // A text row added to section 0 after the form was sized pushes the later row down by its 45
    // height plus the 5 gap.
    EXPECT_EQ (inForm (form, *next).getY(), before + 45 + 5);
}

TEST (BaseSettingsComponent, RowMessageShowsUnderTheControlAndMovesWhatFollows)
{
    TestForm form;
    form.addTab ("A");
    auto* row = new TextFormValue ("L", "");
    form.addFormValue (1, row);
    auto* below = new CheckboxFormValue ("L", "");
    form.addFormValue (2, below);
    form.setSize (400, 300);

    auto redPixels = [&]
    {
        // Counts pixels below y = 45, the area under the label and editor, that are close to the
        // message's red tint. The check then shows the message is drawn under the controls and not
        // over them.
        const auto image = row->createComponentSnapshot (row->getLocalBounds());
        int count = 0;
        for (int y = 45; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getRed() > 0xf0 && std::abs ((int) p.getGreen() - 0x7b) < 8 && std::abs ((int) p.getBlue() - 0x7b) < 8)
                    ++count;
            }
        return count;
    };

    const auto rowBefore = row->getBounds();
    const int belowBefore = inForm (form, *below).getY();

    form.setRowMessage (1, "Not a valid address");
    EXPECT_EQ (row->getMessage(), juce::String ("Not a valid address"));
    // A message adds 20 to the row, 45 to 65, and the row below moves by the same 20.
    EXPECT_EQ (row->getRowHeight(), 65);
    EXPECT_EQ (row->getHeight(), 65);
    EXPECT_EQ (row->editor.getBounds(), Bounds (0, 20, row->getWidth(), 25));   // the controls stay put
    EXPECT_EQ (inForm (form, *below).getY(), belowBefore + 20);
    EXPECT_GT (redPixels(), 10);

    form.setRowMessage (1, "");
    // Clearing the message with an empty string gives back the row's earlier bounds exactly.
    EXPECT_EQ (row->getBounds(), rowBefore);
    EXPECT_EQ (inForm (form, *below).getY(), belowBefore);
    EXPECT_EQ (redPixels(), 0);

    // An id with no row is ignored; the test passes as long as this call has no effect and does
    // not crash.
    form.setRowMessage (99, "nobody");   // unknown id: nothing
}

TEST (BaseSettingsComponent, ReturnPressesOnlyAnEnabledDefaultWithoutModifiers)
{
    // Unset leaves defaultButtonId alone, disabled sets it but turns the submit buttons off, and
    // enabled has both in place.
    enum class Default { enabled, disabled, unset };
    struct Case { juce::ModifierKeys mods; Default state; bool pressed; };

    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
                       juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) })
    {
        for (auto state : { Default::enabled, Default::disabled, Default::unset })
        {
            TestForm form;
            form.addTab ("A");
            form.addButton ("OK", 0, true);
            if (state != Default::unset)
                form.defaultButtonId = 0;
            form.setSubmitButtonEnabled (state != Default::disabled);

            // Of the 4 modifier sets and 3 states, only the plain Return with an enabled default
            // button is consumed and presses it; the other 11 pass the key on.
            const bool expected = mods == juce::ModifierKeys() && state == Default::enabled;
            const bool consumed = form.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, mods, 0), nullptr);

            EXPECT_EQ (consumed, expected) << mods.getRawFlags() << " " << (int) state;
            EXPECT_EQ (form.pressed.size(), expected ? 1u : 0u) << mods.getRawFlags() << " " << (int) state;
        }
    }
}

TEST (BaseSettingsComponent, ReturnInATextRowPressesTheDefaultButNotInANewLineRow)
{
    for (bool newLine : { false, true })
    {
        TestForm form;
        form.addTab ("A");
        TextFormValue* row = newLine ? new MultiLineTextFormValue ("L", "", 3, true, true)
                                     : new TextFormValue ("L", "");
        form.addFormValue (1, row);
        form.addButton ("OK", 0, true);
        form.defaultButtonId = 0;

        // Return goes straight to the editor. A single-line row passes it to the form, which
        // presses the default after deliver(). A multi-line row that allows new lines keeps it as
        // text.
        row->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliver();
        EXPECT_EQ (form.pressed.size(), newLine ? 0u : 1u) << newLine;
    }
}

TEST (BaseSettingsComponent, UnknownIdsAreHarmless)
{
    TestForm form;
    form.addTab ("A");
    form.addFormValue (1, new TextFormValue ("L", ""));
    form.addButton ("OK", 0, false);

    EXPECT_EQ (form.getValue (7), juce::String());
    EXPECT_EQ (form.getIntValue (7), 0);
    EXPECT_FALSE (form.getBoolValue (7));
    EXPECT_FALSE (form.isButtonEnabled (7));
    form.setValue (7, "x");
    form.setIntValue (7, 3);
    form.setBoolValue (7, true);
    form.setFieldEnabled (7, false);
    form.setRowVisible (7, false);
    form.setRowMessage (7, "x");

    // With the default id naming no button, Return is not consumed, and the row's Return and
    // Escape reports do nothing.
    form.defaultButtonId = 7;   // names no button
    EXPECT_FALSE (form.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), nullptr));
    form.formValueReturnKeyPressed (1);
    form.formValueEscapeKeyPressed (1);   // no window: nothing
    EXPECT_TRUE (form.pressed.empty());
}

TEST (BaseSettingsComponent, ValuesByIdAndTheSubmitButton)
{
    TestForm form;
    form.addTab ("A");
    form.addFormValue (1, new TextFormValue ("L", ""));
    form.addFormValue (2, new CheckboxFormValue ("L", ""));
    form.addFormValue (3, new ComboFormValue ("L", "", items ({ { "one", 1 }, { "two", 2 } })));
    form.addButton ("OK", 0, false);
    form.addButton ("OK too", 0, true);
    form.addButton ("Other", 5, true);

    form.setValue (1, "text");
    form.setBoolValue (2, true);
    form.setIntValue (3, 2);
    EXPECT_EQ (form.getValue (1), juce::String ("text"));
    EXPECT_TRUE (form.getBoolValue (2));
    EXPECT_EQ (form.getIntValue (3), 2);
    EXPECT_EQ (form.getValue (3), juce::String ("2"));

    // The submit buttons are those with id 0, on either side, so both OK buttons turn off while
    // the button with id 5 stays enabled.
    form.setSubmitButtonEnabled (false);
    EXPECT_FALSE (form.leftButtons[0]->isEnabled());
    EXPECT_FALSE (form.rightButtons[0]->isEnabled());
    EXPECT_TRUE (form.isButtonEnabled (5));

    form.rightButtons[1]->triggerClick();
    deliver();
    EXPECT_EQ (form.pressed, std::vector<int> { 5 });
    // Only the row set through setValue with text reports a change; setBoolValue and setIntValue
    // report nothing.
    EXPECT_EQ (form.changed, std::vector<int> { 1 });   // the text set by code; the others report nothing
}

TEST (BaseSettingsComponent, TabsAreColouredByTheCurrentOne)
{
    TestForm form;
    form.addTab ("A");
    form.addTab ("B");
    // The current tab gets an opaque colour and every other tab a fully transparent one, and
    // switching tabs swaps them.
    EXPECT_EQ (form.tabs.getTabBackgroundColour (0).getARGB(), 0xff0079d4u);
    EXPECT_EQ (form.tabs.getTabBackgroundColour (1).getARGB(), 0x00000000u);

    form.tabs.setCurrentTabIndex (1);
    EXPECT_EQ (form.tabs.getTabBackgroundColour (0).getARGB(), 0x00000000u);
    EXPECT_EQ (form.tabs.getTabBackgroundColour (1).getARGB(), 0xff0079d4u);
    EXPECT_FALSE (form.isResizable());
}

//==============================================================================
namespace
{
    /** A shown form: text, check box and link on the first tab, a text row
        on the second; a left button and the default at the right. */
    class ShownForm  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            form.addTab ("One");
            form.addFormValue (1, text = new TextFormValue ("Text", ""));
            form.addFormValue (2, check = new CheckboxFormValue ("Check", ""));
            form.addFormValue (3, link = new TextLinkFormValue ("Link"));
            form.addTab ("Two");
            // Setting currentPage to 1 sends the next addFormValue to the second tab.
            form.currentPage = 1;
            form.addFormValue (4, second = new TextFormValue ("Second", ""));
            form.addButton ("Other", 5, false);
            form.addButton ("OK", 0, true);
            form.defaultButtonId = 0;
            form.setSize (400, 300);
            window = form.showDialog ("Form");
            // deliver() is called after showing, so the dialog's initial focus and layout have
            // happened before a test starts.
            deliver();
        }

        void press (const juce::KeyPress& key)
        {
            // Keys go through the window's peer as real key presses do, so focus traversal and key
            // listeners are all involved.
            window->getPeer()->handleKeyPress (key);
            deliver();
        }

        juce::Component* focused() const     { return juce::Component::getCurrentlyFocusedComponent(); }

        TestForm form;
        TextFormValue* text = nullptr;
        CheckboxFormValue* check = nullptr;
        TextLinkFormValue* link = nullptr;
        TextFormValue* second = nullptr;
        juce::DialogWindow* window = nullptr;
    };

    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlTab (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlShiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress ctrlPageDown (juce::KeyPress::pageDownKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress ctrlPageUp (juce::KeyPress::pageUpKey, juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
}

TEST_F (ShownForm, TabWalksTheShownPageThenTheButtons)
{
    // When shown, the first row of the current page holds focus.
    EXPECT_EQ (focused(), &text->editor);

    const std::vector<juce::Component*> order { &check->toggle, &link->link, form.leftButtons[0], form.rightButtons[0] };
    for (auto* expected : order)
    {
        // Tab walks only the rows of the shown page, then the left and right buttons. The second
        // tab's row is never reached.
        press (tab);
        EXPECT_EQ (focused(), expected);
    }

    press (shiftTab);
    EXPECT_EQ (focused(), form.leftButtons[0]);
}

TEST_F (ShownForm, CtrlTabAndCtrlPageSwitchTabsAndFocusTheFirstRow)
{
    struct Case { juce::KeyPress key; int tab; juce::Component* focus; };
    // Cases run in sequence on one form, so each starts on the tab the last one left. Ctrl+Tab
    // wraps from 1 to 0, Ctrl+Shift+Tab wraps back from 0 to 1, and each switch focuses the new
    // page's first row.
    for (const auto& c : { Case { ctrlTab, 1, &second->editor },
                           Case { ctrlTab, 0, &text->editor },
                           Case { ctrlShiftTab, 1, &second->editor },
                           Case { ctrlPageUp, 0, &text->editor },
                           Case { ctrlPageDown, 1, &second->editor } })
    {
        press (c.key);
        EXPECT_EQ (form.tabs.getCurrentTabIndex(), c.tab) << c.key.getTextDescription();
        EXPECT_EQ (focused(), c.focus) << c.key.getTextDescription();
    }
}

TEST_F (ShownForm, SpaceClicksAndReturnOnACheckBoxPressesTheDefault)
{
    press (tab);
    ASSERT_EQ (focused(), &check->toggle);

    press (space);
    EXPECT_TRUE (check->getBoolValue());
    // Space on the check box toggles it and reports its id 2 once.
    EXPECT_EQ (form.changed, std::vector<int> { 2 });

    press (returnKey);
    EXPECT_TRUE (check->getBoolValue());   // not toggled by Return
    // Return on a check box presses the default button (id 0) rather than toggling.
    EXPECT_EQ (form.pressed, std::vector<int> { 0 });

    press (tab);
    press (space);
    // Space on the link reports its id 3 as a link click, not as a change.
    EXPECT_EQ (form.links, std::vector<int> { 3 });

    press (tab);
    ASSERT_EQ (focused(), form.leftButtons[0]);
    press (space);
    EXPECT_EQ (form.pressed, (std::vector<int> { 0, 5 }));
    press (returnKey);   // a push button clicks itself
    // Return on a focused push button clicks that button (id 5) instead of pressing the default.
    EXPECT_EQ (form.pressed, (std::vector<int> { 0, 5, 5 }));
}

TEST_F (ShownForm, EscapeInATextRowHidesTheWindow)
{
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isCurrentlyModal());
    // Escape hides the dialog and ends its modal state, but the form keeps its window reference.
    EXPECT_EQ (form.getWindow(), window);
}

TEST (BaseSettingsComponent, FocusScrollsTheRowIntoView)
{
    TestForm form;
    form.addTab ("A");
    std::vector<TextFormValue*> rows;
    for (int i = 0; i < 12; ++i)
    {
        rows.push_back (new TextFormValue ("L", ""));
        form.addFormValue (i, rows.back());
    }
    form.setSize (300, 200);
    form.showDialog ("t");
    deliver();

    auto& viewport = form.pages[0]->viewport;
    EXPECT_EQ (viewport.getViewPositionY(), 0);

    rows.back()->grabFocus();
    deliver();
    const auto area = form.pages[0]->content.getLocalArea (rows.back(), rows.back()->getLocalBounds());
    // Focusing the last of twelve rows scrolls the viewport until the whole row lies within the
    // view area.
    EXPECT_TRUE (viewport.getViewArea().contains (area));

    rows.front()->grabFocus();
    deliver();
    // Returning to the first row scrolls up to y = 10, the row's top inside its section's padding,
    // not all the way to 0.
    EXPECT_EQ (viewport.getViewPositionY(), 10);
}
