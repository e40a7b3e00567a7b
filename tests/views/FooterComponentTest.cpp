/*
 * These tests cover the footer's queue selector, its toolbar's enabled states, and the speed
 * text's repaints, layout and background. QueueRecorder keeps every queue id the footer reports,
 * in order. RepaintCounter replaces the speed text's cached image, so each invalidation is counted
 * and nothing is drawn. The fixture helpers list a combo box's items as "id text" strings and add
 * named queues through the manager.
 */
#include "views/FooterComponent.h"
#include "ViewTestFixture.h"

namespace
{
    struct QueueRecorder  : FooterComponent::QueueSelectorListener
    {
        // Keeps every id in order, so tests can check both the count and the latest choice.
        void queueSelected (int queueId) override  { chosen.push_back (queueId); }
        std::vector<int> chosen;
    };

    /** Counts the repaints of the component it is set on; paints nothing. */
    struct RepaintCounter  : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override               {}
        bool invalidateAll() override                       { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override                    {}
        int count = 0;
    };

    class FooterComponentTest  : public qortest::ViewTestFixture
    {
    protected:
        juce::StringArray itemsOf (juce::ComboBox& box)
        {
            juce::StringArray items;
            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
            return items;
        }

        int addQueue (const juce::String& name)
        {
            QueueInfo q;
            q.name = name;
            // Returns the id the manager assigns, which the selector then uses as the item id.
            return manager->addQueue (q);
        }
    };
}

TEST_F (FooterComponentTest, QueueSelectorKeepsFollowsAndFallsBack)
{
    const int second = addQueue ("Second");
    FooterComponent footer (*manager);
    QueueRecorder recorder;
    footer.addListener (&recorder);
    auto& box = footer.getQueueSelector();

    // -1 is the all-queues entry and 1 the main queue; added queues follow with their assigned
    // ids.
    EXPECT_EQ (itemsOf (box).joinIntoString (","), "-1 All Download Queues,1 Main Download Queue,"
                                                   + juce::String (second) + " Second");
    EXPECT_EQ (box.getSelectedId(), -1);
    // The initial selection of -1 is reported asynchronously, so the message loop runs until it
    // arrives.
    qortest::runMessagesUntil ([&] { return ! recorder.chosen.empty(); });
    EXPECT_EQ (recorder.chosen, std::vector<int> { -1 });

    // The user picks a queue: reported asynchronously.
    box.setSelectedId (second);
    qortest::runMessagesUntil ([&] { return recorder.chosen.size() == 2; });
    EXPECT_EQ (recorder.chosen.back(), second);

    // Renamed through the Manager: the footer is told and keeps the queue.
    auto q = *manager->findQueue (second);
    q.name = "Renamed";
    ASSERT_TRUE (manager->updateQueue (q));
    EXPECT_EQ (box.getSelectedId(), second);
    EXPECT_EQ (box.getText(), juce::String ("Renamed"));

    // Deleted: back to all queues.
    manager->deleteQueue (second);
    // Once its queue is gone, the selector falls back to -1 and reports that asynchronously.
    footer.refreshQueues();
    EXPECT_EQ (box.getSelectedId(), -1);
    qortest::runMessagesUntil ([&] { return recorder.chosen.back() == -1; });
    EXPECT_EQ (recorder.chosen.back(), -1);
}

TEST_F (FooterComponentTest, ButtonsFollowTheQueueStates)
{
    const int second = addQueue ("Second");
    FooterComponent footer (*manager);
    auto& bar = footer.getToolbar();
    auto& box = footer.getQueueSelector();
    auto enabled = [&] (int id) { return bar.getButton (id)->isEnabled(); };

    // Each case selects a queue without notifying, acts, and then recomputes the buttons. Button 1
    // resumes and button 2 pauses; button 3 stays enabled throughout.
    struct Case { std::function<void()> act; int selected; bool resume, pause; };
    // Everything running enables only pause, and pausing all enables only resume. Resuming one
    // queue leaves the all-queues view mixed, so both buttons are enabled. The cases then pause
    // the second queue and resume the main one in turn.
    for (auto& c : { Case { [] {}, -1, false, true },
                     Case { [&] { footer.toolbarButtonClicked (2); }, -1, true, false },          // pause all
                     Case { [&] { manager->resumeQueue (second); }, -1, true, true },
                     Case { [] {}, second, false, true },
                     Case { [&] { footer.toolbarButtonClicked (2); }, second, true, false },     // pause that queue
                     Case { [] {}, 1, true, false },
                     Case { [&] { footer.toolbarButtonClicked (1); }, 1, false, true },          // resume the main queue
                     Case { [&] { box.setSelectedId (-1, juce::dontSendNotification);
                                  footer.toolbarButtonClicked (1); }, -1, false, true } })      // resume all
    {
        box.setSelectedId (c.selected, juce::dontSendNotification);
        c.act();
        footer.updateButtons();
        EXPECT_EQ (enabled (1), c.resume) << "selected " << c.selected;
        EXPECT_EQ (enabled (2), c.pause) << "selected " << c.selected;
        EXPECT_TRUE (enabled (3));
    }
}

// The main component sets the speed four times a second: an idle window
// must not draw the same text again each time.
TEST_F (FooterComponentTest, SpeedTextIsRepaintedOnlyWhenItChanges)
{
    FooterComponent footer (*manager);
    auto* counter = new RepaintCounter();
    const_cast<TextSpan&> (footer.getSpeedText()).setCachedComponentImage (counter);   // owns it
    // Setting the cached image invalidated it once, so the count restarts from zero here.
    counter->count = 0;   // setting it is a repaint

    struct Case { double speed; int repaints; };
    // Zero and negative speeds both show nothing, so they cause no repaint. 512 repaints once and
    // repeating it does nothing; going back to 0 repaints once more.
    for (auto c : { Case { 0, 0 }, Case { -1, 0 }, Case { 512, 1 }, Case { 512, 1 }, Case { 0, 2 }, Case { 0, 2 } })
    {
        footer.setSpeedText (c.speed);
        EXPECT_EQ (counter->count, c.repaints) << "after " << c.speed;
    }
}

TEST_F (FooterComponentTest, SpeedTextLayoutAndPaint)
{
    FooterComponent footer (*manager);

    struct Case { double speed; const char* text; };
    // A non-positive speed gives empty text; 1.5 MiB shows two decimals in MB, while 512 stays in
    // whole bytes.
    for (auto c : { Case { 0, "" }, Case { -5, "" }, Case { 1.5 * 1024 * 1024, "1.50 MB/s" }, Case { 512, "512 B/s" } })
    {
        footer.setSpeedText (c.speed);
        EXPECT_EQ (footer.getSpeedText().text, juce::String (c.text));
    }

    footer.setSize (800, 32);
    // At 800 by 32 the selector takes 175 pixels on the left and the speed text 80 on the right,
    // with the toolbar in the 545 between. All three start 5 pixels down.
    EXPECT_EQ (footer.getQueueSelector().getBounds().toString(), juce::String ("0 5 175 27"));
    EXPECT_EQ (footer.getSpeedText().getBounds().toString(), juce::String ("720 5 80 27"));
    EXPECT_EQ (footer.getToolbar().getBounds().toString(), juce::String ("175 5 545 27"));
    EXPECT_EQ (footer.getToolbar().getButton (1)->getBounds().toString(), juce::String ("10 7 14 14"));

    // When too small, the selector is clipped to the width and to zero height, and the toolbar
    // gets no width.
    footer.setSize (100, 3);
    EXPECT_EQ (footer.getQueueSelector().getBounds().toString(), juce::String ("0 3 100 0"));
    EXPECT_EQ (footer.getToolbar().getWidth(), 0);

    footer.setSize (800, 32);
    juce::Image image (juce::Image::ARGB, 800, 32, true);
    {
        juce::Graphics g (image);
        footer.paintEntireComponent (g, true);
    }
    // The 5 pixel strip above the children is painted opaque 0xff202020.
    EXPECT_EQ (image.getPixelAt (400, 2).getARGB(), 0xff202020u);
}
