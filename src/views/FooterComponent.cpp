/*
 * Builds the main window's footer: a queue selector on the left, the queue toolbar in the middle
 * and the total speed on the right, with the footer itself acting as a grip for dragging the whole
 * window. Selector changes update the buttons and are passed to registered listeners as a queue
 * id, where -1 means all queues. Toolbar clicks resume or pause the selected queue, or every
 * queue, through the Manager, and then refresh the buttons. When the Manager reports that queues
 * changed, the selector is rebuilt while trying to keep the current selection.
 */
#include "views/FooterComponent.h"
#include "records/LanguageRegistry.h"

FooterComponent::FooterComponent (Manager& m, DialogOpeners o)
    : manager (m),
      openers (std::move (o))
{
    addAndMakeVisible (queueSelector);
    // The top amount is larger than any window, so a dragged window cannot be pushed above the
    // screen's top; at least 16, 24 and 16 pixels stay visible on the left, bottom and right.
    constrainer.setMinimumOnscreenAmounts (0x10000, 16, 24, 16);
    addAndMakeVisible (toolbar);
    toolbar.addListener (this);

    queueSelector.addListener (this);
    // Runs while the selector is still empty, so the previous id is -1 and "all queues" (index 0)
    // ends up selected.
    refreshQueues();

    speedText.justification = juce::Justification::right;
    speedText.font = speedText.font.boldened();
    addAndMakeVisible (speedText);

    manager.addListener (this);
}

FooterComponent::~FooterComponent()
{
    manager.removeListener (this);
}

void FooterComponent::addListener (QueueSelectorListener* l)
{
    listeners.add (l);
}

void FooterComponent::refreshQueues()
{
    // An empty selector has nothing to keep, so -1 stands in as "all queues".
    const int previous = queueSelector.getNumItems() > 0 ? queueSelector.getSelectedId() : -1;
    queueSelector.clear (juce::dontSendNotification);

    queueSelector.addItem (qor::translate ("Queue_All"), -1);
    // Falls back to index 0, the "all queues" entry, when the previously selected queue is no
    // longer listed.
    int position = 0;

    for (auto& q : manager.getQueues())
    {
        queueSelector.addItem (Manager::queueDisplayName (q), q.id);
        // The index of the item just added; for example, with two queues where the second was
        // selected before, position becomes 2.
        if (q.id == previous)
            position = queueSelector.getNumItems() - 1;
    }

    // Asynchronous, so comboBoxChanged and the listeners run later on the message loop, not inside
    // this rebuild.
    queueSelector.setSelectedItemIndex (position, juce::sendNotificationAsync);
}

void FooterComponent::setSpeedText (double bytesPerSecond)
{
    // Set on every tick of the main component: the same text is not drawn again.
    const auto text = bytesPerSecond > 0 ? formatSpeed (bytesPerSecond) : juce::String();
    if (text == speedText.text)
        return;

    speedText.setText (text);
    speedText.repaint();
}

void FooterComponent::updateButtons()
{
    // Treats -1 ("all queues") and 0 (nothing selected) alike: the buttons then reflect whether
    // any queue is paused or running.
    const int sel = queueSelector.getSelectedId();
    auto* resume = toolbar.getButton (FooterToolbar::resumeQueue);
    auto* pause = toolbar.getButton (FooterToolbar::pauseQueue);

    if (sel <= 0)
    {
        resume->setEnabled (manager.anyQueuePaused());
        pause->setEnabled (manager.anyQueueRunning());
    }
    else
    {
        const bool paused = manager.isQueuePaused (sel);
        resume->setEnabled (paused);
        pause->setEnabled (! paused);
    }

    toolbar.getButton (FooterToolbar::queueSettings)->setEnabled (true);
}

void FooterComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &queueSelector)
        return;

    updateButtons();
    const int sel = queueSelector.getSelectedId();
    // Receives -1 when "all queues" is selected.
    for (auto* l : listeners)
        l->queueSelected (sel);
}

void FooterComponent::toolbarButtonClicked (int commandId)
{
    const int sel = queueSelector.getSelectedId();

    switch (commandId)
    {
        case FooterToolbar::resumeQueue:
            // Matches updateButtons: any id below 1 acts on every queue.
            if (sel < 1) manager.resumeAllQueues();
            else         manager.resumeQueue (sel);
            break;
        case FooterToolbar::pauseQueue:
            if (sel < 1) manager.pauseAllQueues();
            else         manager.pauseQueue (sel);
            break;
        case FooterToolbar::queueSettings:
            if (openers.showQueueSettings)
                openers.showQueueSettings();
            break;
        default:
            break;
    }

    // Run after every command, so the button states follow the pause or resume that just happened.
    updateButtons();
}

void FooterComponent::queuesChanged()
{
    // Comes from Manager::updateQueue on the message thread, under the
    // Manager's lock: waiting here for the message thread from anywhere else
    // would invert the lock order.
    JUCE_ASSERT_MESSAGE_THREAD
    refreshQueues();
}

void FooterComponent::mouseDown (const juce::MouseEvent& e)
{
    // Drags the top-level window, not just the footer; mouseDrag applies the constrainer set up in
    // the constructor.
    if (auto* window = getTopLevelComponent())
        dragger.startDraggingComponent (window, e);
}

void FooterComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* window = getTopLevelComponent())
        dragger.dragComponent (window, e, &constrainer);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
}

void FooterComponent::resized()
{
    // Example: a 600 by 40 footer gives top 5, a 175-pixel selector, an 80-pixel speed text and
    // 345 pixels of toolbar between them; at width 200 the speed text gets 25 pixels and the
    // toolbar 0.
    const int w = getWidth(), h = getHeight();
    const int top = juce::jmin (h, 5);
    const int selectorWidth = juce::jmin (w, 175);
    const int speedWidth = juce::jmin (w - selectorWidth, 80);

    queueSelector.setBounds (0, top, selectorWidth, h - top);
    speedText.setBounds (w - speedWidth, top, speedWidth, h - top);
    toolbar.setBounds (selectorWidth, top, w - selectorWidth - speedWidth, h - top);
}
