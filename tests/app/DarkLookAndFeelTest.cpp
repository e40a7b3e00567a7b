/*
 * Tests DarkLookAndFeel by painting controls, window parts and tooltips into images and reading
 * pixels back, and by querying its colours, fonts and bounds. The fixture gives each test its own
 * look-and-feel, which components use through setLookAndFeel rather than as the global default.
 * Themed wraps a component so the look-and-feel is unset before the component goes. Colours are
 * compared as hex strings, so failures print readable values. The last two tests need a display:
 * one puts controls in a desktop window so they can take focus, the other makes the theme the
 * default so JUCE's alert boxes pick it up.
 */
#include "app/DarkLookAndFeel.h"
#include "forms/TextLinkFormValue.h"
#include "support/MessageLoop.h"
#include "../forms/StackTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The image starts cleared to transparent, so any pixel the drawing does not touch keeps alpha
    // 0.
    juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    juce::String pixel (const juce::Image& image, int x, int y)
    {
        // Gives an eight-digit alpha-first hex string such as "FF454A50", matching the literals
        // used in the tests.
        return image.getPixelAt (x, y).toDisplayString (true);
    }

    juce::String hex (juce::uint32 argb)
    {
        return juce::Colour (argb).toDisplayString (true);
    }

    /** The components under test use the theme without it being the global default. */
    class DarkLookAndFeelTest  : public ::testing::Test
    {
    protected:
        // A fresh instance for each test, so setDefaultSansSerifTypefaceName in one test does not
        // affect the others.
        DarkLookAndFeel laf;

        template <typename ComponentType>
        void use (ComponentType& c)     { c.setLookAndFeel (&laf); }
    };

    /** Unsets the look-and-feel before the component goes (JUCE asserts otherwise). */
    template <typename ComponentType>
    struct Themed  : ComponentType
    {
        template <typename... Args>
        Themed (juce::LookAndFeel& laf, Args&&... args) : ComponentType (std::forward<Args> (args)...)   { this->setLookAndFeel (&laf); }
        ~Themed() override                                                                                { this->setLookAndFeel (nullptr); }
    };
}

TEST_F (DarkLookAndFeelTest, ThemeColours)
{
    struct Case { int id; juce::uint32 argb; };
    // Each id must map to exactly this ARGB value; on failure the id is printed in hex.
    for (auto c : { Case { juce::ResizableWindow::backgroundColourId,      0xff2d2d2d },
                    Case { juce::ListBox::backgroundColourId,              0xff2d2d2d },
                    Case { juce::ComboBox::backgroundColourId,             0xff2b2b2b },
                    Case { juce::PopupMenu::backgroundColourId,            0xff2b2b2b },
                    Case { juce::TextEditor::backgroundColourId,           0xff2b2b2b },
                    Case { juce::AlertWindow::outlineColourId,             0xff202020 },
                    Case { juce::AlertWindow::backgroundColourId,          0xff202020 },
                    Case { juce::ProgressBar::backgroundColourId,          0xff454a50 },
                    Case { juce::ProgressBar::foregroundColourId,          0xff00738e },
                    Case { juce::TextButton::buttonColourId,               0xff343739 },
                    Case { juce::TabbedButtonBar::tabOutlineColourId,      0x00000000 },
                    Case { juce::TooltipWindow::outlineColourId,           0x32ffffff },
                    Case { juce::TooltipWindow::backgroundColourId,        0xff202020 },
                    Case { juce::HyperlinkButton::textColourId,            0xfff0f0f0 },
                    Case { juce::TableHeaderComponent::backgroundColourId, 0xff363636 },
                    Case { juce::TableHeaderComponent::highlightColourId,  0xff333337 },
                    Case { juce::TableHeaderComponent::outlineColourId,    0xff2d2d2d },
                    Case { juce::TableHeaderComponent::textColourId,       0xffffffff } })
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb) << juce::String::toHexString (c.id);

    // Static colours the theme gives outside its colour table.
    EXPECT_EQ (DarkLookAndFeel::panelColour().getARGB(), 0xff282829u);
    EXPECT_EQ (DarkLookAndFeel::windowColour().getARGB(), 0xff202020u);

    // Colours the table leaves alone keep the V4 dark scheme's value.
    juce::LookAndFeel_V4 v4;
    // Label text is one id the table does not set, so it must match a fresh LookAndFeel_V4.
    EXPECT_EQ (laf.findColour (juce::Label::textColourId), v4.findColour (juce::Label::textColourId));
}

TEST_F (DarkLookAndFeelTest, EditorsAndComboBoxesAreFilledBoxesWithoutBorderOrArrow)
{
    // Both get the same 120 by 24 size, so one set of sample points serves both.
    Themed<juce::TextEditor> editor (laf);
    Themed<juce::ComboBox> combo (laf);
    editor.setSize (120, 24);
    combo.setSize (120, 24);

    for (auto [c, name] : { std::pair<juce::Component*, const char*> { &editor, "editor" }, { &combo, "combo box" } })
    {
        const auto image = c->createComponentSnapshot (c->getLocalBounds());

        // Edges (where an outline would be) and the arrow's place: the fill,
        // give or take the edge's anti-aliasing.
        for (auto [x, y] : { std::pair { 60, 0 }, { 60, 23 }, { 0, 12 }, { 119, 12 }, { 100, 12 }, { 108, 10 }, { 112, 14 } })
        {
            // Checked points: mid-top, mid-bottom, mid-left, mid-right and three points where a
            // combo arrow would be drawn; each must be almost opaque and within 1 of the fill on
            // every channel.
            const auto p = image.getPixelAt (x, y);
            EXPECT_GE (p.getAlpha(), 0xf0) << name << " at " << x << "," << y;
            for (auto channel : { p.getRed(), p.getGreen(), p.getBlue() })
                EXPECT_NEAR (channel, 0x2b, 1) << name << " at " << x << "," << y << ": " << pixel (image, x, y);
        }

        // 2-pixel corners.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255) << name;
    }

    // A 24-pixel box gets a 14-point font and a 10-pixel box 8.5, so the font follows the box
    // height.
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (combo).getHeight(), 14.0f);
    combo.setSize (120, 10);
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (combo).getHeight(), 8.5f);
}

TEST_F (DarkLookAndFeelTest, ProgressBarShowsItsFillAndNeverItsText)
{
    // The bar keeps a reference to this; each case passes its own progress value to
    // drawProgressBar directly.
    double value = 0;
    Themed<juce::ProgressBar> bar (laf, value);

    struct Case { int w, h; double progress; int fgX, bgX; };
    // -1 means that check is skipped. For example, 100 wide at 0.5 gives the fill colour at x 25
    // and the background at x 75.
    for (auto c : { Case { 100, 10, 0.0,  -1, 50 },
                    Case { 100, 10, 1.0,  50, -1 },
                    Case { 100, 10, 0.5,  25, 75 },
                    Case { 100, 10, -1.0, -1, 50 },     // unknown amount: background only
                    Case { 20,  20, 0.5,  5,  15 } })   // square: still a plain bar
    {
        bar.setSize (c.w, c.h);
        const auto image = paintInto (c.w, c.h, [&] (juce::Graphics& g)
        {
            // Text is passed on purpose; the interior scan below fails if any of it is drawn.
            laf.drawProgressBar (g, bar, c.w, c.h, c.progress, "50%");
        });

        const int y = c.h / 2;
        if (c.fgX >= 0)
        {
            EXPECT_EQ (pixel (image, c.fgX, y), juce::String ("FF00738E")) << c.progress;
        }
        if (c.bgX >= 0)
        {
            EXPECT_EQ (pixel (image, c.bgX, y), juce::String ("FF454A50")) << c.progress;
        }

        // Everything inside a 2-pixel margin must be one of the two bar colours, which rules out
        // text, rounded edges bulging inward and anti-aliased strokes.
        for (int x = 2; x < c.w - 2; ++x)
            for (int row = 2; row < c.h - 2; ++row)
            {
                const auto p = pixel (image, x, row);
                ASSERT_TRUE (p == "FF00738E" || p == "FF454A50") << "text or stray pixel " << p << " at " << x << "," << row;
            }
    }
}

TEST_F (DarkLookAndFeelTest, TabAreaHasTheAccentLineOnTheContentSide)
{
    // The accent colour as the pixel helper prints it.
    const juce::String accent = "FF0079D4";
    const int w = 100, h = 30;

    struct Case { juce::TabbedButtonBar::Orientation o; juce::Rectangle<int> line, beside; };
    // Tabs at the top get a 3-pixel line along the bottom edge; the other orientations get a
    // 1-pixel line on the edge that faces the content. The row or column just inside the line must
    // not be accent.
    for (auto c : { Case { juce::TabbedButtonBar::TabsAtTop,    { 0, h - 3, w, 3 }, { 0, h - 4, w, 1 } },
                    Case { juce::TabbedButtonBar::TabsAtBottom, { 0, 0, w, 1 },     { 0, 1, w, 1 } },
                    Case { juce::TabbedButtonBar::TabsAtLeft,   { w - 1, 0, 1, h }, { w - 2, 0, 1, h } },
                    Case { juce::TabbedButtonBar::TabsAtRight,  { 0, 0, 1, h },     { 1, 0, 1, h } } })
    {
        // The bar is never sized, because the size is passed to the drawing call.
        juce::TabbedButtonBar bar (c.o);
        const auto image = paintInto (w, h, [&] (juce::Graphics& g) { laf.drawTabAreaBehindFrontButton (bar, g, w, h); });

        for (int x = c.line.getX(); x < c.line.getRight(); ++x)
            for (int y = c.line.getY(); y < c.line.getBottom(); ++y)
                ASSERT_EQ (pixel (image, x, y), accent) << (int) c.o << " at " << x << "," << y;

        for (int x = c.beside.getX(); x < c.beside.getRight(); ++x)
            for (int y = c.beside.getY(); y < c.beside.getBottom(); ++y)
                ASSERT_NE (pixel (image, x, y), accent) << (int) c.o << " at " << x << "," << y;
    }
}

TEST_F (DarkLookAndFeelTest, TitleBarHasOnlyMinimiseAndCloseFlushRight)
{
    // The layout must be the same whether the buttons were requested on the left or the right.
    for (bool onLeft : { false, true })
    {
        // All buttons are requested, but the theme must still leave out maximise.
        Themed<juce::DocumentWindow> window (laf, "qor", DarkLookAndFeel::windowColour(), juce::DocumentWindow::allButtons, false);
        window.setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, onLeft);
        window.setTitleBarHeight (25);
        window.setBounds (0, 0, 400, 300);

        ASSERT_NE (window.getMinimiseButton(), nullptr);
        ASSERT_NE (window.getCloseButton(), nullptr);
        EXPECT_EQ (window.getMaximiseButton(), nullptr);

        auto* minimise = window.getMinimiseButton();
        auto* close = window.getCloseButton();
        EXPECT_EQ (minimise->getName(), juce::String ("MinimizeButton"));
        EXPECT_EQ (close->getName(), juce::String ("CloseButton"));
        EXPECT_EQ (minimise->getTooltip(), juce::String ("Minimize"));
        EXPECT_EQ (close->getTooltip(), juce::String ("Hide Window"));

        const auto bar = window.getTitleBarArea();
        // Close is 20 by 20 at the title bar's outer edge (right, or left when onLeft), and
        // minimise sits right next to it, 20 pixels further in.
        const juce::Rectangle<int> expectedClose (onLeft ? bar.getX() : bar.getRight() - 20, bar.getY(), 20, 20);
        EXPECT_EQ (close->getBounds(), expectedClose) << onLeft;
        EXPECT_EQ (minimise->getBounds(), expectedClose.translated (onLeft ? 20 : -20, 0)) << onLeft;
    }
}

TEST_F (DarkLookAndFeelTest, TitleBarGlyphsAreTranslucentWhite)
{
    for (int type : { juce::DocumentWindow::minimiseButton, juce::DocumentWindow::closeButton })
    {
        // The caller owns the button the look-and-feel creates.
        std::unique_ptr<juce::Button> button (laf.createDocumentWindowButton (type));
        auto* drawable = dynamic_cast<juce::DrawableButton*> (button.get());
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getStyle(), juce::DrawableButton::ImageOnButtonBackground);
        ASSERT_NE (drawable->getNormalImage(), nullptr);

        const int size = 64;
        const auto image = paintInto (size, size, [&] (juce::Graphics& g)
        {
            // Drawn large, at 64 by 64, so there are enough glyph pixels to count.
            drawable->getNormalImage()->drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
        });

        // glyphPixels counts the pixels at full glyph strength (alpha 0xc8); topHalf counts those
        // of them with y below 32.
        int glyphPixels = 0, topHalf = 0;
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() == 0)
                    continue;
                // Every drawn pixel, edges included, must be near white and no more opaque than
                // 0xc8.
                ASSERT_GE (juce::jmin (p.getRed(), p.getGreen(), p.getBlue()), 0xf0) << "dark pixel in the glyph at " << x << "," << y;
                ASSERT_LE (p.getAlpha(), 0xc8);
                if (p.getAlpha() == 0xc8)
                {
                    ++glyphPixels;
                    topHalf += y < size / 2 ? 1 : 0;
                }
            }

        EXPECT_GT (glyphPixels, 20) << type;
        if (type == juce::DocumentWindow::minimiseButton)
        {
            EXPECT_EQ (topHalf, 0) << "the minimise bar sits near the bottom";
        }
    }

    // With no maximise button, the title bar keeps only the two buttons tested above.
    EXPECT_EQ (laf.createDocumentWindowButton (juce::DocumentWindow::maximiseButton), nullptr);
}

TEST_F (DarkLookAndFeelTest, TitleTextStaysInsideTheTitleSpace)
{
    const int w = 300, h = 25;
    const juce::String background = hex (0xff202020);
    const char* const longTitle = "a title far too long for the space it is given";

    struct Case { const char* name; bool onLeft; int spaceX, spaceW; bool endsAtSpaceEdge; };
    // The title space runs from spaceX for spaceW pixels. A long title must be cut to end within
    // 15 pixels of the space's right edge. "qor" is centred on the 300-pixel window when that fits
    // in a 200-wide space, and pushed left to end at the space's edge when the space is only 150
    // wide.
    for (auto c : { Case { longTitle, false, 50, 100, true },
                    Case { longTitle, true,  50, 100, true },
                    Case { "qor",     false, 6,  200, false },    // centred in the window
                    Case { "qor",     false, 6,  150, true } })   // the centre lies beyond the space: moved left
    {
        Themed<juce::DocumentWindow> window (laf, c.name, DarkLookAndFeel::windowColour(), juce::DocumentWindow::closeButton, false);
        const auto image = paintInto (w, h, [&] (juce::Graphics& g)
        {
            laf.drawDocumentWindowTitleBar (window, g, w, h, c.spaceX, c.spaceW, nullptr, c.onLeft);
        });

        // The leftmost and rightmost columns that hold any non-background pixel mark the text's
        // extent.
        int firstText = w, lastText = -1;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (pixel (image, x, y) != background)
                {
                    firstText = juce::jmin (firstText, x);
                    lastText = juce::jmax (lastText, x);
                }

        const auto what = juce::String (c.name) + " in " + juce::String (c.spaceX) + "+" + juce::String (c.spaceW);
        ASSERT_GE (lastText, 0) << what;
        EXPECT_GE (firstText, c.spaceX) << what;
        EXPECT_LT (lastText, c.spaceX + c.spaceW) << what;

        if (c.endsAtSpaceEdge)
            EXPECT_GT (lastText, c.spaceX + c.spaceW - 15) << what << ": runs to the title space's right edge";
        else
            EXPECT_NEAR ((firstText + lastText) / 2, w / 2, 4) << what << ": centred";
    }
}

TEST_F (DarkLookAndFeelTest, OnlyTheMainWindowBorderHasTheListBand)
{
    struct Case { bool main; int h; int y; juce::uint32 argb; };
    // A 200 by h border with 5-pixel edges: on the main window at h 300, y 150 and 262 lie in the
    // band of the list colour while y 40 and 264 do not; a 100-high main window and a window not
    // marked as main have no band.
    for (auto c : { Case { true,  300, 40,  0xff202020 },
                    Case { true,  300, 150, 0xff2d2d2d },
                    Case { true,  300, 262, 0xff2d2d2d },
                    Case { true,  300, 264, 0xff202020 },
                    Case { true,  100, 90,  0xff202020 },    // too short for a band
                    Case { false, 300, 150, 0xff202020 } })
    {
        Themed<juce::DocumentWindow> window (laf, "qor", DarkLookAndFeel::windowColour(), juce::DocumentWindow::closeButton, false);
        if (c.main)
            DarkLookAndFeel::markAsMainWindow (window);

        const auto image = paintInto (200, c.h, [&] (juce::Graphics& g)
        {
            laf.drawResizableWindowBorder (g, 200, c.h, juce::BorderSize<int> (5), window);
        });

        EXPECT_EQ (pixel (image, 100, c.y), hex (c.argb)) << c.main << " h " << c.h << " y " << c.y;
        // The corner pixel is part of a rounded corner, so it is not fully opaque.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 255) << "rounded corners";
    }
}

TEST_F (DarkLookAndFeelTest, ButtonBackgroundStates)
{
    Themed<juce::TextButton> button (laf, "OK");
    button.setSize (60, 24);
    const auto colour = laf.findColour (juce::TextButton::buttonColourId);

    // Paints the background in the given hover and pressed state and returns the centre pixel.
    auto centre = [&] (bool over, bool down)
    {
        return paintInto (60, 24, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, colour, over, down); })
                 .getPixelAt (30, 12);
    };

    // Sum of the absolute differences of the red, green and blue channels.
    auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };

    const auto normal = centre (false, false);
    // The plain state is the button colour at 0.9 saturation.
    EXPECT_EQ (normal, colour.withMultipliedSaturation (0.9f));
    const auto over = centre (true, false);
    const auto down = centre (true, true);
    EXPECT_GT (distance (over, normal), 0);
    // Pressed must differ from normal more than hover does.
    EXPECT_GT (distance (down, normal), distance (over, normal));

    button.setEnabled (false);
    // A disabled button is drawn at about half alpha.
    EXPECT_NEAR (centre (false, false).getAlpha(), 128, 1);
    button.setEnabled (true);

    // A side joined to a neighbour has square corners.
    const auto roundAlpha = paintInto (60, 24, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, colour, false, false); })
                              .getPixelAt (0, 0).getAlpha();
    // The left corners become square, so the top-left pixel is more opaque, while the top-right
    // corner stays rounded with the same alpha as before.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto joined = paintInto (60, 24, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, colour, false, false); });
    EXPECT_GT (joined.getPixelAt (0, 0).getAlpha(), roundAlpha);
    EXPECT_EQ (joined.getPixelAt (59, 0).getAlpha(), roundAlpha);
}

TEST_F (DarkLookAndFeelTest, TooltipOpensAwayFromTheNearEdgesAndStaysInside)
{
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const juce::String text = "Hide Window";
    const auto layout = DarkLookAndFeel::layoutTooltipText (text, juce::Colours::black);
    // The expected tip is the text layout plus 14 pixels of width and 6 of height.
    const int w = (int) (layout.getWidth() + 14.0f), h = (int) (layout.getHeight() + 6.0f);

    struct Case { int sx, sy, x, y; };
    // Normally the tip opens 24 right and 6 below the mouse, e.g. (100,100) gives (124,106). Near
    // the right edge it moves left to x = sx - (w + 12), near the bottom up to y = sy - (h + 6),
    // and near both edges it does both.
    for (auto c : { Case { 100, 100, 124,             106 },
                    Case { 900, 100, 900 - (w + 12),  106 },
                    Case { 100, 700, 124,             700 - (h + 6) },
                    Case { 990, 795, 990 - (w + 12),  795 - (h + 6) } })
    {
        const auto r = laf.getTooltipBounds (text, { c.sx, c.sy }, parent);
        EXPECT_EQ (r, juce::Rectangle<int> (c.x, c.y, w, h)) << c.sx << "," << c.sy;
    }

    // An area smaller than the tip: cut to the area and inside it.
    const juce::Rectangle<int> small (10, 10, 40, 10);
    // A 40 by 10 area cannot hold the tip, so the bounds must be cut to fit inside it.
    EXPECT_TRUE (small.contains (laf.getTooltipBounds (text, { 12, 12 }, small)));
    EXPECT_LE (layout.getWidth(), 400.0f);

    // Even with empty text the tooltip paints its background, with a brighter outline at the top
    // edge.
    const auto image = paintInto (100, 30, [&] (juce::Graphics& g) { laf.drawTooltip (g, "", 100, 30); });
    EXPECT_EQ (pixel (image, 50, 15), juce::String ("FF202020"));
    EXPECT_GT (image.getPixelAt (50, 0).getBrightness(), image.getPixelAt (50, 15).getBrightness()) << "outline";
}

TEST_F (DarkLookAndFeelTest, AlertButtonWidthsAndTypeface)
{
    juce::AlertWindow alert ("t", "m", juce::MessageBoxIconType::NoIcon);
    Themed<juce::TextButton> ok (laf, "OK"), cancel (laf, "Cancel");
    // Each alert button's width is the width of its text in the button font plus 40.
    const auto widths = laf.getWidthsForTextButtons (alert, { &ok, &cancel });

    ASSERT_EQ (widths.size(), 2);
    EXPECT_EQ (widths[0], laf.getTextButtonFont (ok, 40).getStringWidth ("OK") + 40);
    EXPECT_EQ (widths[1], laf.getTextButtonFont (cancel, 40).getStringWidth ("Cancel") + 40);

    // A default sans-serif name set on the look-and-feel is not consulted.
    laf.setDefaultSansSerifTypefaceName ("DejaVu Serif");
    const juce::Font font (12.0f);
    // The typeface must be the one JUCE picks for the font itself, so the name set above has no
    // effect.
    EXPECT_EQ (laf.getTypefaceForFont (font)->getName(), juce::Font::getDefaultTypefaceForFont (font)->getName());
}

TEST_F (DarkLookAndFeelTest, FocusedControlsGetAnAccentOutline)
{
    // Focus needs a window on the display.
    juce::Component host;
    host.setLookAndFeel (&laf);
    host.setBounds (0, 0, 300, 200);
    // A component only takes keyboard focus inside a window on the desktop.
    host.addToDesktop (0);
    host.setVisible (true);

    juce::TextButton button ("OK");
    juce::ToggleButton toggle ("Check");
    juce::ComboBox combo;
    combo.addItem ("a", 1);
    TextLinkFormValue::Link link ("Link", juce::URL());
    juce::Component* controls[] = { &button, &toggle, &combo, &link };

    int y = 0;
    for (auto* c : controls)
    {
        // Stacked 40 pixels apart from y 40, each 120 by 25.
        c->setBounds (10, y += 40, 120, 25);
        host.addAndMakeVisible (c);
    }

    const auto accent = juce::Colour (0xff0079d4);
    for (auto* c : controls)
    {
        // The left edge at mid-height, where the focus outline is drawn.
        const auto edge = [&] { return c->createComponentSnapshot (c->getLocalBounds()).getPixelAt (0, 12); };
        const auto name = typeid (*c).name();

        EXPECT_NE (edge(), accent) << name;
        c->grabKeyboardFocus();
        // Lets focus events go through the message loop before the checks.
        qortest::runMessagesFor (10);
        ASSERT_TRUE (c->hasKeyboardFocus (false)) << name;
        EXPECT_EQ (edge(), accent) << name;
    }

    // The controls and the look-and-feel are detached from the host before the locals are
    // destroyed.
    host.removeAllChildren();
    host.setLookAndFeel (nullptr);
}

// JUCE's message boxes come from the default look-and-feel: each is marked
// for the window manager as the program's dialogs are, over the window it
// blocks, before it is shown (i3 tiled them, squeezing the main window).
TEST_F (DarkLookAndFeelTest, AlertBoxesAreMarkedAsModalDialogsOverTheirOwner)
{
    // Alert boxes use the default look-and-feel, so the theme is made the default here and reset
    // at the end.
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    {
        juce::DocumentWindow owner ("owner", juce::Colours::black, 0);
        owner.setBounds (0, 0, 300, 200);
        owner.setVisible (true);
        owner.toFront (true);
        // Waits up to 2000 ms for the owner to be focused, so that the box opens over this window.
        ASSERT_TRUE (qortest::runMessagesUntil ([&] { return owner.getPeer()->isFocused(); }, 2000));

        // A title with non-ASCII UTF-8 bytes, compared with the window's name property below.
        juce::AlertWindow::showAsync (juce::MessageBoxOptions().withTitle (juce::CharPointer_UTF8 ("T\xc3\xa9l\xc3\xa9" "chargement")).withMessage ("m").withButton ("OK"), nullptr);
        // showAsync makes the box modal at once, so it can be found without running the message
        // loop.
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        auto* handle = alert->getWindowHandle();
        // The box must be transient for the focused owner window and marked as a modal dialog
        // before it is shown.
        EXPECT_EQ (formtest::transientFor (handle), owner.getWindowHandle());
        EXPECT_TRUE (formtest::hasAtom (handle, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
        EXPECT_TRUE (formtest::hasAtom (handle, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
        // Task bars and window lists read the UTF-8 name only.
        EXPECT_EQ (formtest::netWmName (handle), "T\xc3\xa9l\xc3\xa9" "chargement");

        // Closes the box; the test then runs the message loop so the box can delete itself before
        // the owner goes.
        alert->exitModalState (0);
        qortest::runMessagesFor (100);   // the box deletes itself after the event
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
