#pragma once

#include "support/TempFolder.h"

#include <cstdlib>

namespace qortest
{
    /** Puts a fake xdg-open first on PATH that records its arguments. */
    class FakeOpener
    {
    public:
        explicit FakeOpener (const qortest::TempFolder& temp)
            : bin (temp.file ("bin")), record (temp.file ("opened.txt"))
        {
            bin.createDirectory();
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(grep SigIgn /proc/$$/status)\" > \"" + record.getFullPathName() + ".tmp\"\n"
                                    "mv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            oldPath = std::getenv ("PATH");
            ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }

        ~FakeOpener()  { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

        /** The argument count and first argument the opener got, then the
            signals it found ignored, once it ran. */
        juce::StringArray waitForCall() const
        {
            for (int i = 0; i < 100 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (50);
            juce::StringArray lines;
            lines.addLines (record.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

    private:
        juce::File bin, record;
        juce::String oldPath;
    };
}
