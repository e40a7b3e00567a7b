/*
 * Declares the list view's row component, which keeps the last state it was given and exposes its
 * parts for reading.
 */
#pragma once

#include "forms/TextSpan.h"
#include "records/DownloadState.h"
#include "views/ProgressWithoutAnimation.h"

/** One 60-pixel row of the list view: icon, file name, status, a detail
    line and, while under way, a progress bar. Takes no mouse clicks. */
class DownloadListItem  : public juce::Component
{
public:
    DownloadListItem();
    ~DownloadListItem() override;

    void update (const DownloadState&, bool isSelected);

    void paint (juce::Graphics&) override;
    void resized() override;

    const DownloadState& getState() const noexcept      { return state; }
    bool isBarShown() const noexcept                    { return bar.isVisible(); }
    const TextSpan& getTitle() const noexcept           { return title; }
    const TextSpan& getDetail() const noexcept          { return detail; }
    const TextSpan& getStatus() const noexcept          { return status; }
    const juce::Component& getBar() const noexcept      { return bar; }

private:
    DownloadState state;
    std::unique_ptr<juce::Drawable> icon;
    /* Empty at first, matching the icon the constructor loads. */
    juce::String iconExtension;
    /* Declared before bar, which is built with a reference to it, so it exists when bar is
       constructed. */
    double progress = 0;
    ProgressWithoutAnimation bar { progress };
    TextSpan title, detail, status;
    juce::Rectangle<int> iconArea;
    const int iconSize = 28;
    const float titleHeight = 16.0f;
    const float detailHeight = 12.5f;
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadListItem)
};
