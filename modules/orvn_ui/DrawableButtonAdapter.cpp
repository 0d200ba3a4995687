/*
 * Derives a button's eight state images from one or two drawings. setImages builds an off set and
 * an on set with tintedSet, which copies a drawing four times and lets patchColour tint each copy,
 * then passes them to the base class. patchColour works in place and descends through the
 * children, so it changes whatever drawing it is handed directly.
 */
#include "orvn_ui/DrawableButtonAdapter.h"

using namespace juce;

namespace
{
// The four images of one state set: normal, mouse over, pressed and disabled.
std::array<std::unique_ptr<Drawable>, 4> tintedSet (Drawable const& source, Colour colour, bool fill, bool stroke)
{
    // Disabled icons are darker rather than more transparent.
    Colour const tints[] = {colour.darker (0.2f), colour, colour.darker (0.4f), colour.darker (0.8f)};
    std::array<std::unique_ptr<Drawable>, 4> images;
    for (std::size_t index = 0; index < images.size(); ++index)
    {
        // Each state needs its own copy, since tinting the source would alter the caller's
        // drawing.
        images[index] = source.createCopy();
        DrawableButtonAdapter::patchColour (images[index].get(), tints[index], fill, stroke);
    }
    return images;
}
} // namespace

void DrawableButtonAdapter::setImages (Drawable* normal,
                                       Drawable* toggled,
                                       Colour normalColour,
                                       Colour toggledColour,
                                       bool fillNormal,
                                       bool strokeNormal,
                                       bool fillToggled,
                                       bool strokeToggled)
{
    jassert (normal != nullptr);
    if (normal == nullptr)
        return;

    // Both sets die when this function returns, which is fine because DrawableButton::setImages
    // makes its own copies.
    auto const off = tintedSet (*normal, normalColour, fillNormal, strokeNormal);
    auto const on = tintedSet (toggled != nullptr ? *toggled : *normal, toggledColour, fillToggled, strokeToggled);
    DrawableButton::setImages (
        off[0].get(), off[1].get(), off[2].get(), off[3].get(), on[0].get(), on[1].get(), on[2].get(), on[3].get());

    // The base class would otherwise paint a background behind the toggled-on button; here the
    // images alone show the state.
    setColour (DrawableButton::backgroundOnColourId, Colours::transparentBlack);
    setMouseCursor (MouseCursor::PointingHandCursor);
}

Drawable* DrawableButtonAdapter::patchColour (Drawable* drawable, Colour const& colour, bool fill, bool stroke)
{
    // Also ends the recursion for a child that is no Drawable, whose cast below gives null.
    if (drawable == nullptr)
        return nullptr;

    if (auto* path = dynamic_cast<DrawablePath*> (drawable))
    {
        // An outline-only path (transparent fill) thereby becomes invisible; icons are filled shapes.
        auto const tint = colour.withMultipliedAlpha (path->getFill().colour.getFloatAlpha());
        // The tint is taken before the fill is replaced, and the stroke uses the fill's alpha too:
        // a half-transparent fill with an opaque colour gives 0.5 for both. Passing fill as false
        // erases that alpha, so a later call on the same drawing would yield only transparent
        // colours.
        FillType const newFill (fill ? tint : Colours::transparentBlack);
        FillType const newStrokeFill (stroke ? tint : Colours::transparentBlack);
        if (path->getFill() != newFill)
            path->setFill (newFill);
        if (path->getStrokeFill() != newStrokeFill)
            path->setStrokeFill (newStrokeFill);

        PathStrokeType const plain (1.0f, PathStrokeType::mitered, PathStrokeType::butt);
        if (path->getStrokeType() != plain)
            path->setStrokeType (plain);
    }

    for (auto* child : drawable->getChildren())
        patchColour (dynamic_cast<Drawable*> (child), colour, fill, stroke);

    return drawable;
}
