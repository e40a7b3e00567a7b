#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <ctime>

namespace bench
{
    /** The calling thread's CPU time in ms. getrusage counts in scheduler
        ticks here (4 ms), coarser than much of what is measured; the
        thread's CPU clock is exact. */
    inline double threadCpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    /** Paints the component and its children into the image. */
    inline void paint (juce::Component& c, juce::Image& image)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }
}
