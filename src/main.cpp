#include "app/QorApplication.h"

START_JUCE_APPLICATION (QorApplication)
