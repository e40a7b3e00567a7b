/*
 * Draws one download in the list view. update copies the state, swaps the file-type icon when the
 * extension changes, sets the texts and progress bar from DownloadRowText, and lays the row out
 * again. resized places the icon, the title with the status at its right, the detail line and the
 * bar inside fixed insets.
 */
#include "views/DownloadListItem.h"
#include "views/FileTypeIcons.h"
#include "records/DownloadRowText.h"

DownloadListItem::DownloadListItem()
{
    // Clicks pass through to the ListBox, which handles selection, double-click and the context
    // menu.
    setInterceptsMouseClicks (false, false);

    title.font = title.font.boldened();
    detail.font = juce::Font (detailHeight);
    status.justification = juce::Justification::right;

    addChildComponent (bar);
    addAndMakeVisible (title);
    addAndMakeVisible (detail);
    addAndMakeVisible (status);
    bar.setVisible (true);

    // The first icon is the one for an empty extension, matching the empty iconExtension.
    icon = FileTypeIcons::getInstance().getIcon ({});
    addAndMakeVisible (*icon);
}

DownloadListItem::~DownloadListItem() = default;

void DownloadListItem::update (const DownloadState& s, bool isSelected)
{
    selected = isSelected;
    state = s;

    // Pictures are the same for one extension: a new copy only when it changes.
    if (const auto ext = DownloadRowText::extension (s.info.destination); ext != iconExtension)
    {
        removeChildComponent (icon.get());
        icon = FileTypeIcons::getInstance().getIcon (ext);
        iconExtension = ext;
        addAndMakeVisible (*icon);
    }

    const auto texts = DownloadRowText::listItem (s);
    progress = texts.progress;
    bar.setVisible (texts.barVisible);
    title.setText (texts.title);
    detail.setText (texts.detail);
    status.setText (texts.status);

    // Laid out again because the title and detail move down 4 pixels whenever the bar is hidden.
    resized();
    repaint();
}

void DownloadListItem::paint (juce::Graphics& g)
{
    if (selected)
        g.fillAll (juce::Colour (0x460078d1));

    g.setColour (juce::Colour (0x03ffffff));
    g.drawLine (0.0f, (float) getHeight() - 1.0f, (float) getWidth(), (float) getHeight() - 1.0f, 2.0f);
}

void DownloadListItem::resized()
{
    // For a 60-pixel row the insets leave y 5 to 55, and the further 5 and 3 leave y 8 to 50 for
    // the content.
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (5).withTrimmedBottom (5);
    area.removeFromBottom (5);
    area.removeFromTop (3);

    iconArea = area.removeFromLeft (juce::jmin (iconSize, area.getWidth()));
    if (icon != nullptr)
    {
        icon->setTransformToFit (iconArea.toFloat(), juce::RectanglePlacement::centred);
        const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
        // A disabled row or parent dims the icon to half alpha.
        icon->setAlpha (enabled ? 1.0f : 0.5f);
    }

    area.removeFromLeft (10);
    if (! bar.isVisible())
        area.removeFromTop (4);

    // With the bar shown, the title takes y 8 to 27 (16 + 3) and the detail y 27 to 42, since
    // (int) 15.5 is 15. Without the bar both start 4 pixels lower.
    auto firstLine = area.removeFromTop ((int) (titleHeight + 3));
    status.setBounds (firstLine.removeFromRight (90));
    title.setBounds (firstLine);

    detail.setBounds (area.removeFromTop ((int) (detailHeight + 3)));
    // The bar may reach into the bottom inset: 45 to 55 in a 60-pixel row.
    bar.setBounds (area.getX(), area.getY() + 3, area.getWidth(), 10);
}
