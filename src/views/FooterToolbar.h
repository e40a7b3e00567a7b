/*
 * Declares the footer toolbar and the three command ids that FooterComponent switches on.
 */
#pragma once

#include "forms/QorToolbarBase.h"

/** The footer's queue buttons. */
class FooterToolbar  : public QorToolbarBase
{
public:
    enum Command
    {
        resumeQueue = 1,
        pauseQueue = 2,
        queueSettings = 3
    };

    FooterToolbar();
};
