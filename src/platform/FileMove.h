#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The outcome of moveFileWithoutReplacing. */
struct FileMoveResult
{
    int error = 0;          // 0, or the errno of the step that failed (EEXIST: the target exists)
    juce::String reason;    // empty on success, else the step, the path and the system's text
    bool copied = false;    // the file went to another file system by copy

    bool ok() const noexcept   { return error == 0; }
};

/** Moves the file from to the path to, never replacing a file that exists
    there.

    On one file system this is a rename. Across file systems (EXDEV) the
    file is copied into a temporary file in the target's folder, synced,
    put into place by a call that fails when the target exists, and only then
    is the source removed.

    On any failure the source is left as it was and no temporary file stays
    behind. shouldStop, when given, is asked between copied blocks; when it
    says true the move fails with ECANCELED.

    Blocks for as long as the copy takes: call it on a thread that may wait. */
FileMoveResult moveFileWithoutReplacing (const juce::File& from, const juce::File& to,
                                         const std::function<bool()>& shouldStop = {});
