/*
 * Gives the program its dark appearance by overriding how JUCE draws buttons, text fields, combo
 * boxes, windows, title bars, tooltips, tabs and progress bars. The constructor sets the colour
 * ids that stock JUCE drawing still reads. Windows flagged by markAsMainWindow get an extra band
 * of list colour in drawResizableWindowBorder, found again through a component property.
 * getTooltipBounds and drawTooltip both go through layoutTooltipText, so the measured box and the
 * drawn text agree. Title-bar buttons are built from the two embedded SVG glyphs, and no maximise
 * button is created.
 */
#include "app/DarkLookAndFeel.h"
#include "forms/DialogComponent.h"
#include "forms/FocusOutline.h"

namespace
{
    // Used for the keyboard-focus outline colour and for the line that marks the front tab.
    const juce::Colour accentColour (0xff0079d4);
    // Property key that markAsMainWindow writes and isMainWindow reads on a window's property set.
    const juce::Identifier mainWindowProperty ("qorMainWindow");

    // Our own glyphs, drawn in black and recoloured when loaded. The clear
    // square spans the view box, so the glyph keeps its place in it instead
    // of being stretched to the button.
    const char* const minimiseGlyphSvg = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
  <rect x="0" y="0" width="512" height="512" fill="none"/>
  <rect x="96" y="368" width="320" height="40" fill="#000000"/>
</svg>)svg";

    const char* const closeGlyphSvg = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <rect x="0" y="0" width="32" height="32" fill="none"/>
  <path fill="#000000" d="M8 6.6 L16 14.6 L24 6.6 L25.4 8 L17.4 16 L25.4 24 L24 25.4 L16 17.4 L8 25.4 L6.6 24 L14.6 16 L6.6 8 Z"/>
</svg>)svg";

    // Builds a title-bar button from embedded SVG. If parsing or conversion fails, the button is
    // still returned, just without images. The raw pointer is released from the unique_ptr so that
    // ownership passes to the caller.
    juce::Button* makeTitleBarButton (const char* name, const char* tooltip, const char* svg)
    {
        auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageOnButtonBackground);

        if (auto xml = juce::parseXML (juce::String (svg)))
        {
            if (auto image = juce::Drawable::createFromSVG (*xml))
            {
                // The glyphs are drawn in black, and black becomes white with alpha 0xc8 (200 of
                // 255), so they show as slightly dimmed white on the dark title bar.
                image->replaceColour (juce::Colours::black, juce::Colour (0xc8ffffff));
                // DrawableButton keeps its own copies of the images it is given, which matters
                // because the drawable here is destroyed at the end of this scope.
                button->setImages (image.get());
            }
        }

        button->setTooltip (tooltip);   // not translated: fixed window-control names
        return button.release();
    }
}

// These ids override the inherited colour scheme. The tab outline gets alpha 0, which hides it.
DarkLookAndFeel::DarkLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId,         juce::Colour (0xff2d2d2d));
    setColour (juce::ListBox::backgroundColourId,                 juce::Colour (0xff2d2d2d));
    setColour (juce::ComboBox::backgroundColourId,                juce::Colour (0xff2b2b2b));
    setColour (juce::PopupMenu::backgroundColourId,               juce::Colour (0xff2b2b2b));
    setColour (juce::TextEditor::backgroundColourId,              juce::Colour (0xff2b2b2b));
    setColour (juce::AlertWindow::outlineColourId,                juce::Colour (0xff202020));
    setColour (juce::AlertWindow::backgroundColourId,             juce::Colour (0xff202020));
    setColour (juce::ProgressBar::backgroundColourId,             juce::Colour (0xff454a50));
    setColour (juce::ProgressBar::foregroundColourId,             juce::Colour (0xff00738e));
    setColour (juce::TextButton::buttonColourId,                  juce::Colour (0xff343739));
    setColour (juce::TabbedButtonBar::tabOutlineColourId,         juce::Colour (0x00000000));
    setColour (juce::TooltipWindow::outlineColourId,              juce::Colour (0x32ffffff));
    setColour (juce::TooltipWindow::backgroundColourId,           juce::Colour (0xff202020));
    setColour (juce::HyperlinkButton::textColourId,               juce::Colour (0xfff0f0f0));
    setColour (juce::TableHeaderComponent::backgroundColourId,    juce::Colour (0xff363636));
    setColour (juce::TableHeaderComponent::highlightColourId,     juce::Colour (0xff333337));
    setColour (juce::TableHeaderComponent::outlineColourId,       juce::Colour (0xff2d2d2d));
    setColour (juce::TableHeaderComponent::textColourId,          juce::Colour (0xffffffff));
    setColour (FormFocus::outlineColourId,                        accentColour);
}

juce::Colour DarkLookAndFeel::panelColour()     { return juce::Colour (0xff282829); }
// The same colour as the alert and tooltip backgrounds. drawResizableWindowBorder and
// drawDocumentWindowTitleBar fill with it, so the frame and title bar match.
juce::Colour DarkLookAndFeel::windowColour()    { return juce::Colour (0xff202020); }

void DarkLookAndFeel::markAsMainWindow (juce::ResizableWindow& window)
{
    window.getProperties().set (mainWindowProperty, true);
}

bool DarkLookAndFeel::isMainWindow (const juce::Component& component)
{
    // The false default means any window never passed to markAsMainWindow counts as not main.
    return (bool) component.getProperties().getWithDefault (mainWindowProperty, false);
}

// Lines wrap at 400 px and are balanced in length. getTooltipBounds calls this with black only to
// measure, since the colour does not change the size.
juce::TextLayout DarkLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (15.0f, juce::Font::plain), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

//==============================================================================
juce::Typeface::Ptr DarkLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return juce::Font::getDefaultTypefaceForFont (font);
}

void DarkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset puts the 1 px outline on pixel centres. jmax keeps the width and height
    // from going negative on a zero-sized button.
    const juce::Rectangle<float> bounds (0.5f, 0.5f,
                                         juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                         juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    const float corner = 2.0f;

    // hasKeyboardFocus (true) also counts focus held by a child. Saturation is 1.3 with focus and
    // 0.9 without, and a disabled button is drawn at half alpha.
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Down takes precedence over highlighted. The larger contrast step makes the press show more
    // clearly than hover.
    if (shouldDrawButtonAsDown)
        base = base.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting (0.05f);

    // The outline is 0.05 brighter than the fill, capped at full brightness.
    const auto outline = base.withBrightness (juce::jmin (1.0f, base.getBrightness() + 0.05f));

    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();

    if (! flatOnLeft && ! flatOnRight)
    {
        g.setColour (base);
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 1.0f);
    }
    else
    {
        juce::Path path;
        // The four flags are top-left, top-right, bottom-left and bottom-right. A button connected
        // on its left therefore gets square left corners, so it meets its neighbour without a gap.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                                  ! flatOnLeft, ! flatOnRight, ! flatOnLeft, ! flatOnRight);
        g.setColour (base);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    // Drawn after the fill and outline so the focus ring sits on top of them.
    FormFocus::drawOutline (g, button);
}

void DarkLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // Stock toggle drawing first, then the same focus ring that other controls get.
    FormFocus::drawOutline (g, button);
}

void DarkLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

// Left empty, so text editors get no border of their own.
void DarkLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Array<int> DarkLookAndFeel::getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>& buttons)
{
    const int height = 40;
    juce::Array<int> widths;

    for (auto* button : buttons)
        widths.add (getTextButtonFont (*button, height).getStringWidth (button->getButtonText()) + height);

    return widths;
}

juce::AlertWindow* DarkLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType icon,
                                                      int numButtons, juce::Component* associatedComponent)
{
    auto* alert = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon,
                                                     numButtons, associatedComponent);
    // Its window exists but is not shown yet: a window manager reads the
    // hints when the window is first mapped (a tiling one tiled the alert).
    if (alert != nullptr)
        DialogComponent::markAsModalDialog (*alert);
    return alert;
}

// Paints only a background and the focus ring, with no arrow. The arrow-position arguments are
// ignored.
void DarkLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
    FormFocus::drawOutline (g, box);
}

juce::Font DarkLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The font is 85% of the box height, capped at 14. A 20 px box gives 14, and a 12 px box gives
    // 10.2.
    return juce::Font (juce::jmin (14.0f, (float) box.getHeight() * 0.85f), juce::Font::plain);
}

// Empty, together with the fill below: drawResizableWindowBorder paints the whole window instead.
void DarkLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&)
{
}

void DarkLookAndFeel::fillResizableWindowBackground (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&)
{
}

void DarkLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                                 juce::ResizableWindow& window)
{
    g.setColour (windowColour());
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);

    if (isMainWindow (window))
    {
        // For a main window, rows 80 down to 37 px above the bottom are filled with the list
        // colour. When h is 600, the fill runs from 80 to 563. If h is 80 or less, or the window
        // is under 117 px tall, nothing extra is filled.
        const int top = juce::jmin (h, 80);
        const int rest = h - top;
        g.setColour (findColour (juce::ListBox::backgroundColourId));
        g.fillRect (0, top, w, rest - juce::jmin (rest, 37));
    }
}

void DarkLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                  int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                  bool drawTitleTextOnLeft)
{
    // A zero width or height draws nothing.
    if (w * h == 0)
        return;

    g.fillAll (windowColour());

    const juce::Font font ((float) h * 0.65f, juce::Font::plain);
    g.setFont (font);

    const auto& name = window.getName();
    // The text is capped at the title space's width and centred in the whole bar, or placed at the
    // left when asked, but never before titleSpaceX. If it would run past the title space, it is
    // pulled back. With w 400, titleSpaceX 0, titleSpaceW 300 and textW 280, centring gives 60,
    // which ends at 340, so it moves back to 20.
    const int textW = juce::jmin (titleSpaceW, font.getStringWidth (name));
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    // A text colour set on the window or on this look-and-feel wins. Otherwise the scheme's
    // default text colour is used.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (getCurrentColourScheme().getUIColour (ColourScheme::defaultText));

    g.drawText (name, textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* DarkLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::minimiseButton)
        return makeTitleBarButton ("MinimizeButton", "Minimize", minimiseGlyphSvg);

    if (buttonType == juce::DocumentWindow::closeButton)
        return makeTitleBarButton ("CloseButton", "Hide Window", closeGlyphSvg);

    // JUCE treats a null button as absent, so the title bar shows only minimise and close.
    return nullptr;   // no maximise button
}

void DarkLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int,
                                                     juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                     juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // Buttons are 20 px squares. The bar height is ignored.
    const int size = 20;
    const int step = positionTitleBarButtonsOnLeft ? size : -size;
    int x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - size;

    auto place = [&] (juce::Button* b)
    {
        if (b != nullptr)
        {
            b->setBounds (x, titleBarY, size, size);
            x += step;
        }
    };

    // Close goes outermost at the title bar's edge, and each non-null button steps 20 px inward. A
    // null button leaves no gap. On the right of a 400 px bar at x 0, close sits at 380 and
    // minimise at 360.
    place (closeButton);

    if (positionTitleBarButtonsOnLeft)
    {
        place (minimiseButton);
        place (maximiseButton);
    }
    else
    {
        place (maximiseButton);
        place (minimiseButton);
    }
}

juce::Rectangle<int> DarkLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The box is the text layout plus 14 px in width and 6 px in height.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    // The tip goes 24 px right of and 6 px below the pointer, unless the pointer is past the
    // area's centre. In that case it flips left or above. For a 114x26 tip with the pointer at
    // (900, 100) in a 1000x800 area, it lands at x 774, y 106, then is kept inside the area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
                                 w, h)
             .constrainedWithin (parentArea);
}

void DarkLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float corner = 5.0f;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f),
                            corner, 1.0f);

    // The same layout that getTooltipBounds measured, so the text fits the box that was computed
    // for it.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { (float) width, (float) height });
}

void DarkLookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    // Both gradient ends start at (0, 0). For the bottom and right cases only point2 is moved, so
    // the shade fades from the bar's origin edge. Enabled bars use 0.08 alpha and disabled ones
    // 0.04.
    juce::ColourGradient gradient (juce::Colours::black.withAlpha (bar.isEnabled() ? 0.08f : 0.04f), 0.0f, 0.0f,
                                   juce::Colours::transparentBlack, 0.0f, 0.0f, false);
    juce::Rectangle<int> shadow, line;
    const auto fw = (float) w, fh = (float) h;

    switch (bar.getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtTop:
            // For tabs at the top of a 30 px bar, the shade fades from y 30 up to 25.5 over the
            // strip from 25, and a 3 px accent line covers 27 to 30. The other orientations use a
            // 1 px line.
            gradient.point1 = { 0.0f, fh };
            gradient.point2 = { 0.0f, fh * 0.85f };
            shadow.setBounds (0, (int) (fh * 0.85f), w, h - (int) (fh * 0.85f));
            line.setBounds (0, h - 3, w, 3);
            break;

        case juce::TabbedButtonBar::TabsAtBottom:
            gradient.point2 = { 0.0f, fh * 0.15f };
            shadow.setBounds (0, 0, w, (int) (fh * 0.15f));
            line.setBounds (0, 0, w, 1);
            break;

        case juce::TabbedButtonBar::TabsAtLeft:
            gradient.point1 = { fw, 0.0f };
            gradient.point2 = { fw * 0.85f, 0.0f };
            shadow.setBounds ((int) (fw * 0.85f), 0, w - (int) (fw * 0.85f), h);
            line.setBounds (w - 1, 0, 1, h);
            break;

        case juce::TabbedButtonBar::TabsAtRight:
            gradient.point2 = { fw * 0.15f, 0.0f };
            shadow.setBounds (0, 0, (int) (fw * 0.15f), h);
            line.setBounds (0, 0, 1, h);
            break;
    }

    g.setGradientFill (gradient);
    // The shadow is grown by 2 px on each side so the gradient reaches past the strip's edges.
    g.fillRect (shadow.expanded (2, 2));

    g.setColour (accentColour);
    g.fillRect (line);
}

void DarkLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int, int, double progress, const juce::String&)
{
    const auto bounds = bar.getLocalBounds().toFloat();
    const float corner = 2.0f;

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (bounds, corner);

    juce::Path clip;
    clip.addRoundedRectangle (bounds, corner);
    // Clipping to the rounded shape lets the filled part follow the bar's corners at either end.
    g.reduceClipRegion (clip);

    // JUCE passes -1 while the amount is unknown: that shows the background only.
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
    // The fill width is progress clamped to 0 to 1 times the bar width. At 0.25 on a 200 px bar it
    // is 50 px. The bounds come from the bar itself, not from the width and height arguments.
    g.fillRoundedRectangle (bounds.withWidth (bounds.getWidth() * (float) juce::jlimit (0.0, 1.0, progress)), corner);
}
