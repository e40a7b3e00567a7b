/*
 * Checks the form row classes one behaviour at a time: the height each row asks for, where
 * `resized` puts its parts, and how it reports to its listeners. Edits, Return and Escape reach
 * listeners only after `deliver()`, while a checkbox click reports during the call.
 * `Standalone<T>` pairs a row with a `Recorder` that collects the reported ids. For the folder
 * row, `FakeChooser` swaps in a launcher that captures each request and answers it only when a
 * test calls the stored answer. `SlotFolderRow` places every new row at one fixed address.
 */
#include "forms/CheckboxFormValue.h"
#include "forms/FolderChooserFormValue.h"
#include "forms/MultiLineTextFormValue.h"
#include "forms/PasswordFormValue.h"
#include "forms/ReadOnlyMultilineTextFormValue.h"
#include "forms/ReadOnlyTextFormValue.h"
#include "forms/TextLinkFormValue.h"
#include "records/TextHelpers.h"
#include "support/TempFolder.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>

using namespace formtest;

namespace
{
    // Feeds each character to the editor's `keyPressed` as a separate key press, so every
    // character counts as one keystroke and one change report.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed (juce::KeyPress (c, {}, c));
    }

    using Bounds = juce::Rectangle<int>;
}

TEST (FormRows, PreferredHeights)
{
    // The expected heights show what a description adds: a plain text row goes from 45 to 65 (20
    // more), and a read-only multi-line row goes from 60 to 85 (25 more).
    struct Case { std::unique_ptr<BaseFormValue> row; int height; };
    Case cases[] = {
        { std::make_unique<TextFormValue> ("L", ""), 45 },
        { std::make_unique<TextFormValue> ("L", "D"), 65 },
        { std::make_unique<ReadOnlyTextFormValue> ("L", "D"), 65 },
        { std::make_unique<PasswordFormValue> ("L", ""), 45 },
        { std::make_unique<FolderChooserFormValue> ("L", "D"), 65 },
        { std::make_unique<MultiLineTextFormValue> ("L", "", 3, true, true), 80 },
        { std::make_unique<MultiLineTextFormValue> ("L", "D", 7, false, false), 185 },
        { std::make_unique<ReadOnlyMultilineTextFormValue> ("L", ""), 60 },
        { std::make_unique<ReadOnlyMultilineTextFormValue> ("L", "D"), 85 },
        { std::make_unique<CheckboxFormValue> ("L", "D"), 25 },
        { std::make_unique<TextLinkFormValue> ("L"), 19 },
    };

    // The row's dynamic type name tells which case failed.
    for (auto& c : cases)
        EXPECT_EQ (c.row->getPreferredHeight(), c.height) << typeid (*c.row).name();
}

TEST (FormRows, LayoutsAtThePreferredHeight)
{
    // With an empty label the editor still starts at y 20, and the label is never added as a
    // child.
    TextFormValue text ("", "D");   // an empty label keeps its band
    text.setSize (300, 65);
    EXPECT_EQ (text.editor.getBounds(), Bounds (0, 20, 300, 25));
    EXPECT_EQ (text.description.getBounds(), Bounds (0, 45, 300, 20));
    EXPECT_EQ (text.label.getParentComponent(), nullptr);
    EXPECT_EQ (text.description.getParentComponent(), &text);

    MultiLineTextFormValue lines ("L", "", 3, true, true);
    lines.setSize (300, 80);
    // Three lines take a 60-pixel editor, from y 20 to y 80, which fills the preferred height of
    // 80.
    EXPECT_EQ (lines.editor.getBounds(), Bounds (0, 20, 300, 60));

    MultiLineTextFormValue described ("L", "D", 3, true, true);
    // At a height of 105 the editor runs from y 20 to y 100, and the description gets the last 5
    // pixels.
    described.setSize (300, 105);
    EXPECT_EQ (described.editor.getBounds(), Bounds (0, 20, 300, 80));
    EXPECT_EQ (described.description.getBounds(), Bounds (0, 100, 300, 5));

    FolderChooserFormValue folder ("L", "");
    folder.setSize (300, 45);
    // The browse button is the rightmost 30 pixels (270 to 300), and the editor stops at 265,
    // leaving a 5-pixel gap.
    EXPECT_EQ (folder.browseButton.getBounds(), Bounds (270, 20, 30, 25));
    EXPECT_EQ (folder.editor.getBounds(), Bounds (0, 20, 265, 25));
    EXPECT_EQ (folder.browseButton.getButtonText(), juce::String ("..."));

    CheckboxFormValue check ("Caption", "never shown");
    check.setSize (300, 25);
    EXPECT_EQ (check.toggle.getBounds(), Bounds (0, 0, 300, 25));
    EXPECT_EQ (check.toggle.getButtonText(), juce::String ("Caption"));
    // A checkbox shows only its caption; the description text is never added as a child.
    EXPECT_EQ (check.description.getParentComponent(), nullptr);

    TextLinkFormValue link ("Open");
    link.setSize (300, 19);
    EXPECT_EQ (link.link.getBounds(), Bounds (0, 0, 300, 19));
    EXPECT_EQ (link.link.getJustificationType().getFlags(), juce::Justification::centredLeft);
}

TEST (FormRows, TextRowsReportEveryChangeAfterTheEvent)
{
    Standalone<TextFormValue> t ("L", "");
    t.row.id = 4;

    // A change is posted, not sent, so the recorder stays empty until `deliver()` runs.
    t.row.setValue ("abc");
    EXPECT_TRUE (t.recorder.changed.empty());   // not inside the call
    deliver();
    EXPECT_EQ (t.recorder.changed, std::vector<int> { 4 });

    t.row.setValue ("abc");
    deliver();
    EXPECT_EQ (t.recorder.changed.size(), 1u);   // the same text reports nothing

    t.row.setValue ("");
    deliver();
    type (t.row.editor, "12345");
    deliver();
    // Seven reports: one for "abc", one for the clear to "", and one for each of the five typed
    // keys.
    EXPECT_EQ (t.recorder.changed.size(), 7u);   // the clear, then one per keystroke
    EXPECT_EQ (t.row.getValue(), juce::String ("12345"));

    // A row that goes before its messages are delivered gets none.
    auto doomed = std::make_unique<TextFormValue> ("L", "");
    doomed->listeners.add (&t.recorder);
    doomed->setValue ("x");
    doomed.reset();
    deliver();
    EXPECT_EQ (t.recorder.changed.size(), 7u);
}

TEST (FormRows, ReadOnlyRowsSetByCodeStillReport)
{
    Standalone<ReadOnlyTextFormValue> single ("L", "");
    Standalone<ReadOnlyMultilineTextFormValue> multi ("L", "");

    // Both read-only kinds are driven through the `TextFormValue` base.
    for (auto* row : { (TextFormValue*) &single.row, (TextFormValue*) &multi.row })
    {
        EXPECT_FALSE (row->editor.isEnabled());
        // Enabling the field never enables a read-only editor. Only disabling it has a visible
        // effect, dropping the row's alpha from 1.0 to 0.8.
        row->setFieldEnabled (true);
        EXPECT_FALSE (row->editor.isEnabled());
        EXPECT_EQ (row->getAlpha(), 1.0f);
        row->setFieldEnabled (false);
        EXPECT_EQ (row->getAlpha(), 0.8f);
        row->setValue ("set by code");
    }

    // Even a disabled, read-only row reports a value set by code, once per row.
    deliver();
    EXPECT_EQ (single.recorder.changed.size(), 1u);
    EXPECT_EQ (multi.recorder.changed.size(), 1u);
}

TEST (FormRows, ReturnAndEscapeInTheEditor)
{
    // `returns` and `changes` are the reports each case expects after one Return and one Escape.
    struct Case { std::function<TextFormValue*()> make; int returns, changes; };
    const Case cases[] = {
        { [] { return new TextFormValue ("L", ""); },                          1, 0 },
        { [] { return new MultiLineTextFormValue ("L", "", 3, true, false); },  1, 0 },
        { [] { return new MultiLineTextFormValue ("L", "", 3, true, true); },   0, 1 },   // a new line instead
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        std::unique_ptr<TextFormValue> row (cases[i].make());
        Recorder recorder;
        row->listeners.add (&recorder);

        // Both keys count as handled in every case. A multi-line row built with the last flag true
        // inserts a new line on Return instead of reporting it, which yields one change and no
        // return.
        EXPECT_TRUE (row->editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << i;
        EXPECT_TRUE (row->editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << i;
        // Returns, like changes, arrive only after delivery.
        EXPECT_TRUE (recorder.returns.empty()) << i;
        deliver();

        EXPECT_EQ ((int) recorder.returns.size(), cases[i].returns) << i;
        EXPECT_EQ ((int) recorder.changed.size(), cases[i].changes) << i;
        EXPECT_EQ (recorder.escapes.size(), 1u) << i;
    }
}

TEST (FormRows, SingleLineRowsTurnLineBreaksIntoBlanks)
{
    struct Case { const char* given; const char* single; const char* multi; };
    // Single-line and password rows turn each CR and each LF into one blank, so CR LF becomes two
    // blanks. The multi-line row keeps the break.
    for (auto c : { Case { "plain",           "plain",           "plain" },
                    Case { "a\nb",            "a b",             "a\nb" },
                    Case { "a\r\nb",          "a  b",            "a\nb" },
                    Case { "ref\rInjected: 1", "ref Injected: 1", "ref\nInjected: 1" },
                    Case { "\n",              " ",               "\n" } })
    {
        TextFormValue single ("L", "");
        PasswordFormValue password ("L", "");
        MultiLineTextFormValue multi ("L", "", 3, true, true);

        single.setValue (c.given);
        password.setValue (c.given);
        multi.setValue (c.given);

        EXPECT_EQ (single.getValue(), juce::String (c.single)) << c.given;
        EXPECT_EQ (password.getValue(), juce::String (c.single)) << c.given;
        // JUCE's editor stores CR LF and CR as LF; the break itself stays.
        EXPECT_EQ (multi.getValue().replace ("\r\n", "\n").replaceCharacter ('\r', '\n'), juce::String (c.multi)) << c.given;
    }
}

TEST (FormRows, PasswordValueIsTheTypedText)
{
    PasswordFormValue row ("L", "");
    type (row.editor, "s3cret");
    EXPECT_EQ (row.getValue(), juce::String ("s3cret"));
    // The editor shows a fixed mask character in place of the text, but `getValue` returns the
    // text as typed.
    EXPECT_EQ (row.editor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
}

TEST (FormRows, CheckboxClickReportsAtOnceAndCodeNever)
{
    Standalone<CheckboxFormValue> c ("L", "");
    c.row.id = 2;
    bool stateWhenReported = false;

    // Records the toggle's state at the moment the report arrives, to prove the flip happens
    // before the report.
    struct StateProbe  : Recorder
    {
        CheckboxFormValue* row = nullptr;
        bool* state = nullptr;
        void formValueChanged (int id) override { *state = row->getBoolValue(); Recorder::formValueChanged (id); }
    } probe;
    probe.row = &c.row;
    probe.state = &stateWhenReported;
    c.row.listeners.add (&probe);

    // A value set by code is never reported, even after delivery.
    c.row.setBoolValue (true);
    deliver();
    EXPECT_TRUE (c.row.getBoolValue());
    EXPECT_TRUE (probe.changed.empty());

    // What a mouse click does: the state flips, then the click is sent.
    c.row.toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (probe.changed, std::vector<int> { 2 });
    EXPECT_FALSE (stateWhenReported);

    c.row.setFieldEnabled (false);
    EXPECT_FALSE (c.row.toggle.isEnabled());
}

TEST (FormRows, LinkReportsItsClickOnly)
{
    Standalone<TextLinkFormValue> l ("Open");
    l.row.id = 9;

    // The link's value is its button text.
    EXPECT_EQ (l.row.getValue(), juce::String ("Open"));
    l.row.setValue ("Other");
    EXPECT_EQ (l.row.link.getButtonText(), juce::String ("Other"));

    // A click is reported as a link with the row's id, and never as a change.
    l.row.link.triggerClick();
    deliver();
    EXPECT_EQ (l.recorder.links, std::vector<int> { 9 });
    EXPECT_TRUE (l.recorder.changed.empty());
}

//==============================================================================
namespace
{
    /** Stands in for the system's folder chooser: remembers the request and
        answers when the test says so. */
    class FakeChooser
    {
    public:
        // The launcher stores the title, the start folder and the answer callback, counts the
        // request, and returns no chooser. The destructor installs an empty launcher again, the
        // state the system-chooser test sets up so that the real chooser opens.
        FakeChooser()
        {
            FolderChooserFormValue::setLauncher ([this] (const juce::String& t, const juce::File& s, FolderChooserFormValue::Answer a)
            {
                title = t;
                start = s;
                answer = std::move (a);
                ++opened;
                return std::unique_ptr<juce::FileChooser>();
            });
        }

        ~FakeChooser()  { FolderChooserFormValue::setLauncher ({}); }

        juce::String title;
        juce::File start;
        FolderChooserFormValue::Answer answer;
        int opened = 0;
    };

    /** A folder row that is always made at one address, so a row made after
        another has gone sits where a stale pointer to the first points. */
    class SlotFolderRow  : public FolderChooserFormValue
    {
    public:
        SlotFolderRow() : FolderChooserFormValue ("L", "") {}

        // Only one instance can live at a time: the slot is handed out once, and a request while
        // it is taken, or one larger than the slot, throws `std::bad_alloc`. `delete` only frees
        // the slot.
        static void* operator new (std::size_t size)
        {
            if (size > sizeof (slot) || slotTaken)
                throw std::bad_alloc();
            slotTaken = true;
            return slot;
        }

        static void operator delete (void*) noexcept   { slotTaken = false; }

    private:
        // The slot is sized for `FolderChooserFormValue`; `SlotFolderRow` adds no fields, so its
        // own size fits.
        alignas (std::max_align_t) static inline unsigned char slot[sizeof (FolderChooserFormValue)];
        static inline bool slotTaken = false;
    };

    // Gives every folder test a temporary home and the fake chooser.
    class FolderRow  : public qortest::TempHomeTest
    {
    protected:
        FakeChooser chooser;
    };
}

TEST_F (FolderRow, StartsAtTheTextsFolderAndStoresTheChoiceUnderHome)
{
    Standalone<FolderChooserFormValue> f ("L", "");
    // A path relative to home: the chooser must start at home/Downloads.
    f.row.setValue ("Downloads/");
    deliver();
    f.recorder.changed.clear();

    f.row.browseButton.triggerClick();
    deliver();
    ASSERT_EQ (chooser.opened, 1);
    EXPECT_EQ (chooser.title, juce::String ("Choose a folder to save..."));
    EXPECT_EQ (chooser.start, resolveHomePath ("Downloads/"));
    EXPECT_EQ (chooser.start, temp.getHome().getChildFile ("Downloads"));

    // Cancelled: nothing changes.
    chooser.answer (juce::File());
    deliver();
    EXPECT_EQ (f.row.getValue(), juce::String ("Downloads/"));
    EXPECT_TRUE (f.recorder.changed.empty());

    f.row.browseButton.triggerClick();
    deliver();
    // A choice inside home is stored relative to it with a trailing slash, so home/Downloads/x
    // becomes "Downloads/x/".
    chooser.answer (temp.getHome().getChildFile ("Downloads/x"));
    deliver();
    EXPECT_EQ (f.row.getValue(), juce::String ("Downloads/x/"));
    EXPECT_EQ (f.recorder.changed.size(), 1u);

    // Outside home the path stays absolute.
    f.row.browseButton.triggerClick();
    deliver();
    // No `deliver()` comes before the check, so the answer sets the value during the call.
    chooser.answer (juce::File ("/srv/files"));
    EXPECT_EQ (f.row.getValue(), juce::String ("/srv/files/"));
}

TEST_F (FolderRow, DisablingTheRowLeavesTheButton)
{
    FolderChooserFormValue row ("L", "");
    row.setFieldEnabled (false);
    EXPECT_FALSE (row.editor.isEnabled());
    // Disabling the row disables only the editor; the browse button stays usable.
    EXPECT_TRUE (row.browseButton.isEnabled());
}

TEST_F (FolderRow, AnswerAfterTheDialogWentIsDropped)
{
    auto form = std::make_unique<TestForm>();
    form->addTab ("General");
    // The form takes the row; resetting the form must delete it, which frees the slot.
    auto* row = new SlotFolderRow();
    form->addFormValue (1, row);
    form->setSize (400, 300);
    form->showDialog ("t");

    row->browseButton.triggerClick();
    deliver();
    ASSERT_EQ (chooser.opened, 1);

    // The opener replaced the dialog while the chooser was open, and a new
    // row now lives where the old one was: a stale pointer would reach it.
    form.reset();
    deliver();
    auto successor = std::make_unique<SlotFolderRow>();
    // The same address proves the old row was deleted and the successor sits exactly where the old
    // row was.
    ASSERT_EQ (successor.get(), row);

    chooser.answer (temp.getHome().getChildFile ("late"));
    deliver();
    // The late answer must be dropped rather than written into the successor, whose value stays
    // empty.
    EXPECT_EQ (successor->getValue(), juce::String());
}

// The system's chooser is a window of its own. Once it closes, the dialog
// holding the row has the focus again (no window manager hands it back), so
// its keys work without a click first. Cancel, as Escape does, hides the
// chooser's window.
TEST_F (FolderRow, TheDialogHasTheFocusAgainAfterTheSystemChooser)
{
    // An empty launcher makes the row open the system's own chooser.
    FolderChooserFormValue::setLauncher ({});

    TestForm form;
    form.addTab ("General");
    auto* row = new FolderChooserFormValue ("L", "");
    form.addFormValue (1, row);
    form.setSize (400, 300);
    auto* window = form.showDialog ("t");
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return window->getPeer()->isFocused(); }, 2000));

    row->browseButton.triggerClick();
    juce::Component* box = nullptr;
    // Waits until a modal component other than the dialog, with a focused peer, is up; that is the
    // chooser's box.
    ASSERT_TRUE (qortest::runMessagesUntil ([&]
    {
        box = juce::Component::getCurrentlyModalComponent();
        return box != window && box != nullptr && box->getPeer() != nullptr && box->getPeer()->isFocused();
    }, 2000));

    juce::Button* cancel = nullptr;
    // Searches the box's children and grandchildren for the button labelled "Cancel".
    for (auto* c : box->getChildren())
        for (auto* b : c->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (b); button != nullptr && button->getButtonText() == "Cancel")
                cancel = button;
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();

    EXPECT_TRUE (qortest::runMessagesUntil ([&] { return window->getPeer()->isFocused(); }, 2000));
    EXPECT_TRUE (window->isCurrentlyModal());
    // Cancelling leaves the value empty.
    EXPECT_EQ (row->getValue(), juce::String());
}
