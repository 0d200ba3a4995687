#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A DrawableButton whose eight state images come from one or two monochrome drawings tinted
// in two colours, so an icon button takes the colour of the page it sits on.
class DrawableButtonAdapter : public juce::DrawableButton
{
public:
    using juce::DrawableButton::DrawableButton;

    // normal must not be null; a null toggled reuses normal for the four toggled-on images.
    // The caller keeps both drawings.
    void setImages (juce::Drawable* normal,
                    juce::Drawable* toggled,
                    juce::Colour normalColour,
                    juce::Colour toggledColour,
                    bool fillNormal,
                    bool strokeNormal,
                    bool fillToggled,
                    bool strokeToggled);

    // Recolours every path of the drawing in place, keeping each path's own transparency, and
    // gives each a plain 1-pixel stroke. Returns drawable.
    static juce::Drawable* patchColour (juce::Drawable* drawable, juce::Colour const& colour, bool fill, bool stroke);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableButtonAdapter)
};
