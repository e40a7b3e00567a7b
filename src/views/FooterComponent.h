#pragma once

#include "engine/Manager.h"
#include "forms/TextSpan.h"
#include "views/DialogOpeners.h"
#include "views/FooterToolbar.h"

/** The main window's footer: the queue selector that filters both views,
    the queue buttons and the total speed. Registered with the Manager from
    construction to destruction. Message thread only. */
class FooterComponent  : public juce::Component,
                         private juce::ComboBox::Listener,
                         private QorToolbarListener,
                         private Manager::Listener
{
public:
    class QueueSelectorListener
    {
    public:
        virtual ~QueueSelectorListener() = default;
        /** -1 for all queues. */
        virtual void queueSelected (int queueId) = 0;
    };

    /** Empty openers: the queue settings button opens nothing. */
    explicit FooterComponent (Manager&, DialogOpeners = {});
    ~FooterComponent() override;

    void addListener (QueueSelectorListener*);

    /** Rebuilds the selector, keeping the selected queue while it exists; the
        change is reported asynchronously. */
    void refreshQueues();
    /** Empty at 0 and below. */
    void setSpeedText (double bytesPerSecond);
    void updateButtons();

    juce::ComboBox& getQueueSelector() noexcept     { return queueSelector; }
    FooterToolbar& getToolbar() noexcept            { return toolbar; }
    const TextSpan& getSpeedText() const noexcept   { return speedText; }

    void toolbarButtonClicked (int commandId) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void queuesChanged() override;

    Manager& manager;
    juce::ComboBox queueSelector;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;
    TextSpan speedText;
    FooterToolbar toolbar;
    juce::Array<QueueSelectorListener*> listeners;
    DialogOpeners openers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
