#pragma once

/** Told of every click on a toolbar button, with its command id. */
class QorToolbarListener
{
public:
    virtual ~QorToolbarListener() = default;
    virtual void toolbarButtonClicked (int commandId) = 0;
};
