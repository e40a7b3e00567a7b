#pragma once

#include "forms/ComboFormValue.h"

class Manager;

/** One item per queue, in the Manager's order: the display name (the main
    queue's translated) and the queue's id. */
juce::Array<ComboFormValue::Item> getQueueChoices (Manager&);

/** Items "1" to n with ids 1 to n. */
juce::Array<ComboFormValue::Item> getNumberChoices (int n);
