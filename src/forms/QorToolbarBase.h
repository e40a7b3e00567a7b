#pragma once

#include "forms/QorToolbarButton.h"
#include "forms/QorToolbarListener.h"

#include <map>

/** A bar of square icon buttons with command ids: a left group laid out
    left to right and a right group laid out from the right edge leftwards.
    Dragging the bar's empty area drags the top-level window, whose top edge
    stays on screen. Message thread only. */
class QorToolbarBase  : public juce::Component,
                        public juce::Button::Listener
{
public:
    QorToolbarBase();
    ~QorToolbarBase() override;

    /** Pictures are SVG; their black is shown near-white. */
    void addLeftButton (const void* svg, size_t size, int commandId, const juce::String& tooltip);
    void addRightButton (const void* svg, size_t size, int commandId, const juce::String& tooltip);

    /** The button of a command, or null. */
    QorToolbarButton* getButton (int commandId) const;

    void addListener (QorToolbarListener*);

    /** Clicks of QorToolbarButtons go to every listener, in order; other
        buttons are ignored. */
    void buttonClicked (juce::Button*) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    int buttonSize = 0, gap = 0, margin = 0, top = 0;

private:
    std::unique_ptr<QorToolbarButton> createButton (const void* svg, size_t size, int commandId, const juce::String& tooltip);

    juce::OwnedArray<QorToolbarButton> leftButtons, rightButtons;
    std::map<int, QorToolbarButton*> buttonsById;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    juce::Array<QorToolbarListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QorToolbarBase)
};
