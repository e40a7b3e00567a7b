#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's mark (resources/icons/qor.svg) drawn into a size x size
    image with transparency. The window, the tray and, installed as files,
    the menu and autostart entries all show this one drawing. */
juce::Image createQorIcon (int size);
