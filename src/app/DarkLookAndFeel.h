#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's dark theme: LookAndFeel_V4's dark scheme with its own
    colours, 2-pixel corners, borderless editors and combo boxes, a blue line
    under the tabs, an accent outline round the control with the keyboard
    focus and a flat title bar with only minimise and close glyphs.

    One instance, owned by the application and made the default before any
    window exists. Message thread only. */
class DarkLookAndFeel  : public juce::LookAndFeel_V4
{
public:
    DarkLookAndFeel();

    /** Boxed form sections and the notification popup. */
    static juce::Colour panelColour();
    /** Title bars, window borders, dialog pages, the main window's background. */
    static juce::Colour windowColour();

    /** Marks the main window: its border paints the band between its top
        80 and bottom 37 pixels in the list colour. */
    static void markAsMainWindow (juce::ResizableWindow&);
    static bool isMainWindow (const juce::Component&);

    /** The tooltip text, centred, plain 15-pixel font, lines balanced within 400 pixels. */
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Push buttons, toggles and combo boxes with the keyboard focus get a
        1-pixel accent outline (keyboard users have nothing else to go by). */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, const juce::Array<juce::TextButton*>&) override;
    /** Every alert box (JUCE's message boxes come through here) is marked
        for the window manager as the program's dialogs are. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;
    void fillResizableWindowBackground (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int w, int h) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DarkLookAndFeel)
};
