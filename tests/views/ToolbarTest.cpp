#include "views/FooterToolbar.h"
#include "views/QorToolbar.h"
#include "records/LanguageRegistry.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct Recorder  : QorToolbarListener
    {
        Recorder (juce::StringArray& calls, juce::String listenerName) : log (calls), name (std::move (listenerName)) {}
        void toolbarButtonClicked (int commandId) override   { log.add (name + ":" + juce::String (commandId)); }

        juce::StringArray& log;
        juce::String name;
    };

    juce::String boundsOf (const QorToolbarBase& bar, int commandId)
    {
        return bar.getButton (commandId)->getBounds().toString();
    }
}

TEST (QorToolbar, LaysOutBothGroupsDownToZeroWidth)
{
    LanguageRegistry::getInstance().registerLanguages();
    QorToolbar bar;

    struct Case { int width; std::vector<std::pair<int, const char*>> expected; };
    for (auto& c : { Case { 500, { { 1, "10 15 18 18" }, { 3, "43 15 18 18" }, { 11, "175 15 18 18" },
                                   { 7, "472 15 18 18" }, { 9, "439 15 18 18" }, { 13, "373 15 18 18" } } },
                     // Left group first: the second button gets what is left, later ones nothing.
                     Case { 60, { { 1, "10 15 18 18" }, { 3, "43 15 7 18" }, { 4, "50 15 0 18" },
                                  { 7, "50 15 0 18" }, { 13, "50 15 0 18" } } },
                     Case { 20, { { 1, "10 15 0 18" }, { 11, "10 15 0 18" }, { 7, "10 15 0 18" } } },
                     Case { 5, { { 1, "5 15 0 18" }, { 13, "5 15 0 18" } } },
                     Case { 0, { { 1, "0 15 0 18" }, { 7, "0 15 0 18" } } } })
    {
        bar.setSize (c.width, 50);
        for (auto [id, bounds] : c.expected)
            EXPECT_EQ (boundsOf (bar, id), juce::String (bounds)) << "width " << c.width << " button " << id;
    }

    bar.setSize (500, 10);   // a bar lower than top puts the buttons at its bottom edge
    EXPECT_EQ (boundsOf (bar, 1), juce::String ("10 10 18 18"));
    EXPECT_EQ (bar.getButton (2), nullptr);
    EXPECT_EQ (bar.getButton (1)->getTooltip(), juce::String ("Add new Download..."));
}

TEST (FooterToolbar, ThreeButtonsFromTheLeft)
{
    FooterToolbar bar;
    bar.setSize (300, 27);
    EXPECT_EQ (boundsOf (bar, 1), juce::String ("10 7 14 14"));
    EXPECT_EQ (boundsOf (bar, 2), juce::String ("34 7 14 14"));
    EXPECT_EQ (boundsOf (bar, 3), juce::String ("58 7 14 14"));
}

TEST (QorToolbar, ClicksReachListenersInOrder)
{
    QorToolbar bar;
    bar.setSize (500, 50);
    juce::StringArray calls;
    Recorder first (calls, "a"), second (calls, "b");
    bar.addListener (&first);
    bar.addListener (&second);

    bar.getButton (3)->triggerClick();
    qortest::runMessagesUntil ([&] { return calls.size() == 2; });
    EXPECT_EQ (calls.joinIntoString (","), juce::String ("a:3,b:3"));

    // A disabled button and a button that is no toolbar button report nothing.
    calls.clear();
    bar.getButton (4)->setEnabled (false);
    bar.getButton (4)->triggerClick();
    juce::TextButton other;
    other.addListener (&bar);
    other.triggerClick();
    // Clicks are delivered in order: once a later enabled click arrived, any
    // report of the two before it would have too.
    bar.getButton (1)->triggerClick();
    ASSERT_TRUE (qortest::runMessagesUntil ([&] { return calls.size() >= 2; }));
    EXPECT_EQ (calls.joinIntoString (","), juce::String ("a:1,b:1"));
}

TEST (QorToolbar, PaintsTheBarAndNearWhiteIcons)
{
    QorToolbar bar;
    bar.setSize (500, 50);
    juce::Image image (juce::Image::ARGB, 500, 50, true);
    {
        juce::Graphics g (image);
        bar.paintEntireComponent (g, true);
    }

    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff202020u);
    // The centre of the plus sign: its black is drawn as 0xe1ffffff over the bar.
    const auto centre = image.getPixelAt (19, 24);
    EXPECT_GT (centre.getRed(), 0xd0) << centre.toString();
    EXPECT_EQ (centre.getRed(), centre.getBlue());
}
