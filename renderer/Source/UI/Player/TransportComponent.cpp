/*
 * Connects the transport bar's widgets to a PlaylistPlayer in two directions. poll() copies the
 * player's state into the slider, labels and buttons with dontSendNotification, so showing a state
 * never comes back as a command. User input goes the other way: slider callbacks seek and mark
 * scrubbing, buttonClicked() drives the track and play commands, and a key press is turned into a
 * click on its button so that it takes the same path. The three mode toggles bypass both, since
 * their toggle state is the player's own Value.
 */
#include "UI/Player/TransportComponent.h"

#include <algorithm>

#include "DSP/Processor/OrvaneAudioProcessor.h"
#include "orvn_ui/Player_icons.h"
#include "zk_utils/AppProperties.h"

namespace
{
// The times are smaller than the name: "10:99:22:999" has to fit between the margin and the
// first button at the default window size.
std::unique_ptr<juce::Label> makeLabel (const juce::String& text, bool monospaced)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    const auto font = monospaced ? juce::Font (juce::Font::getDefaultMonospacedFontName(), 32.0f, juce::Font::plain)
                                 : juce::Font (40.0f, juce::Font::plain);
    label->setFont (font.withTypefaceStyle ("Regular"));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false);
    return label;
}

std::unique_ptr<DrawableButtonAdapter> makeButton (const char* text, const char* tooltip)
{
    // The button starts out with its text as both name and label; giveImages() must follow to give
    // it an icon.
    auto button = std::make_unique<DrawableButtonAdapter> (TRANS (text), juce::DrawableButton::ImageFitted);
    button->setButtonText (TRANS (text));
    button->setTooltip (TRANS (tooltip));
    return button;
}

// Action buttons are filled; toggles are outlined when off and filled when on.
void giveImages (DrawableButtonAdapter& button, const char* icon, const char* toggledIcon, bool toggle)
{
    // The drawables belong to this function and are gone when it returns, so the raw pointers are
    // good only during setImages(). Without a toggledIcon the toggled image is null.
    const auto white = juce::Colours::white;
    auto normal = orvn::player_icons::drawable (icon);
    auto toggled = toggledIcon != nullptr ? orvn::player_icons::drawable (toggledIcon) : nullptr;
    if (toggle)
        button.setImages (normal.get(), toggled.get(), white, white, false, true, true, true);
    else
        button.setImages (normal.get(), toggled.get(), white, white, true, false, true, false);
}

bool setting (const char* key)
{
    // Without a settings object the switch counts as off, the same as for a key that was never
    // stored.
    auto* settings = zk::AppProperties::getInstance()->getUserSettings();
    return settings != nullptr && settings->getBoolValue (key, false);
}
} // namespace

TransportComponent::TransportComponent (OrvaneAudioProcessor& processor) : TransportComponent (processor.player) {}

TransportComponent::TransportComponent (PlaylistPlayer& player) : playlistPlayer (player)
{
    positionSlider = std::make_unique<juce::Slider>();
    positionSlider->setSliderStyle (juce::Slider::LinearBar);
    positionSlider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // The range only has to be valid until the first poll() replaces it; the interval of 0.0
    // leaves the slider continuous, without steps.
    positionSlider->setRange (0.0, 10.0, 0.0);
    positionSlider->addListener (this);
    addAndMakeVisible (*positionSlider);

    timeLabel = makeLabel (TRANS ("10:99:22:999"), true);
    addAndMakeVisible (*timeLabel);
    trackNameLabel = makeLabel (TRANS ("No Track Playing"), false);
    addAndMakeVisible (*trackNameLabel);

    previousButton = makeButton ("<<", "skip to previous track [LEFT ARROW]");
    playPauseButton = makeButton ("|>", "play/pause playback [SPACE]");
    stopButton = makeButton ("|_|", "stop playback");
    nextButton = makeButton (">>", "skip to next track [RIGHT ARROW]");
    randomButton = makeButton ("RND", "select random track");
    repeatButton = makeButton (":|", "repeat the playlist");
    singleTrackButton = makeButton ("|>1", "stop playback at the end of the track");

    giveImages (*previousButton, "step_backward.svg", nullptr, false);
    giveImages (*playPauseButton, "play.svg", "pause.svg", false);
    giveImages (*stopButton, "stop.svg", nullptr, false);
    giveImages (*nextButton, "step_forward.svg", nullptr, false);
    giveImages (*randomButton, "random.svg", nullptr, true);
    giveImages (*repeatButton, "repeat.svg", nullptr, true);
    giveImages (*singleTrackButton, "single_track.svg", nullptr, true);

    // These flip their toggle state before listeners are called, so buttonClicked() reads the
    // state play/pause has just been switched to, not the one it had.
    for (auto* button : {playPauseButton.get(), randomButton.get(), repeatButton.get(), singleTrackButton.get()})
        button->setClickingTogglesState (true);
    // The three mode toggles get no listener, because a click on them reaches the player through
    // the shared Value set up below.
    for (auto* button : {previousButton.get(), playPauseButton.get(), stopButton.get(), nextButton.get()})
        button->addListener (this);

    randomButton->setToggleState (setting ("playerRandom"), juce::dontSendNotification);
    repeatButton->setToggleState (setting ("playerRepeat"), juce::dontSendNotification);
    singleTrackButton->setToggleState (setting ("playerPlaySingleTrack"), juce::dontSendNotification);
    // From here on button and player share one Value: a click changes the player's switch and a
    // change made by the player shows on the button. In the joining it is the player's value that
    // counts, not the button's.
    randomButton->getToggleStateValue().referTo (playlistPlayer.randomValue);
    repeatButton->getToggleStateValue().referTo (playlistPlayer.repeatValue);
    singleTrackButton->getToggleStateValue().referTo (playlistPlayer.playSingleTrackValue);

    for (auto* button : {previousButton.get(),
                         playPauseButton.get(),
                         stopButton.get(),
                         nextButton.get(),
                         randomButton.get(),
                         repeatButton.get(),
                         singleTrackButton.get()})
    {
        // A focused button would take Space for itself: the keys belong to the shortcuts.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
    positionSlider->setWantsKeyboardFocus (false);

    remainingLabel = makeLabel (TRANS ("10:99:22:999"), true);
    remainingLabel->setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (*remainingLabel);

    setWantsKeyboardFocus (false);
    // Setting the size runs resized(), which dereferences the labels, slider and buttons
    // unchecked, so this has to stay after they are all created.
    setSize (1300, 280);
}

TransportComponent::~TransportComponent()
{
    // The widgets go in reverse order of creation, while this component is still whole. From the
    // first reset on, neither poll() nor resized() may run, as both use them without a null check.
    remainingLabel.reset();
    singleTrackButton.reset();
    repeatButton.reset();
    randomButton.reset();
    nextButton.reset();
    stopButton.reset();
    playPauseButton.reset();
    previousButton.reset();
    trackNameLabel.reset();
    timeLabel.reset();
    positionSlider.reset();
}

void TransportComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
    g.setColour (juce::Colour (0xffd6ad00));
    g.fillRect (0, 0, getWidth(), 2);
}

void TransportComponent::resized()
{
    const int w = getWidth();
    // The name gives up the right part of its row: at a width of 1300 it gets 1300 - 50 - 680 =
    // 570 pixels, and on a narrow bar it shrinks to 0 instead of going negative.
    trackNameLabel->setBounds (50, 50, std::max (0, w - 50 - timecodeWidth), 50);
    positionSlider->setBounds (50, 120, w - 100, 20);
    DrawableButtonAdapter* row[] = {previousButton.get(),
                                    playPauseButton.get(),
                                    stopButton.get(),
                                    nextButton.get(),
                                    randomButton.get(),
                                    repeatButton.get()};
    // Seven buttons, 100 pixels apart, are centred as one group. At a width of 1300 these six
    // start at 325, 425 and so on up to 825; the single-track button follows at 925 and ends at
    // 975, as far from the middle as the first.
    for (int i = 0; i < 6; ++i)
        row[i]->setBounds (w / 2 - 325 + 100 * i, 180, 50, 50);
    singleTrackButton->setBounds (w / 2 + 275, 180, 50, 50);
    // The times stand clear of the buttons: the elapsed one at the left margin, the remaining
    // one at the right.
    constexpr int gap = 20;
    // Reads the position of the previous button, so the row must be laid out first. At a width of
    // 1300 both times get 255 pixels: 325 - 20 - 50 here, and 1250 - 995 for the remaining time.
    timeLabel->setBounds (50, 180, std::max (0, previousButton->getX() - gap - 50), 50);
    const int remainingLeft = singleTrackButton->getRight() + gap;
    remainingLabel->setBounds (remainingLeft, 180, std::max (0, w - 50 - remainingLeft), 50);
}

void TransportComponent::poll()
{
    const auto& player = playlistPlayer.player;
    // Until the transport has a sample rate, position and length are shown as zero and the player
    // is not asked for them.
    const bool prepared = player.transport_sample_rate() > 0.0;
    const double position = prepared ? player.position_seconds() : 0.0;
    const double length = prepared ? player.length_seconds() : 0.0;

    // The range is set before the value because the slider clamps to it: with the old range of 0
    // to 10, a position of 42 would end up as 10. The 0.1 keeps the range from being empty when
    // nothing is loaded, and a position beyond the length widens it.
    positionSlider->setRange (0.0, std::max ({length, position, 0.1}), 0.0);
    positionSlider->setValue (position, juce::dontSendNotification);
    timeLabel->setText (orvn::Timecode::fromSeconds (position).toString(), juce::dontSendNotification);
    // At 42.5 of 180 seconds this shows 137.5 seconds; past the end it stays at zero.
    remainingLabel->setText (orvn::Timecode::fromSeconds (std::max (length - position, 0.0)).toString(),
                             juce::dontSendNotification);
    trackNameLabel->setText (juce::File (player.currentFile()).getFileNameWithoutExtension(),
                             juce::dontSendNotification);

    // Shows playing only when the transport runs and the playing flag is set, so a pause, which
    // just clears the flag, turns the button back to its play icon.
    playPauseButton->setToggleState (player.transport_running() && player.playing.load(), juce::dontSendNotification);

    const bool random = randomButton->getToggleState();
    const bool repeat = repeatButton->getToggleState();
    const int current = playlistPlayer.currentIndex.load();
    const int count = playlistPlayer.itemCount.load();
    // With random and repeat off, a list of three allows only next at index 0, both at 1 and only
    // previous at 2. Repeat enables both at either end; random enables next but disables previous.
    previousButton->setEnabled (!random && (repeat || current > 0));
    nextButton->setEnabled (random || repeat || current < count - 1);
}

void TransportComponent::sliderValueChanged (juce::Slider* slider)
{
    // poll() moves the slider silently, so a value arriving here is a seek by the user.
    if (slider == positionSlider.get())
        playlistPlayer.player.setPosition (positionSlider->getValue(), true);
}

void TransportComponent::sliderDragStarted (juce::Slider* slider)
{
    if (slider != positionSlider.get())
        return;
    auto& player = playlistPlayer.player;
    // Taken before scrubbing is raised, so the state from before the drag is already recorded when
    // the flag is seen. It uses the same two conditions as the play button in poll().
    player.wasPlayingBeforeScrub = player.transport_running() && player.playing.load();
    player.scrubbing = true;
}

void TransportComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == positionSlider.get())
        playlistPlayer.player.scrubbing = false;
}

void TransportComponent::buttonClicked (juce::Button* button)
{
    if (button == previousButton.get())
        playlistPlayer.previousTrack();
    else if (button == nextButton.get())
        playlistPlayer.nextTrack();
    else if (button == playPauseButton.get())
    {
        // The click has already flipped the toggle: on means that playback was asked for, off that
        // it should pause. Pausing clears the playing flag and does not call stop().
        if (playPauseButton->getToggleState())
            playlistPlayer.player.play();
        else
            playlistPlayer.player.playing = false;
    }
    else if (button == stopButton.get())
    {
        // Cleared at once, so the button does not show pause until the next poll.
        playPauseButton->setToggleState (false, juce::dontSendNotification);
        playlistPlayer.player.stop();
    }
}

void TransportComponent::parentHierarchyChanged()
{
    // The keys are listened for on the window, so the listening has to move along whenever the bar
    // gets another parent.
    windowKeys.follow (*this);
}

juce::Button* TransportComponent::buttonForKey (const juce::KeyPress& key) const
{
    // Combinations such as Shift+Right stand for no button and stay free for other uses.
    if (key.getModifiers().isAnyModifierKeyDown())
        return nullptr;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rewindKey)
        return previousButton.get();
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::playKey)
        return playPauseButton.get();
    if (code == juce::KeyPress::stopKey)
        return stopButton.get();
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::fastForwardKey)
        return nextButton.get();
    return nullptr;
}

bool TransportComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* button = buttonForKey (key);
    // Returning false lets the key travel on to other handlers, as when the bar is hidden,
    // disabled or behind a modal dialog.
    if (button == nullptr || !isShowing() || !isEnabled() || isCurrentlyBlockedByAnotherModalComponent())
        return false;
    // triggerClick() posts a real click, so Space flips the play/pause toggle before
    // buttonClicked() reads it. A disabled button does nothing, but its key still counts as used:
    // Left on the first track is not passed on.
    if (button->isEnabled())
        button->triggerClick();
    return true;
}
