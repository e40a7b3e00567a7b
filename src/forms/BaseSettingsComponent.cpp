/*
 * Implements the form dialog's layout, row lookup and keyboard handling. Rows are added by id into
 * a section of a page (a tab page or the single page) and registered in the id map. Each page
 * stacks its sections in a scrolling viewport, and each section stacks its visible rows. Layout
 * first sums heights upward (getRowsHeight, getContentHeight), then places components downward
 * (updateLayout, layoutRows), cutting each child to the space still left. Keys reach the dialog
 * through the window's key listener and through ButtonKeys on buttons, and a focus change inside
 * the dialog scrolls the page that holds the focused component.
 */
#include "forms/BaseSettingsComponent.h"
#include "records/LanguageRegistry.h"

namespace
{
    const juce::Colour pageColour (0xff202020);
    const juce::Colour sectionColour (0xff282829);

    // True only for Return with no Shift, Ctrl, Alt or command modifier held, so a modified Return
    // falls through keyPressed.
    bool isPlainReturn (const juce::KeyPress& key)
    {
        return key.getKeyCode() == juce::KeyPress::returnKey
            && ! key.getModifiers().isAnyModifierKeyDown();
    }
}

//==============================================================================
int BaseSettingsComponent::BaseFormSection::getRowsHeight()
{
    int height = 0;

    for (int i = 0; i < rows.size(); ++i)
    {
        auto* row = rows.getUnchecked (i);
        if (! row->isVisible())
            continue;

        height += row->getRowHeight();
        // The 5-pixel gap is skipped only after the row at the last index, even when that row is
        // hidden: visible rows of 30 and 25 followed by a hidden third give 30+5+25+5 = 65.
        if (i != rows.size() - 1)
            height += 5;
    }

    return height;
}

void BaseSettingsComponent::BaseFormSection::layoutRows()
{
    // Rows sit inside a 10-pixel inset on every side; room is the height still free inside that
    // inset.
    const int width = juce::jmax (0, getWidth() - 20);
    int room = juce::jmax (0, getHeight() - 20);
    int y = 10;

    for (auto* row : rows)
    {
        if (! row->isVisible())
            continue;

        // A row is cut to the room left, so a section that is too short squeezes its last rows,
        // down to zero height, instead of letting them overflow.
        const int height = juce::jmin (row->getRowHeight(), room);
        // resized() is not called when the bounds stay the same, but a
        // message band may have come or gone inside them.
        if (row->getBounds() == juce::Rectangle<int> (10, y, width, height))
            row->resized();
        else
            row->setBounds (10, y, width, height);

        // The gap shrinks to what remains, so room never goes negative: room 32 before a 30-high
        // row leaves a gap of 2 and room 0.
        const int gap = juce::jmin (room - height, 5);
        room -= height + gap;
        y += height + gap;
    }
}

void BaseSettingsComponent::BaseFormSection::paint (juce::Graphics& g)
{
    g.fillAll (sectionColour);
}

//==============================================================================
BaseSettingsComponent::ChildTabbedComponent::ChildTabbedComponent()
{
    // false: the viewport does not delete the content, which is a member of this page.
    viewport.setViewedComponent (&content, false);
    // Tab goes from row to row; the viewport follows the focus instead.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
}

void BaseSettingsComponent::ChildTabbedComponent::addToSection (BaseFormValue* row, int n)
{
    // Section indexes count from 0 here; asking for section 2 on an empty page creates sections 0,
    // 1 and 2, each shown in the content.
    while (sections.size() < n + 1)
        content.addAndMakeVisible (sections.add (new BaseFormSection()));

    auto* section = sections.getUnchecked (n);
    // The section's OwnedArray takes ownership of the row, and the row is shown as a child of the
    // section.
    section->rows.add (row);
    section->addAndMakeVisible (row);
}

int BaseSettingsComponent::ChildTabbedComponent::getContentHeight()
{
    int height = 0;

    // Each section adds its 20-pixel inset plus a 10-pixel gap, and the last gap is taken off
    // below: sections whose rows are 100 and 50 high give 130+80-10 = 200.
    for (auto* section : sections)
        height += section->getRowsHeight() + 30;

    return height - 10;
}

void BaseSettingsComponent::ChildTabbedComponent::updateLayout()
{
    const int w = getWidth();
    const int h = getHeight();
    viewport.setBounds (0, 0, w, h);

    // A page with no sections gets -10 from getContentHeight, which is clamped to 0 here.
    const int contentHeight = juce::jmax (0, getContentHeight());
    // Content at least as tall as the page makes the viewport scroll vertically, so the content
    // narrows by the scrollbar's width to leave room for it.
    const int contentWidth = contentHeight < h ? w : w - getLookAndFeel().getDefaultScrollbarWidth();
    content.setSize (juce::jmax (0, contentWidth), contentHeight);

    int room = contentHeight;
    int y = 0;

    for (auto* section : sections)
    {
        // Each section's box is its rows plus the 20-pixel inset, cut to the room left, and the
        // gap after it is clamped the same way as in layoutRows.
        const int height = juce::jmin (room, section->getRowsHeight() + 20);
        const juce::Rectangle<int> bounds (0, y, content.getWidth(), height);

        // Equal bounds would trigger no resized(), yet rows inside may have been added, hidden or
        // grown, so the rows are laid out directly.
        if (section->getBounds() == bounds)
            section->layoutRows();
        else
            section->setBounds (bounds);

        const int gap = juce::jmin (room - height, 10);
        room -= height + gap;
        y += height + gap;
    }
}

void BaseSettingsComponent::ChildTabbedComponent::scrollToShow (juce::Component& c)
{
    // The whole row is brought into view, not only the focused child, so its label and message
    // band show as well.
    juce::Component* shown = &c;
    if (auto* row = c.findParentComponentOfClass<BaseFormValue>())
        shown = row;

    // Converts to content coordinates, the same coordinates the viewport's view position uses.
    const auto area = content.getLocalArea (shown, shown->getLocalBounds());
    const auto view = viewport.getViewArea();

    // If the row starts above the view, the view scrolls up to its top; if it ends below, the view
    // scrolls just far enough to show its bottom, but never past its top. With a view of 0..300
    // and a row of 250..350, the view moves to 50.
    if (area.getY() < view.getY())
        viewport.setViewPosition (view.getX(), area.getY());
    else if (area.getBottom() > view.getBottom())
        viewport.setViewPosition (view.getX(), juce::jmin (area.getY(), area.getBottom() - view.getHeight()));
}

void BaseSettingsComponent::ChildTabbedComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

//==============================================================================
bool BaseSettingsComponent::ButtonKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Only keys that arrive at a button are handled; false lets every other key go on to the next
    // listener.
    auto* button = dynamic_cast<juce::Button*> (origin);
    if (button == nullptr)
        return false;

    // Space is consumed even on a disabled button, so it never reaches another handler.
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        if (button->isEnabled())
            button->triggerClick();
        return true;
    }

    // JUCE buttons click themselves on Return; for a check box or a link
    // Return means the dialog's default button instead.
    if (key.getKeyCode() == juce::KeyPress::returnKey && dynamic_cast<juce::TextButton*> (button) == nullptr)
    {
        // The dialog's keyPressed presses the default button only for a plain Return, but the key
        // is consumed either way.
        owner.keyPressed (key, origin);
        return true;
    }

    return false;
}

//==============================================================================
BaseSettingsComponent::BaseSettingsComponent()
{
    // No outline around the tab area, and the tab colours are refreshed after every change to the
    // set of tabs.
    tabs.setOutline (0);
    tabs.updateTabColours();
    addAndMakeVisible (tabs);
    // Both are children; resized() gives one the content area and the other empty bounds,
    // depending on useTabs.
    addAndMakeVisible (singlePage);
}

// Members are destroyed in reverse order, so pages would go before tabs; clearing the tabs first
// means they hold none of the pages by then.
BaseSettingsComponent::~BaseSettingsComponent()
{
    // The pages belong to this dialog, not to the tabs.
    tabs.clearTabs();
}

void BaseSettingsComponent::addTab (const juce::String& name)
{
    auto* page = pages.add (new ChildTabbedComponent());
    // false: the tabs do not delete the page, which pages owns.
    tabs.addTab (name, juce::Colour (0x00000000), page, false);
    tabs.updateTabColours();
}

void BaseSettingsComponent::addFormValue (int id, BaseFormValue* row, int tab, int section)
{
    // The page and section stay set, so later calls of the two-argument form add to the same
    // place. Sections are counted from 1 by the caller and from 0 within a page.
    currentPage = tab;
    currentSection = section - 1;
    addFormValue (id, row);
}

void BaseSettingsComponent::addFormValue (int id, BaseFormValue* row)
{
    row->id = id;
    // The dialog receives the row's Return and Escape reports.
    row->listeners.add (this);

    // Without tabs every row goes to the single page, whatever currentPage holds; pages[] gives
    // null for an index no tab has yet.
    auto* page = useTabs ? pages[currentPage] : &singlePage;
    jassert (page != nullptr);   // addTab must come first
    if (page == nullptr)
    {
        // No section took the row, so it is deleted here and never registered.
        delete row;
        return;
    }

    page->addToSection (row, currentSection);
    // set replaces an earlier row under the same id in the map; that earlier row stays in its
    // section.
    rows.set (id, row);
    // Buttons anywhere inside the row get the Space and Return handling of ButtonKeys.
    watchButtons (*row);
    // Adding a row does not change the page's bounds, so the page is laid out right away.
    page->updateLayout();
}

void BaseSettingsComponent::addButton (const juce::String& text, int id, bool rightSide)
{
    // Buttons keep their add order on each side; resized() places them.
    auto* button = (rightSide ? rightButtons : leftButtons).add (new SettingsButton (text, id));
    button->addListener (this);
    // ButtonKeys leaves Return on a TextButton to the button itself and handles only Space here.
    button->addKeyListener (&buttonKeys);
    addAndMakeVisible (button);
    resized();
}

void BaseSettingsComponent::watchButtons (juce::Component& c)
{
    // Recurses through every descendant, so buttons nested at any depth are caught.
    if (dynamic_cast<juce::Button*> (&c) != nullptr)
        c.addKeyListener (&buttonKeys);

    for (auto* child : c.getChildren())
        watchButtons (*child);
}

BaseSettingsComponent::SettingsButton* BaseSettingsComponent::findButton (int id)
{
    // Left buttons are searched before right ones, and the first match by id wins.
    for (auto* group : { &leftButtons, &rightButtons })
        for (auto* button : *group)
            if (button->buttonId == id)
                return button;

    return nullptr;
}

BaseFormValue* BaseSettingsComponent::findRow (int id)
{
    return rows.contains (id) ? rows[id] : nullptr;
}

bool BaseSettingsComponent::isButtonEnabled (int id)
{
    auto* button = findButton (id);
    return button != nullptr && button->isEnabled();
}

void BaseSettingsComponent::setSubmitButtonEnabled (bool enabled)
{
    for (auto* group : { &leftButtons, &rightButtons })
    {
        for (auto* button : *group)
        {
            // break leaves only the current side, so the first id-0 button on each side changes.
            if (button->buttonId == 0)
            {
                button->setEnabled (enabled);
                break;
            }
        }
    }
}

juce::String BaseSettingsComponent::getValue (int id)
{
    auto* row = findRow (id);
    return row != nullptr ? row->getValue() : juce::String();
}

void BaseSettingsComponent::setValue (int id, const juce::String& value)
{
    if (auto* row = findRow (id))
        row->setValue (value);
}

int BaseSettingsComponent::getIntValue (int id)
{
    auto* row = findRow (id);
    return row != nullptr ? row->getIntValue() : 0;
}

void BaseSettingsComponent::setIntValue (int id, int value)
{
    if (auto* row = findRow (id))
        row->setIntValue (value);
}

bool BaseSettingsComponent::getBoolValue (int id)
{
    auto* row = findRow (id);
    // An unknown id reads as false, just as getIntValue gives 0 and getValue an empty string.
    return row != nullptr && row->getBoolValue();
}

void BaseSettingsComponent::setBoolValue (int id, bool value)
{
    if (auto* row = findRow (id))
        row->setBoolValue (value);
}

void BaseSettingsComponent::setFieldEnabled (int id, bool enabled)
{
    if (auto* row = findRow (id))
        row->setFieldEnabled (enabled);
}

void BaseSettingsComponent::setRowVisible (int id, bool visible)
{
    auto* row = findRow (id);
    if (row == nullptr)
        return;

    // The section reads visibility in getRowsHeight and layoutRows, so heights change only when
    // the page is laid out again.
    row->setVisible (visible);
    resized();

    // The tabs keep their bounds, so JUCE would not lay the page out again.
    if (auto* page = row->findParentComponentOfClass<ChildTabbedComponent>())
        page->updateLayout();
}

void BaseSettingsComponent::setRowMessage (int id, const juce::String& text)
{
    if (auto* row = findRow (id))
        row->setMessage (text);
}

void BaseSettingsComponent::setValueQuietly (int id, const juce::String& value)
{
    if (auto* row = findRow (id))
        row->setValueWithoutReport (value);
}

void BaseSettingsComponent::showNotSavedAlert (const char* messageKey)
{
    // Only one alert shows at a time; the flag is cleared in the alert's callback.
    if (notSavedAlertShowing)
        return;

    notSavedAlertShowing = true;
    // The alert does not block, so the dialog may be deleted before it is dismissed; the
    // SafePointer is then null and the callback touches nothing.
    juce::Component::SafePointer<BaseSettingsComponent> safe (this);
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (qor::translate ("Message_Error"))
                                      .withMessage (qor::translate (messageKey))
                                      .withButton (qor::translate ("Button_OK")),
                                  [safe] (int)
                                  {
                                      if (safe != nullptr)
                                          safe->notSavedAlertShowing = false;
                                  });
}

bool BaseSettingsComponent::pressDefaultButton()
{
    // -1 means no default button. A disabled or missing default makes Return do nothing and
    // returns false, so the key can go on to other listeners.
    if (defaultButtonId == -1 || ! isButtonEnabled (defaultButtonId))
        return false;

    buttonPressed (defaultButtonId);
    return true;
}

void BaseSettingsComponent::formValueReturnKeyPressed (int)
{
    pressDefaultButton();
}

void BaseSettingsComponent::formValueEscapeKeyPressed (int)
{
    // A row's Escape is passed to the dialog window, if one is set.
    if (auto* dialogWindow = getWindow())
        dialogWindow->escapeKeyPressed();
}

bool BaseSettingsComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (isPlainReturn (key))
        return pressDefaultButton();

    const auto mods = key.getModifiers();
    // Ctrl with Alt is left alone. Ctrl+Shift+Tab goes back a tab, but Ctrl+Shift with PageUp or
    // PageDown is not taken.
    if (mods.isCtrlDown() && ! mods.isAltDown())
    {
        const int code = key.getKeyCode();

        if (code == juce::KeyPress::tabKey)
        {
            switchTab (mods.isShiftDown() ? -1 : 1);
            return true;
        }

        if (! mods.isShiftDown() && (code == juce::KeyPress::pageDownKey || code == juce::KeyPress::pageUpKey))
        {
            switchTab (code == juce::KeyPress::pageDownKey ? 1 : -1);
            return true;
        }
    }

    return false;
}

void BaseSettingsComponent::switchTab (int delta)
{
    const int count = tabs.getNumTabs();
    // Nothing happens on the single page or with no tabs; this also keeps the modulo below from
    // dividing by zero.
    if (! useTabs || count == 0)
        return;

    // Adding count keeps the index non-negative when going back from the first tab: index 0, delta
    // -1 and count 3 give 2.
    const int index = (tabs.getCurrentTabIndex() + delta + count) % count;
    tabs.setCurrentTabIndex (index);

    // The focus moves to the new page's default control, and followFocus then scrolls that control
    // into view.
    if (auto* page = pages[index])
        if (auto traverser = page->createKeyboardFocusTraverser())
            if (auto* first = traverser->getDefaultComponent (page))
                first->grabKeyboardFocus();
}

void BaseSettingsComponent::followFocus (juce::Component* focused)
{
    // Focus changes from the whole desktop arrive here; only those inside this dialog are acted
    // on.
    if (focused == nullptr || ! isParentOf (focused))
        return;

    // Only the page whose content holds the focused component scrolls.
    for (auto* page : pages)
        if (page->content.isParentOf (focused))
            page->scrollToShow (*focused);

    if (singlePage.content.isParentOf (focused))
        singlePage.scrollToShow (*focused);
}

void BaseSettingsComponent::resized()
{
    // Leaves a 3-pixel margin on every side of the dialog.
    const int W = juce::jmax (0, getWidth() - 6);
    const int H = juce::jmax (0, getHeight() - 6);
    int contentHeight = H;

    if (! leftButtons.isEmpty() || ! rightButtons.isEmpty())
    {
        // The button row is 32 high, or as high as the dialog allows; the content gets the rest,
        // less a gap of up to 5.
        const int buttonHeight = juce::jmin (H, 32);
        const int rowTop = 3 + H - buttonHeight;
        contentHeight = H - buttonHeight - juce::jmin (H - buttonHeight, 5);

        int x = 3;
        int room = W;

        // Left buttons run left to right, each up to 140 wide with 10-pixel gaps, cut to the room
        // left.
        for (auto* button : leftButtons)
        {
            const int width = juce::jmin (room, 140);
            button->setBounds (x, rowTop, width, buttonHeight);
            const int gap = juce::jmin (room - width, 10);
            room -= width + gap;
            x += width + gap;
        }

        const int leftEnd = x;

        for (auto* button : rightButtons)
        {
            const int width = juce::jmin (room, 140);
            // Right buttons fill from the right end inward in add order, so the first added is
            // rightmost: with W 600 and no left buttons, the first lands at x 463 and the second
            // at 313.
            button->setBounds (leftEnd + room - width, rowTop, width, buttonHeight);
            room -= width + juce::jmin (room - width, 10);
        }
    }

    const juce::Rectangle<int> area (3, 3, W, contentHeight);
    // Whichever of tabs and single page is unused gets empty bounds, so it takes up no space.
    tabs.setBounds (useTabs ? area : juce::Rectangle<int>());
    singlePage.setBounds (useTabs ? juce::Rectangle<int>() : area);
}

void BaseSettingsComponent::buttonClicked (juce::Button* clicked)
{
    // Maps the clicked bottom button to its id for buttonPressed, the same call Return reaches
    // through pressDefaultButton.
    for (auto* group : { &leftButtons, &rightButtons })
    {
        for (auto* button : *group)
        {
            if (button == clicked)
            {
                buttonPressed (button->buttonId);
                return;
            }
        }
    }
}
