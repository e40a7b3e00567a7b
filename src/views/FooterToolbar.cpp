/*
 * Sets up the footer's queue toolbar: compact spacing and three left-hand buttons, each with an
 * embedded picture, a command id from FooterToolbar::Command and a translated tooltip.
 */
#include "views/FooterToolbar.h"
#include "records/LanguageRegistry.h"

#include <QorResources.h>

FooterToolbar::FooterToolbar()
{
    buttonSize = 14;
    gap = 10;
    margin = 10;
    top = 7;

    using namespace QorResources;
    addLeftButton (toolbar_resume_svg, (size_t) toolbar_resume_svgSize, resumeQueue, qor::translate ("Toolbar_ResumeQueue"));
    addLeftButton (toolbar_pause_svg, (size_t) toolbar_pause_svgSize, pauseQueue, qor::translate ("Toolbar_PauseQueue"));
    addLeftButton (toolbar_settings_svg, (size_t) toolbar_settings_svgSize, queueSettings, qor::translate ("Toolbar_QueueSettings"));
}
