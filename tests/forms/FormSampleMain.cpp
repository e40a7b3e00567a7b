// qor_form_sample: a form with every row kind on three tabs, for driving
// with xdotool. Prints each report and button press on stdout, one per line:
//   changed <id>, link <id>, button <id>, value <id> <text>,
//   default_schedule <text> (after a schedule toggle click),
//   focus <id> (the row holding the keyboard focus; "none" or "other" else).
// Test-only; never installed.

#include "app/DarkLookAndFeel.h"
#include "app/StrandedEventWake.h"
#include "forms/BaseSettingsComponent.h"
#include "forms/CheckboxFormValue.h"
#include "forms/DownloadSpeedLimitValue.h"
#include "forms/FolderChooserFormValue.h"
#include "forms/FormChoices.h"
#include "forms/MultiLineTextFormValue.h"
#include "forms/PasswordFormValue.h"
#include "forms/ReadOnlyMultilineTextFormValue.h"
#include "forms/ReadOnlyTextFormValue.h"
#include "forms/ScheduleFormValue.h"
#include "forms/TextLinkFormValue.h"
#include "records/LanguageRegistry.h"
#include "records/Settings.h"

#include <X11/Xlib.h>
#include <csignal>
#include <cstdio>

namespace
{
    // X error handler that returns 0, so X protocol errors are swallowed instead of reaching
    // Xlib's default handler, which ends the process.
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    // Flushes after every line so a script reading through a pipe sees each report as soon as it
    // happens, not when the stdio buffer fills.
    void say (const juce::String& line)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    // Ids start at 1, and lastRow is one past schedule, so the loop in buttonPressed visits all
    // eleven rows. These numbers are the ids printed in the "changed", "link", "value" and "focus"
    // lines; for example, readOnlyLines is 10.
    enum RowId { name = 1, password, folder, choice, speed, check, link, notes, readOnly, readOnlyLines, schedule, lastRow };

    class SampleForm  : public BaseSettingsComponent,
                        private juce::FocusChangeListener
    {
    public:
        // Order matters here: currentPage and currentSection are changed between addFormValue
        // calls, and each row is added while the values then in force hold.
        SampleForm()
        {
            // Reports every focus change on the desktop. The destructor removes the listener, so
            // the Desktop never calls a destroyed form.
            juce::Desktop::getInstance().addFocusChangeListener (this);
            addTab ("General");
            addFormValue (name, new TextFormValue ("Name", "Typed text is reported"));
            addFormValue (password, new PasswordFormValue ("Password", ""));
            addFormValue (folder, new FolderChooserFormValue ("Folder", ""));
            // The rows from choice to link are added with section 1; the first three rows keep the
            // section in force at construction.
            currentSection = 1;
            addFormValue (choice, new ComboFormValue ("Connections", "", getNumberChoices (8)));
            addFormValue (speed, new DownloadSpeedLimitValue ("Speed limit", ""));
            addFormValue (check, new CheckboxFormValue ("Start at once", ""));
            addFormValue (link, new TextLinkFormValue ("A link"));

            addTab ("Details");
            // The page index is set after addTab, and the section goes back to 0, so notes opens
            // the new page's first section.
            currentPage = 1;
            currentSection = 0;
            addFormValue (notes, new MultiLineTextFormValue ("Notes", "Return starts a new line", 3, true, true));
            addFormValue (readOnly, new ReadOnlyTextFormValue ("Read only", ""));
            addFormValue (readOnlyLines, new ReadOnlyMultilineTextFormValue ("Read only lines", ""));

            addTab ("Schedule");
            currentPage = 2;
            addFormValue (schedule, new ScheduleFormValue ("Enable schedule", ""));

            // Values are set only after every row exists. The schedule value is read through the
            // store that main installs, which is the EchoingStore.
            setValue (folder, "Downloads/");
            setValue (readOnly, "set by code");
            setValue (readOnlyLines, "two lines\nset by code");
            setValue (schedule, getSetting ("default_schedule"));

            // The ids here are the ones buttonPressed prints, and defaultButtonId = 0 makes OK the
            // default button.
            addButton ("Other", 2, false);
            addButton ("OK", 0, true);
            addButton ("Cancel", 1, true);
            defaultButtonId = 0;
            setSize (460, 420);
        }

        ~SampleForm() override
        {
            juce::Desktop::getInstance().removeFocusChangeListener (this);
        }

        // Prints the button id, then every row's value. Each CR and LF becomes a space, so "two
        // lines\nset by code" prints on one line as "value 10 two lines set by code".
        void buttonPressed (int id) override
        {
            say ("button " + juce::String (id));
            for (int row = name; row < lastRow; ++row)
                say ("value " + juce::String (row) + " " + getValue (row).replaceCharacters ("\r\n", "  "));
        }

        void formValueChanged (int id) override
        {
            say ("changed " + juce::String (id));
        }

        void formValueLinkClicked (int id) override
        {
            say ("link " + juce::String (id));
        }

    private:
        // Lets a script wait for the focus instead of guessing how long
        // the window's activation takes.
        void globalFocusChanged (juce::Component* focused) override
        {
            // Starts at "none" for a null focus and "other" for anything else. The loop replaces
            // it with the key of a row that is the focused component or contains it.
            juce::String where = focused == nullptr ? "none" : "other";
            for (juce::HashMap<int, BaseFormValue*>::Iterator row (rows); row.next();)
                if (focused != nullptr && (row.getValue() == focused || row.getValue()->isParentOf (focused)))
                    where = juce::String (row.getKey());
            say ("focus " + where);
        }
    };

    /** Prints default_schedule whenever the schedule row writes it. */
    class EchoingStore  : public SettingsStore
    {
    public:
        // Values live only in memory. A key never set returns defaultValue, and the bool argument
        // is ignored.
        juce::String getValue (const juce::String& key, const juce::String& defaultValue, bool) override
        {
            return values.getValue (key, defaultValue);
        }

        // Each write is echoed as "key value", which is how the schedule row's writes show up as
        // "default_schedule <text>". It reports success for every write.
        bool setValue (const juce::String& key, const juce::String& value, bool) override
        {
            values.set (key, value);
            say (key + " " + value);
            return true;
        }

    private:
        juce::StringPairArray values;
    };
}

int main()
{
    // Comes before any other Xlib call, as Xlib requires for use from several threads, and so
    // before JUCE opens its display.
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    // With SIGPIPE ignored, writing to stdout after the reading script has gone fails with an
    // error instead of killing the process.
    std::signal (SIGPIPE, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juce;
    DarkLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    LanguageRegistry::getInstance().registerLanguages();

    // The store must outlive every settings access; it is detached at the end of main before it is
    // destroyed.
    EchoingStore store;
    setSettingsStore (&store);

    // With no reachable display, exit with 1 before any window is created.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 1;
    }

    {
        // The inner scope destroys the form and the wake before the store and the look-and-feel
        // are detached below.
        SampleForm form;
        form.showDialog ("Form sample");
        // As in the program: xdotool's clicks are not followed by movement.
        StrandedEventWake eventWake (form);
        // Printed only after the dialog and the wake exist, so a script can wait for this line
        // before sending input.
        say ("shown");
        // Blocks until the message loop is stopped; the form is destroyed only after that.
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    setSettingsStore (nullptr);
    // Cleared so the default look-and-feel does not point at lookAndFeel once it is destroyed at
    // the end of main.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
