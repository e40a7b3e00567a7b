#pragma once

#include "forms/QorToolbarBase.h"

/** The main window's toolbar; its commands are handled by its owner. */
class QorToolbar  : public QorToolbarBase
{
public:
    enum Command
    {
        addDownload = 1,
        resumeDownloads = 3,
        pauseDownloads = 4,
        settings = 7,
        scheduleDownloads = 8,
        showLog = 9,
        moveUp = 10,
        moveDown = 11,
        gridMode = 12,
        listMode = 13
    };

    QorToolbar();
};
