#pragma once

namespace formtest
{

/** Where the X window lies among the root window's children, bottom first;
    -1 when it is none of them or there is no display. Kept out of the tests'
    own files: the X headers' macros clash with JUCE names. */
int stackPosition (void* windowHandle);

} // namespace formtest
