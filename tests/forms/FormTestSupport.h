#pragma once

#include "forms/BaseSettingsComponent.h"
#include "forms/ComboFormValue.h"
#include "records/LanguageRegistry.h"
#include "support/MessageLoop.h"

#include <vector>

namespace formtest
{
    /** Records every report of the rows it listens to, in order. */
    struct Recorder  : FormValueListener
    {
        void formValueChanged (int id) override            { changed.push_back (id); }
        void formValueLinkClicked (int id) override        { links.push_back (id); }
        void formValueReturnKeyPressed (int id) override   { returns.push_back (id); }
        void formValueEscapeKeyPressed (int id) override   { escapes.push_back (id); }

        std::vector<int> changed, links, returns, escapes;
    };

    /** A form that records the buttons pressed and the reports it gets. */
    class TestForm  : public BaseSettingsComponent
    {
    public:
        void buttonPressed (int id) override            { pressed.push_back (id); }
        void formValueChanged (int id) override         { changed.push_back (id); }
        void formValueLinkClicked (int id) override     { links.push_back (id); }

        std::vector<int> pressed, changed, links;
    };

    /** Combo items from (text, id) pairs. */
    inline juce::Array<ComboFormValue::Item> items (std::initializer_list<std::pair<const char*, int>> pairs)
    {
        juce::Array<ComboFormValue::Item> result;
        for (auto [text, id] : pairs)
            result.add ({ juce::String::fromUTF8 (text), id });
        return result;
    }

    /** The translated texts the rows show (English). */
    inline void useEnglish()
    {
        static bool done = false;
        if (! done)
            LanguageRegistry::getInstance().registerLanguages();
        done = true;
    }

    /** Delivers everything posted so far. */
    inline void deliver()
    {
        qortest::runMessagesFor (5);
    }

    /** A row held by the test, deleted with it unless a form took it. */
    template <typename Row>
    struct Standalone
    {
        template <typename... Args>
        explicit Standalone (Args&&... args) : row (std::forward<Args> (args)...)
        {
            row.listeners.add (&recorder);
        }

        Row row;
        Recorder recorder;
    };
}
