/*
 * Shows the renderer's player as its latest state reply describes it and sends the user's actions
 * back as commands. While the page shows, a timer requests the state; a reply replaces the
 * entries, then refreshes the table, labels, sliders and buttons without notification, so it does
 * not turn into a command. Clicks, drags and keys go the other way, to the client, and the next
 * reply confirms or corrects what the controls show. Controls are disabled at two levels: the
 * timer disables the whole page after a silence, and a reply disables single controls, as under
 * timecode sync.
 */
#include "Player/PlayerComponent.h"

#include <algorithm>
#include <cmath>

#include "Main/Liveness.h"
#include "Player/Player_time.h"
#include "orvn_ui/Player_icons.h"
#include "zk_utils/Number_text.h"

namespace orvn::remote
{
namespace
{
    const char* const noTrack = "No Track Playing";

    // The fixed-width font keeps the digits in place while a time runs.
    std::unique_ptr<juce::Label> makeTimeLabel (const juce::String& text, juce::Justification justification)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 40.0f, juce::Font::plain)
                            .withTypefaceStyle ("Regular"));
        label->setJustificationType (justification);
        label->setEditable (false);
        return label;
    }

    std::unique_ptr<DrawableButtonAdapter> makeIconButton (const juce::String& text)
    {
        auto button = std::make_unique<DrawableButtonAdapter> (text, juce::DrawableButton::ImageFitted);
        button->setButtonText (text);
        return button;
    }

    juce::String noTime()
    {
        return orvn::Timecode::fromSeconds (0.0).toString();
    }

    // Joins the timecode, the frame rate with three decimals and the speed with one: a rate of 25
    // at speed 1 ends in "@25.000 X 1.0".
    juce::String timecodeText (const orvn::PlayerState& state)
    {
        return state.timecode.toString() + "@" + juce::String (player_time::finiteOrZero (state.frameRate), 3) + " X " +
               juce::String (player_time::finiteOrZero (state.speed), 1);
    }
} // namespace

PlayerComponent::PlayerComponent (orvn::ORVNOSCClient& client) : client (client)
{
    model = std::make_unique<PlaylistListboxModel> (entries, *this);

    tcLockButton = makeIconButton ("TC");
    tcLockButton->addListener (this);

    ltcChannelSlider = std::make_unique<juce::Slider>();
    ltcChannelSlider->setTooltip ("Channel to listen on for LTC time code. Set to 0 to not listen to TC.");
    // Only a starting range: each reply sets the top to the renderer's number of inputs.
    ltcChannelSlider->setRange (0, 64, 1);
    ltcChannelSlider->setSliderStyle (juce::Slider::IncDecButtons);
    ltcChannelSlider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 100, 50);
    // 0, the value for not listening, reads "NONE"; 3 reads "3".
    ltcChannelSlider->textFromValueFunction = [] (double v)
    { return v < 1.0 ? juce::String ("NONE") : juce::String ((int)v); };
    ltcChannelSlider->valueFromTextFunction = [] (const juce::String& text) { return zk::number_at_start (text); };
    // Assigning the functions does not refresh the box; this call turns the initial 0 into "NONE".
    ltcChannelSlider->updateText();
    ltcChannelSlider->addListener (this);

    positionSlider = std::make_unique<juce::Slider>();
    // A placeholder until a reply with a current track or an empty playlist sets a range in
    // seconds.
    positionSlider->setRange (0, 10);
    positionSlider->setSliderStyle (juce::Slider::LinearBar);
    positionSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    positionSlider->addListener (this);

    // Until a track is current the times read as the renderer's own page shows them then.
    timeLabel = makeTimeLabel (noTime(), juce::Justification::centredLeft);

    trackNameLabel = std::make_unique<juce::Label> (juce::String(), noTrack);
    trackNameLabel->setFont (juce::Font (40.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    trackNameLabel->setJustificationType (juce::Justification::centredLeft);
    trackNameLabel->setEditable (false);
    trackNameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    previousButton = makeIconButton ("<<");
    playPauseButton = makeIconButton ("|>");
    stopButton = makeIconButton ("|_|");
    nextButton = makeIconButton (">>");
    randomButton = makeIconButton ("RND");
    repeatButton = makeIconButton (":|");
    for (auto* b : {previousButton.get(),
                    playPauseButton.get(),
                    stopButton.get(),
                    nextButton.get(),
                    randomButton.get(),
                    repeatButton.get()})
        b->addListener (this);

    playlistTable = std::make_unique<PlaylistTableListBox> (model.get());
    remainingLabel = makeTimeLabel (noTime(), juce::Justification::centredLeft);
    timecodeLabel = makeTimeLabel (timecodeText (orvn::PlayerState{}), juce::Justification::centred);
    timecodeLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);

    // The images are copied by the buttons; the drawings are only needed here.
    const auto white = juce::Colours::white;
    auto icon = [] (const char* name) { return player_icons::drawable (name); };
    auto lockOpen = icon ("padlock_open.svg"), lockClosed = icon ("padlock_closed.svg");
    tcLockButton->setImages (lockOpen.get(), lockClosed.get(), white, white, true, false, true, false);
    auto back = icon ("step_backward.svg");
    previousButton->setImages (back.get(), nullptr, white, white, true, false, true, false);
    auto play = icon ("play.svg"), pause = icon ("pause.svg");
    playPauseButton->setImages (play.get(), pause.get(), white, white, true, false, true, false);
    auto stop = icon ("stop.svg");
    stopButton->setImages (stop.get(), nullptr, white, white, true, false, true, false);
    auto forward = icon ("step_forward.svg");
    nextButton->setImages (forward.get(), nullptr, white, white, true, false, true, false);
    auto random = icon ("random.svg");
    randomButton->setImages (random.get(), nullptr, white, white, false, true, true, true);
    auto repeat = icon ("repeat.svg");
    repeatButton->setImages (repeat.get(), nullptr, white, white, false, true, true, true);

    // JUCE flips the state before it calls buttonClicked(), which therefore reads the state the
    // user asked for.
    for (auto* b : {tcLockButton.get(), playPauseButton.get(), randomButton.get(), repeatButton.get()})
        b->setClickingTogglesState (true);

    for (juce::Component* c : std::initializer_list<juce::Component*>{tcLockButton.get(),
                                                                      ltcChannelSlider.get(),
                                                                      positionSlider.get(),
                                                                      timeLabel.get(),
                                                                      trackNameLabel.get(),
                                                                      previousButton.get(),
                                                                      playPauseButton.get(),
                                                                      stopButton.get(),
                                                                      nextButton.get(),
                                                                      randomButton.get(),
                                                                      repeatButton.get(),
                                                                      playlistTable.get(),
                                                                      remainingLabel.get(),
                                                                      timecodeLabel.get()})
        addAndMakeVisible (c);

    setWantsKeyboardFocus (true);
    // Runs resized(), which positions the children, so they have to exist by now. Replies and
    // ticks touch them too and are let in only after that.
    setSize (1400, 800);
    client.addListener (this);
    startTimer (40);
}

PlayerComponent::~PlayerComponent()
{
    client.removeListener (this);
    stopTimer();
    // The table goes before the model it asks about its rows.
    playlistTable.reset();
}

void PlayerComponent::timerCallback()
{
    // A hidden page neither polls nor changes its enabled state.
    if (!isShowing())
        return;
    client.requestPlayerState();
    // Judged here and not in the reply, since a silence brings no callback of its own. The last
    // time starts at 0, so the page stays disabled until a first reply has come and a tick sees
    // it.
    setEnabled (Liveness::isRecent (lastStateTime));
}

// Works in seconds. With a duration of 180 and a position of 30 the bar spans 0 to 180 and 150
// seconds remain; with a duration of 0 and a position of 12 it spans 0 to 12 and shows full.
void PlayerComponent::showCurrentEntry (const orvn::PlaylistEntry& entry, double position)
{
    const auto duration = player_time::finiteOrZero (entry.duration);
    const auto t = player_time::finiteOrZero (position);
    // An unreadable file has no length; the bar keeps a range it can draw.
    positionSlider->setRange (0.0, std::max ({duration, t, 0.1}), 0.0);
    // Set after the range, since a slider clamps its value to it: 30 set on a range of 0 to 10
    // would become 10.
    positionSlider->setValue (t, juce::dontSendNotification);
    trackNameLabel->setText (entry.name, juce::dontSendNotification);
    timeLabel->setText (orvn::Timecode::fromSeconds (t).toString(), juce::dontSendNotification);
    remainingLabel->setText (orvn::Timecode::fromSeconds (duration - t).toString(), juce::dontSendNotification);
}

void PlayerComponent::showNoEntry()
{
    positionSlider->setRange (0.0, 0.1, 0.0);
    positionSlider->setValue (0.0, juce::dontSendNotification);
    trackNameLabel->setText (noTrack, juce::dontSendNotification);
    timeLabel->setText (noTime(), juce::dontSendNotification);
    remainingLabel->setText (noTime(), juce::dontSendNotification);
}

void PlayerComponent::playerStateReceived (const orvn::PlayerState& state)
{
    lastStateTime = Liveness::now();
    entries = state.playlist;

    const int count = (int)entries.size();
    // An index outside the rows of this reply counts as no current row, -1, so the lookup below
    // stays in range. With 10 rows, 9 is a row and 10 is not.
    const bool hasCurrent = state.currentIndex >= 0 && state.currentIndex < count;
    const int current = hasCurrent ? state.currentIndex : -1;
    if (model->currentIndex != current)
    {
        playlistTable->repaintRow (model->currentIndex);
        playlistTable->repaintRow (current);
        model->currentIndex = current;
    }
    // Every visible cell is rebound to the rows of this reply.
    playlistTable->updateContent();
    playlistTable->repaint();

    // With rows but no current one among them, neither branch runs, and the labels and the bar
    // keep what they last showed.
    if (hasCurrent)
        showCurrentEntry (entries[(size_t)current], state.position);
    else if (entries.empty())
        showNoEntry();

    playPauseButton->setToggleState (state.playing, juce::dontSendNotification);
    randomButton->setToggleState (state.random, juce::dontSendNotification);
    repeatButton->setToggleState (state.repeat, juce::dontSendNotification);

    timecodeLabel->setText (timecodeText (state), juce::dontSendNotification);

    // The range is at least 0 to 1, so the slider keeps a span when the renderer reports no
    // inputs.
    ltcChannelSlider->setRange (0.0, std::max (1, state.numInputChannels), 1.0);
    ltcChannelSlider->setValue (state.ltcChannel, juce::dontSendNotification);
    tcLockButton->setToggleState (state.ltcSync, juce::dontSendNotification);

    // With timecode sync on, the lock button alone stays enabled, because it is this page's way to
    // turn the sync off again.
    for (auto* child : getChildren())
        if (child != tcLockButton.get())
            child->setEnabled (!state.ltcSync);
    // A current item beyond the rows: the renderer's playlist was longer than one reply holds,
    // so there are items before it and, for all the remote knows, after it.
    const bool beyondRows = state.currentIndex >= count;
    // Both are set after the loop, which may just have enabled them. With 3 rows and neither
    // random nor repeat, row 0 allows only next and row 2 only previous; an index of -1 allows
    // neither. Random turns previous off and next on.
    previousButton->setEnabled (!state.ltcSync && !state.random && (state.repeat || current > 0 || beyondRows));
    nextButton->setEnabled (!state.ltcSync &&
                            (state.random || state.repeat || beyondRows || (current >= 0 && current < count - 1)));
}

// Sends the wanted state, 1 or 0, and not a request to flip, so sending it twice asks for the same
// thing.
void PlayerComponent::sendSwitch (const char* address, bool on)
{
    client.send (juce::OSCMessage (juce::OSCAddressPattern (address), (juce::int32) (on ? 1 : 0)));
}

void PlayerComponent::buttonClicked (juce::Button* button)
{
    if (button == tcLockButton.get())
        sendSwitch ("/orvn/player/ltc_sync", button->getToggleState());
    else if (button == previousButton.get())
        client.send (juce::OSCMessage ("/orvn/player/previous_track"));
    else if (button == playPauseButton.get())
    {
        // The click has already flipped the button: on means play, off means pause.
        if (button->getToggleState())
            client.player.play();
        else
            client.send (juce::OSCMessage ("/orvn/player/pause"));
    }
    else if (button == stopButton.get())
        client.send (juce::OSCMessage ("/orvn/player/stop"));
    else if (button == nextButton.get())
        client.send (juce::OSCMessage ("/orvn/player/next_track"));
    else if (button == randomButton.get())
        sendSwitch ("/orvn/player/random", button->getToggleState());
    else if (button == repeatButton.get())
        sendSwitch ("/orvn/player/repeat", button->getToggleState());
}

void PlayerComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == ltcChannelSlider.get())
        client.player.setLTCSyncChannel ((int)slider->getValue());
    else if (slider == positionSlider.get())
        client.player.seek ((float)slider->getValue());
}

// Start and end bracket the seeks of one drag: JUCE calls this before the drag's first value
// change and sliderDragEnded() on release.
void PlayerComponent::sliderDragStarted (juce::Slider* slider)
{
    if (slider == positionSlider.get())
        client.player.scrubStart();
}

void PlayerComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == positionSlider.get())
        client.player.scrubEnd();
}

// The one table of keys, used both to decide whether a key belongs to this page and to act on it;
// null means it does not.
juce::Button* PlayerComponent::buttonForKey (const juce::KeyPress& key) const
{
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::playKey)
        return playPauseButton.get();
    if (code == juce::KeyPress::stopKey)
        return stopButton.get();
    if (code == juce::KeyPress::fastForwardKey || code == juce::KeyPress::rightKey)
        return nextButton.get();
    if (code == juce::KeyPress::rewindKey || code == juce::KeyPress::leftKey)
        return previousButton.get();
    return nullptr;
}

// triggerClick() leads to the same path as the mouse: it posts a click, which flips a toggling
// button and then reaches buttonClicked().
bool PlayerComponent::keyPressed (const juce::KeyPress& key)
{
    auto* target = buttonForKey (key);
    if (target == nullptr)
        return false;
    // A disabled button sends nothing, by key as by mouse.
    if (target->isEnabled() && isEnabled())
        target->triggerClick();
    // The key is taken even when the button is disabled, so it does not travel on to other
    // components.
    return true;
}

bool PlayerComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other pages, modifier keys (Ctrl+Q) and dialogs over the window keep their keys.
    if (key.getModifiers().isAnyModifierKeyDown() || buttonForKey (key) == nullptr || !isShowing() ||
        isCurrentlyBlockedByAnotherModalComponent())
        return false;
    return keyPressed (key);
}

void PlayerComponent::parentHierarchyChanged()
{
    // A page that was disabled by a silence has given its focus away: the window still hears
    // its keys.
    windowKeys.follow (*this);
}

void PlayerComponent::startRow (int row)
{
    // Checked against the rows of the last reply, so a row that has since gone sends nothing. The
    // track is set before play is asked for, so that play applies to the chosen row.
    if (row < 0 || row >= (int)entries.size())
        return;
    client.player.setTrack (row);
    client.player.play();
}

void PlayerComponent::enablementChanged()
{
    // Disabled by a silence, the bar and the current row show grey what was last heard.
    if (isEnabled())
        positionSlider->removeColour (juce::Slider::trackColourId);
    else
        positionSlider->setColour (juce::Slider::trackColourId, juce::Colour (0xff5a5a5a));
    playlistTable->repaint();
}

void PlayerComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
    g.setColour (juce::Colour (0xffd6ad00));
    // The line marks the top of the 280 pixel control area and has to follow the same figure in
    // resized().
    g.fillRect (0, getHeight() - 280, getWidth(), 2);
}

void PlayerComponent::resized()
{
    // The table takes what the 280 pixel control area leaves: 520 of a height of 800. The other
    // controls hang from the bottom edge, so a taller window gives its extra height to the table.
    const int w = getWidth(), h = getHeight();
    playlistTable->setBounds (0, 0, w, h - 280);
    trackNameLabel->setBounds (60, h - 230, 330, 50);
    tcLockButton->setBounds (w - 800, h - 230, 50, 50);
    timecodeLabel->setBounds (w - 750, h - 230, 500, 50);
    ltcChannelSlider->setBounds (w - 240, h - 230, 200, 50);
    positionSlider->setBounds (60, h - 160, w - 100, 20);
    timeLabel->setBounds (60, h - 100, 260, 50);
    juce::Component* transport[] = {previousButton.get(),
                                    playPauseButton.get(),
                                    stopButton.get(),
                                    nextButton.get(),
                                    randomButton.get(),
                                    repeatButton.get()};
    // Six buttons of 50 pixels with gaps of 50, around the middle: at a width of 1400 they start
    // at 435, 535 and so on to 935. The count must match the array.
    for (int i = 0; i < 6; ++i)
        transport[i]->setBounds (w / 2 + 100 * i - 265, h - 100, 50, 50);
    remainingLabel->setBounds (w - 300, h - 100, 260, 50);
}
} // namespace orvn::remote
