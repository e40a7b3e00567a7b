/*
 * Builds the main window's toolbar from embedded pictures, each button with a command id from
 * QorToolbar::Command and a translated tooltip. Download actions go in the left group and view
 * options in the right group; the owner reacts to the ids. The spacing values are larger than
 * those of the footer toolbar.
 */
#include "views/QorToolbar.h"
#include "records/LanguageRegistry.h"

#include <QorResources.h>

QorToolbar::QorToolbar()
{
    buttonSize = 18;
    gap = 15;
    margin = 10;
    top = 15;

    using namespace QorResources;
    // Left-group buttons in the order they are added; the order of the ids is independent of it.
    addLeftButton (toolbar_add_svg, (size_t) toolbar_add_svgSize, addDownload, qor::translate ("Toolbar_AddDownload"));
    addLeftButton (toolbar_resume_svg, (size_t) toolbar_resume_svgSize, resumeDownloads, qor::translate ("Toolbar_ResumeDownloads"));
    addLeftButton (toolbar_pause_svg, (size_t) toolbar_pause_svgSize, pauseDownloads, qor::translate ("Toolbar_PauseDownloads"));
    addLeftButton (toolbar_schedule_svg, (size_t) toolbar_schedule_svgSize, scheduleDownloads, qor::translate ("Toolbar_ScheduleDownloads"));
    addLeftButton (toolbar_move_up_svg, (size_t) toolbar_move_up_svgSize, moveUp, qor::translate ("Toolbar_MoveUp"));
    addLeftButton (toolbar_move_down_svg, (size_t) toolbar_move_down_svgSize, moveDown, qor::translate ("Toolbar_MoveDown"));

    // Right-group buttons; their order on screen depends on how QorToolbarBase places right-hand
    // buttons.
    addRightButton (toolbar_settings_svg, (size_t) toolbar_settings_svgSize, settings, qor::translate ("Toolbar_Settings"));
    addRightButton (toolbar_log_svg, (size_t) toolbar_log_svgSize, showLog, qor::translate ("Toolbar_ShowLog"));
    addRightButton (toolbar_grid_svg, (size_t) toolbar_grid_svgSize, gridMode, qor::translate ("Toolbar_Grid"));
    addRightButton (toolbar_list_svg, (size_t) toolbar_list_svgSize, listMode, qor::translate ("Toolbar_List"));
}
