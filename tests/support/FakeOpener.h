#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace qortest
{
    /** Puts a fake xdg-open first on PATH that records its arguments. */
    class FakeOpener
    {
    public:
        explicit FakeOpener (const qortest::TempFolder& temp)
            : bin (temp.file ("bin")), record (temp.file ("opened.txt")), log (temp.file ("calls.txt"))
        {
            bin.createDirectory();
            const auto script = bin.getChildFile ("xdg-open");
            script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log.getFullPathName() + "\"\n"
                                    "printf '%s\\n' \"$#\" \"$1\" \"$(grep SigIgn /proc/$$/status)\" > \"" + record.getFullPathName() + ".tmp\"\n"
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

        /** The first argument of every call, in order, once every child this
            process started has ended: an opener started before this call has
            then written its line. */
        juce::StringArray allCalls() const
        {
            for (int i = 0; i < 200 && hasRunningChild(); ++i)
                juce::Thread::sleep (50);
            EXPECT_FALSE (hasRunningChild()) << "an opener is still running";
            juce::StringArray lines;
            lines.addLines (log.loadFileAsString());
            lines.removeEmptyStrings();
            return lines;
        }

    private:
        // A child that has exited but is not reaped yet ("Z") has written all it will.
        static bool hasRunningChild()
        {
            const auto self = juce::String (::getpid());
            for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
            {
                const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
                const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});
                if (fields.size() > 2 && fields[1] == self && fields[0] != "Z")
                    return true;
            }
            return false;
        }

        juce::File bin, record, log;
        juce::String oldPath;
    };
}
