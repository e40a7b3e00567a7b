/*
 * Builds the add-ons dialog: three browser panels side by side, each given its caption, its store
 * address from settings and its built-in mark. A notice line across the top is visible only when
 * all three addresses are empty. The addresses are read once, at construction, so a setting
 * changed later shows only in a new dialog.
 */
#include "dialogs/ExtensionDetails.h"

#include "records/LanguageRegistry.h"
#include "records/Settings.h"

#include <QorResources.h>

ExtensionDetails::ExtensionDetails()
{
    setSize (550, 235);

    for (auto* panel : { &chrome, &firefox, &opera })
        addAndMakeVisible (panel);

    chrome.setBrowser ("Chrome", getSetting ("addon_store_chrome"),
                       QorResources::browser_chrome_svg, QorResources::browser_chrome_svgSize);
    firefox.setBrowser ("Firefox", getSetting ("addon_store_firefox"),
                        QorResources::browser_firefox_svg, QorResources::browser_firefox_svgSize);
    opera.setBrowser ("Opera", getSetting ("addon_store_opera"),
                      QorResources::browser_opera_svg, QorResources::browser_opera_svgSize);

    // Three greyed buttons alone look broken; say why they are.
    notice.setText (qor::translate ("Addons_NoAddresses"));
    notice.justification = juce::Justification::centred;
    addChildComponent (notice);
    notice.setVisible (chrome.storeUrl.isEmpty() && firefox.storeUrl.isEmpty() && opera.storeUrl.isEmpty());
    resized();
}

juce::String ExtensionDetails::getDialogTitle()
{
    return qor::translate ("Welcome_InstallAddons");
}

void ExtensionDetails::resized()
{
    const int w = getWidth(), h = getHeight();
    // The top 20 rows are kept for the notice even when it is hidden.
    const int top = juce::jmin (h, 20);
    notice.setBounds (10, 0, juce::jmax (0, w - 20), top);

    int x = 0;
    for (auto* panel : { &chrome, &firefox, &opera })
    {
        // At a width of 550 each panel is 183 wide (550 / 3), at x 0, 183 and 366, and the last
        // ends at 549. The jmin only matters when the remaining width is smaller than a third.
        const int width = juce::jmin (w - x, w / 3);
        panel->setBounds (x, top, width, h - top);
        x += width;
    }
}
