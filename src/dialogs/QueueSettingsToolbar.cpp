/*
 * Sets the toolbar's button size and spacing, then adds the add-queue and delete-queue buttons on
 * the left with their command ids and translated texts.
 */
#include "dialogs/QueueSettingsToolbar.h"
#include "records/LanguageRegistry.h"

#include <QorResources.h>

QueueSettingsToolbar::QueueSettingsToolbar()
{
    buttonSize = 14;
    gap = 10;
    margin = 10;
    top = 7;

    using namespace QorResources;
    addLeftButton (queue_add_svg, (size_t) queue_add_svgSize, addQueue, qor::translate ("Toolbar_AddQueue"));
    addLeftButton (queue_delete_svg, (size_t) queue_delete_svgSize, deleteQueue, qor::translate ("Toolbar_DeleteQueue"));
}
