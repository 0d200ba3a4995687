/*
 * Builds the help screen from a set of contacts: the constructor assembles the text once from
 * those that are filled in, and resized() places most of the parts against the current size.
 * Closing hides the component instead of destroying it, so the same instance can be shown again.
 */
#include "InfoComponent.h"

#include <BinaryData.h>

#include "About/Help_contacts.h"

using namespace juce;

namespace
{
void setUpLabel (Label& label, String const& text, float height, Justification justification)
{
    label.setText (text, dontSendNotification);
    label.setFont (Font (Font::getDefaultSansSerifFontName(), "Regular", height));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
}
} // namespace

InfoComponent::Contacts InfoComponent::deploymentContacts()
{
    return {help_contacts::manualUrl,
            help_contacts::articlesUrl,
            help_contacts::messagingUrl,
            help_contacts::supportEmail,
            help_contacts::supportPhone,
            help_contacts::creditLine};
}

String InfoComponent::helpText (const Contacts& contacts)
{
    // A lead-in with nothing after it would tell the user of a way that is not there.
    StringArray paragraphs;
    auto const add = [&paragraphs] (String const& leadIn, String const& address, String const& after = {})
    {
        if (address.isNotEmpty())
            paragraphs.add (leadIn + address + after);
    };
    // These literals are also the lookup keys for translate(), trailing spaces included: an
    // altered text finds no translation and is shown as written.
    add (translate ("Look up the user manual: "), contacts.manual);
    add (translate ("Read helpful articles in our blog: "), contacts.articles);
    add (translate ("Message us via Facebook: "), contacts.messaging);
    add (translate ("Send us an e-mail: "), contacts.email, " ");
    if (contacts.phone.isNotEmpty())
    {
        paragraphs.add (translate ("In case of emergency, which means a deadline is approaching or a show is about to "
                                   "start, and you need instant help, you can also reach us by phone: "));
        paragraphs.add (translate ("Emergency call: ") + contacts.phone);
        paragraphs.add (translate ("Please note, that this is not a 24/7 hotline; if nobody is able to take your call "
                                   "in that moment, we will call you back as soon as possible (don't forget to leave a "
                                   "message). "));
    }
    // With only a manual and a phone number given, four paragraphs are joined by three blank
    // lines; with no contacts at all the result is an empty string.
    return paragraphs.joinIntoString ("\n\n");
}

InfoComponent::InfoComponent (const Contacts& contacts)
{
    setUpLabel (heading, translate ("HELP"), 44.0f, Justification::topLeft);
    setUpLabel (help, helpText (contacts), 22.0f, Justification::topLeft);
    setUpLabel (
        credit, contacts.credit.isEmpty() ? String() : translate (contacts.credit), 20.0f, Justification::bottomRight);
    // The first byte of the colour is its alpha: 0xcc is 204 of 255, so the white is 80 % opaque.
    credit.setColour (Label::textColourId, Colour (0xccffffff));

    closeButton.setButtonText (translate ("CLOSE"));
    closeButton.setColour (TextButton::buttonColourId, Colour (0xffe93356));
    closeButton.setColour (TextButton::buttonOnColourId, Colour (0xffe93356));
    closeButton.addListener (this);

    // Null when the data cannot be read as an image, which is why paint() checks before drawing.
    logo = Drawable::createFromImageData (BinaryData::logo_svg, BinaryData::logo_svgSize);

    // The logo is left out of the children, as paint() draws it directly.
    for (auto* child : std::initializer_list<Component*>{&heading, &help, &credit, &closeButton})
        addAndMakeVisible (child);

    heading.setBounds (50, 40, 150, 60);
    // The change of size calls resized(), which places everything but the heading; that one keeps
    // the fixed bounds set above.
    setSize (1400, 1000);
    // Added last: a button registers its shortcut with the window it sits in.
    closeButton.addShortcut (KeyPress (KeyPress::escapeKey));
}

InfoComponent::~InfoComponent()
{
    closeButton.removeListener (this);
}

void InfoComponent::paint (Graphics& g)
{
    g.fillAll (Colour (0xe5424242));
    // The logo keeps its proportions inside a box of 416 by 140 pixels that ends 30 pixels above
    // the bottom edge: at a height of 1000 the box runs from 830 to 970.
    if (logo != nullptr)
        logo->drawWithin (g,
                          Rectangle<float> (34.0f, (float)getHeight() - 170.0f, 416.0f, 140.0f),
                          RectanglePlacement::centred,
                          1.0f);
}

void InfoComponent::resized()
{
    auto const w = getWidth();
    auto const h = getHeight();
    // At 1400 by 1000 the credit line spans x from 960 to 1368 and ends at y 970, level with the
    // logo's box; the help text is 601 pixels wide, and the button ends 25 pixels from the right
    // edge.
    credit.setBounds (w - 440, h - 60, 408, 30);
    help.setBounds (50, 110, roundToInt ((float)w * 0.4293f), 680);
    closeButton.setBounds (w - 125, 25, 100, 50);
}

void InfoComponent::buttonClicked (Button* button)
{
    if (button != &closeButton)
        return;

    // The animator fades a stand-alone image of the component, so hiding the component right away
    // does not cut the fade short.
    if (isShowing())
        Desktop::getInstance().getAnimator().fadeOut (this, 500);
    setVisible (false);
}
