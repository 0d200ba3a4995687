/*
 * Declares the look and feel that JUCE calls to measure and paint the program's widgets, plus the
 * text layout used for tooltips. Construction fills the inherited colour table once; afterwards
 * the overrides find their colours there by id unless a component carries its own. The class adds
 * no data beyond a shared tooltip window, so what varies between components comes from their
 * colours, state and properties. Several overrides work in pairs and must change together, such as
 * the one that sizes a tooltip and the one that draws it, or those that place an alert's buttons
 * and its text.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one theme of both programs: flat and dark, with a single accent colour for buttons,
// outlines, selections and slider tracks. Pages get their own instance with their tab's accent.
// Drawing is steered by a few component properties: "subtext" on a TextButton, "fontName" and
// "fontHeight" on a Slider, "fontSize" and "justification" on a TableHeaderComponent,
// "onHighlight" on a ToggleButton that lies on a row lit in the accent (see onHighlight).
// An instance must outlive every component that uses it.
class OrvnAirLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // JUCE keeps all colour ids in one table of integers, its own widgets' ids included. A new
    // value must not repeat one in use anywhere, or setting one colour would silently change the
    // other.
    enum ColourIds
    {
        titleBarBackgroundColourId = 0x0b000001,
        titleBarTextColourId = 0x0b000005,
        windowButtonBodyColourId = 0x0b000010,
        windowButtonTopEdgeColourId = 0x0b000011,
        windowButtonBottomEdgeColourId = 0x0b000012,
        windowButtonSymbolColourId = 0x0b000013,
    };

    // The accent is fixed at construction, because setPalette is private. Changing it later means
    // building a new instance and assigning that to the components, or setting single colours by
    // id.
    explicit OrvnAirLookAndFeel (juce::Colour const& accent);
    ~OrvnAirLookAndFeel() override;

    // Returns one of the embedded faces, so text looks the same whichever fonts the machine has
    // installed.
    juce::Typeface::Ptr getTypefaceForFont (juce::Font const&) override;

    // Buttons, toggles, tabs and resizers.
    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               juce::Colour const& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    // Depends only on the height, not on the caption; drawButtonText narrows a caption that is too
    // long.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&,
                           juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&,
                      juce::Component&,
                      float x,
                      float y,
                      float w,
                      float h,
                      bool ticked,
                      bool isEnabled,
                      bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    int getTabButtonSpaceAroundImage() override;
    // Must stay 0 as long as drawTabButton computes its text area without an overlap.
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    // Leaves its transform on the Graphics it is given, so it has to be the last thing drawn with
    // it.
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawStretchableLayoutResizerBar (
        juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver, bool isMouseDragging) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // The window title bar and its buttons.
    void drawDocumentWindowTitleBar (juce::DocumentWindow&,
                                     juce::Graphics&,
                                     int w,
                                     int h,
                                     int titleSpaceX,
                                     int titleSpaceW,
                                     juce::Image const* icon,
                                     bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&,
                                        int titleBarX,
                                        int titleBarY,
                                        int titleBarW,
                                        int titleBarH,
                                        juce::Button* minimiseButton,
                                        juce::Button* maximiseButton,
                                        juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    // Alerts.
    void playAlertSound() override;
    // drawAlertBox subtracts this height when it places the message, so text and buttons move
    // together if it changes.
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    // One width for each button, in the order the buttons are given, none below 200.
    juce::Array<int> getWidthsForTextButtons (juce::AlertWindow&, juce::Array<juce::TextButton*> const&) override;
    // Builds the base class's window and then enlarges it. The margins added there are the ones
    // drawAlertBox counts on when it places the text.
    juce::AlertWindow* createAlertWindow (juce::String const& title,
                                          juce::String const& message,
                                          juce::String const& button1,
                                          juce::String const& button2,
                                          juce::String const& button3,
                                          juce::MessageBoxIconType iconType,
                                          int numButtons,
                                          juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&,
                       juce::AlertWindow&,
                       juce::Rectangle<int> const& textArea,
                       juce::TextLayout&) override;

    // Text, lists, menus, sliders and pop-ups.
    void drawFileBrowserRow (juce::Graphics&,
                             int width,
                             int height,
                             juce::File const& file,
                             juce::String const& filename,
                             juce::Image* icon,
                             juce::String const& fileSizeDescription,
                             juce::String const& fileTimeDescription,
                             bool isDirectory,
                             bool isItemSelected,
                             int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    // The size before drawLabel's enlargement: a result of 22 appears on screen as 27.
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    // Reserves 30 pixels at the right, where drawComboBox paints the arrow.
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    // Not the label's own font but an enlarged copy; the label's stored font is left as it is.
    juce::Font getLabelFont (juce::Label&) override;
    // Gives the label's own border, except for a label attached to a combo box, whose text is
    // raised.
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle,
                           juce::Slider&) override;
    // Reads the slider's "fontName" and "fontHeight" properties while the box is being built, so
    // they must be set before then; a later change does not reach a box that already exists.
    juce::Label* createSliderTextBox (juce::Slider&) override;
    // Uses the same text layout as drawTooltip. If only one of the two changed its font or line
    // width, the text would no longer fit its box.
    juce::Rectangle<int> getTooltipBounds (juce::String const& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, juce::String const& text, int width, int height) override;
    void drawTableHeaderColumn (juce::Graphics&,
                                juce::TableHeaderComponent&,
                                juce::String const& columnName,
                                int columnId,
                                int width,
                                int height,
                                bool isMouseOver,
                                bool isMouseDown,
                                int columnFlags) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    // The Image is a cache for the shadow, filled on the first paint and reused after that.
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, juce::Path const&, juce::Image&) override;
    float getCallOutBoxCornerSize (juce::CallOutBox const&) override;

private:
    // Derives the widget colours from the accent and stores them in the inherited table. Called
    // once, by the constructor.
    void setPalette (juce::Colour accent);

    // One tooltip window is shared by all instances of the theme: the first creates it and the
    // last one destroyed takes it along. A window per instance would make several of them react to
    // the same tip.
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvnAirLookAndFeel)
};

// A tooltip's text as the theme shows it: centred, 22 high, lines balanced within 500 pixels.
juce::TextLayout layoutTooltipText (juce::String const& text, juce::Colour colour);
