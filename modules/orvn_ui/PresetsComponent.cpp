/*
 * Shows the renderer's preset names as pages of three columns by four rows and sends a clicked
 * name back. poll() asks for the list and judges by the age of the last reply whether the grid is
 * enabled; presetListReceived() fills the buttons. A page click only moves currentPage: the next
 * reply then finds it different from shownPage and refills the grid. slotBounds() places both the
 * buttons and the empty slots painted behind them.
 */
#include "orvn_ui/PresetsComponent.h"

#include "orvn_osc/Osc_address_table.h"

PresetsComponent::PresetButton::PresetButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// isEnabled() also takes the parents into account, so the setEnabled() call in poll() is enough to
// turn every preset button grey.
void PresetsComponent::PresetButton::paintButton (juce::Graphics& g,
                                                  bool shouldDrawButtonAsHighlighted,
                                                  bool shouldDrawButtonAsDown)
{
    // Disabled (the renderer is silent), the last list is only a memory: every name grey, none
    // marked current.
    const bool live = isEnabled();
    const bool marked = live && isCurrent;
    auto background = !live    ? juce::Colour (silentBackground)
                      : marked ? juce::Colours::white
                               : juce::Colour (presetsAccent);
    if (live && shouldDrawButtonAsHighlighted)
        background = marked ? background.darker (0.2f) : background.brighter (0.4f);
    // Applied on top of the highlight colour, so a press under the mouse still differs from mere
    // hovering.
    if (live && shouldDrawButtonAsDown)
        background = background.darker (0.4f);
    g.fillAll (background);

    const int w = getWidth();
    const int h = getHeight();
    g.setColour (!live ? juce::Colour (silentText) : marked ? juce::Colour (0xff242424) : juce::Colours::white);
    g.setFont (0.2f * (float)h);
    // A button 280 by 80 gets 16 point text and a margin of 10, which leaves 260 by 60 for up to
    // four lines.
    const int m = h / 8;
    g.drawFittedText (getButtonText(),
                      juce::Rectangle<int> (m, m, juce::jmax (0, w - 2 * m), juce::jmax (0, h - 2 * m)),
                      juce::Justification::centred,
                      4,
                      0.8f);
}

PresetsComponent::PresetsComponent (orvn::ORVNOSCClient& client_) : client (client_)
{
    pageLabel = std::make_unique<juce::Label> ("new label", TRANS ("0/0"));
    addAndMakeVisible (*pageLabel);
    pageLabel->setFont (juce::Font (24.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    pageLabel->setJustificationType (juce::Justification::centred);
    pageLabel->setEditable (false, false, false);
    pageLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    pageLabel->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    pageLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));

    previousPageButton = std::make_unique<juce::TextButton> ("new button");
    previousPageButton->setButtonText (TRANS ("< PREVIOUS PAGE"));
    nextPageButton = std::make_unique<juce::TextButton> ("new button");
    nextPageButton->setButtonText (TRANS ("NEXT PAGE >"));
    for (auto* button : {previousPageButton.get(), nextPageButton.get()})
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    // Added before the preset buttons and therefore behind them; in front it would take their
    // clicks.
    buttonArea = std::make_unique<juce::Component> ("buttonArea");
    addAndMakeVisible (*buttonArea);

    // Calls resized() at once, which uses the label, both page buttons and buttonArea, so these
    // must exist by now. The preset buttons do not yet, and get their bounds when a list is
    // applied.
    setSize (1000, 600);
    client.addListener (this);

    for (int i = 0; i < buttonsPerPage; ++i)
    {
        auto* button = presetButtons.add (new PresetButton());
        button->addListener (this);
        addChildComponent (*button);
    }
}

PresetsComponent::~PresetsComponent()
{
    // The client is held by reference and would otherwise go on calling a destroyed component.
    client.removeListener (this);
}

void PresetsComponent::poll()
{
    client.requestPresetList();
    // With the last reply at 5000 ms, a poll at 5999 keeps the grid enabled and one at 6000
    // disables it, page buttons included. A reply after a silence takes effect here, at the next
    // poll.
    setEnabled (juce::Time::getMillisecondCounterHiRes() - lastReplyTime < 1000.0);
}

void PresetsComponent::presetListReceived (const juce::StringArray& names, const juce::String& current)
{
    // Stamped before the early return, since an unchanged list also proves that the renderer
    // answers.
    lastReplyTime = juce::Time::getMillisecondCounterHiRes();
    // The same list for the same page, the usual reply, leaves the grid as it is: an open grid
    // asks ten times a second, and would otherwise repaint every button each time.
    if (shownPage == currentPage && shownCurrent == current && shownNames == names)
        return;
    // Rounds up: 12 names make one page, 25 make (25 + 11) / 12 = 3, and none make 0.
    numPages = (names.size() + buttonsPerPage - 1) / buttonsPerPage;
    // A list that shrinks from 25 names to 13 moves a reader of page index 2 back to 1. The inner
    // jmax keeps the upper limit from being -1 for an empty list.
    currentPage = juce::jlimit (0, juce::jmax (0, numPages - 1), currentPage);
    previousPageButton->setEnabled (currentPage > 0);
    nextPageButton->setEnabled (currentPage + 1 < numPages);
    pageLabel->setText (juce::String (currentPage + 1) + " / " + juce::String (numPages), juce::dontSendNotification);

    for (auto* button : presetButtons)
        button->setVisible (false);
    for (int j = 0; j < buttonsPerPage && buttonsPerPage * currentPage + j < names.size(); ++j)
    {
        auto* button = presetButtons[j];
        const auto& name = names[buttonsPerPage * currentPage + j];
        button->setVisible (true);
        button->setButtonText (name);
        button->isCurrent = name == current;
        // isCurrent is a plain field, so a change of the mark alone would not redraw the button.
        button->repaint();
    }
    resized();
    // Stored after the clamp, so shownPage is the page really applied. It starts at -1, which no
    // page equals, so the first reply is applied even if its list is empty.
    shownNames = names;
    shownCurrent = current;
    shownPage = currentPage;
}

void PresetsComponent::buttonClicked (juce::Button* button)
{
    // The page buttons are TextButtons too and must be ruled out before the cast below, or their
    // captions would be sent as preset names.
    if (button == previousPageButton.get())
    {
        currentPage = juce::jmax (0, currentPage - 1);
        previousPageButton->setEnabled (currentPage > 0);
    }
    else if (button == nextPageButton.get())
    {
        // With no pages the inner result is -1, which jmax lifts to 0. Only the clicked button's
        // state is updated here; the next reply sets both.
        currentPage = juce::jmax (0, juce::jmin (currentPage + 1, numPages - 1));
        nextPageButton->setEnabled (currentPage + 1 < numPages);
    }
    else if (auto* textButton = dynamic_cast<juce::TextButton*> (button))
    {
        // The renderer loads it and restarts; the next reply marks it.
        client.send (juce::OSCMessage (orvn::address_of (orvn::Osc_handler::load_preset), textButton->getButtonText()));
    }
}

// Slots run row by row. At 1000 by 600 a cell is 300 by 100, so slot 4 (column 1, row 1) lies at
// 360, 160 and measures 280 by 80. The 3 and 4 must multiply to buttonsPerPage.
juce::Rectangle<int> PresetsComponent::slotBounds (int slot) const
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<int> area (50, 50, w - 100, h - 200);
    const int cw = area.getWidth() / 3;
    const int ch = area.getHeight() / 4;
    return {area.getX() + cw * (slot % 3) + 10,
            area.getY() + ch * (slot / 3) + 10,
            juce::jmax (0, cw - 20),
            juce::jmax (0, ch - 20)};
}

void PresetsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    pageLabel->setBounds (w / 2 - 75, h - 150, 150, 50);
    previousPageButton->setBounds (50, h - 100, 200, 50);
    nextPageButton->setBounds (w - 242, h - 98, 192, 48);
    // The same rectangle as the area in slotBounds(). The preset buttons are children of this
    // component, not of buttonArea, so slot positions apply to them unshifted.
    buttonArea->setBounds (50, 50, w - 100, h - 200);
    for (int i = 0; i < presetButtons.size(); ++i)
        presetButtons[i]->setBounds (slotBounds (i));
}

void PresetsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
    g.setColour (findColour (juce::TextButton::textColourOffId, true).withAlpha ((juce::uint8)0x40));
    // Draws all twelve slots at a quarter opacity, so a partly filled last page still shows the
    // whole grid.
    for (int i = 0; i < buttonsPerPage; ++i)
        g.fillRect (slotBounds (i));
}
