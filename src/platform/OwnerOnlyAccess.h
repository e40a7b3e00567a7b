#pragma once

#include <juce_core/juce_core.h>

/** Takes the group and other permission bits away from a file or folder the
    current user owns (0755 becomes 0700, 0644 becomes 0600); never adds a
    bit, so a file the user made read-only stays so. A missing file or one
    owned by someone else is left alone. A change is logged; false when
    chmod failed (logged). */
bool removeGroupAndOtherAccess (const juce::File&);
