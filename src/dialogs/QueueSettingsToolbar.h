#pragma once

#include "forms/QorToolbarBase.h"

/** The add and delete buttons under the queue list. */
class QueueSettingsToolbar  : public QorToolbarBase
{
public:
    enum Command
    {
        addQueue = 1,
        deleteQueue = 2
    };

    QueueSettingsToolbar();
};
