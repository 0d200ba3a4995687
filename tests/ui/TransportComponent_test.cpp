/*
 * Runs a TransportComponent against the player of the base fixture and checks both directions
 * between them. State set on the player reaches the bar's labels, slider and buttons when the bar
 * next polls, which is why polled stands between a change and its check. Clicks, keys and drags on
 * the bar are checked on the player's own position and flags. Tests that need sound call
 * startAudio first and then measure time in audio blocks. The last test pins the layout and the
 * drawing at the size the fixture gives the bar.
 */
#include <gtest/gtest.h>

#include "UI/Player/TransportComponent.h"
#include "ui/Player_page_fixture.h"

namespace player_page_test
{
namespace
{
    class TransportComponent_test : public Player_page_test
    {
    protected:
        TransportComponent_test()
        {
            // The bar is built on the base fixture's player, which therefore has to exist already.
            // The window is handed the bar by reference, so the bar stays owned by this fixture.
            transport = std::make_unique<TransportComponent> (*player);
            window = show_in_window (*transport, 1300, 280);
        }
        // Destroys the bar explicitly, since members are destroyed in reverse order and the window
        // would otherwise go first.
        ~TransportComponent_test() override { transport.reset(); }

        // Without a start the item keeps a default timecode, which is enough for a playlist of one
        // item.
        PlaylistItem itemOf (const juce::File& file, orvn::Timecode start = {}) const
        {
            PlaylistItem made;
            made.audioFile = file;
            made.start = start;
            return made;
        }

        // Waits until the bar has polled the player again: it writes the elapsed time at every
        // poll, over a text no poll writes.
        void polled()
        {
            // The empty text is the marker: even at rest a poll writes "00:00:00:00", so text in
            // the label proves a poll later than this line.
            transport->timeLabel->setText ({}, juce::dontSendNotification);
            // A failed ASSERT returns from this helper only; the test is marked as failed, but its
            // body runs on.
            ASSERT_TRUE (wait_until ([&] { return transport->timeLabel->getText().isNotEmpty(); }));
        }

        // A mouse event on the component at x, y (its own coordinates).
        static juce::MouseEvent mouseAt (juce::Component& component, float x, float y, float downX)
        {
            const auto now = juce::Time::getCurrentTime();
            // The press and the current point share the same y, so a gesture built from these
            // events is purely horizontal. The last argument marks the event as dragged once x has
            // left downX.
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                     {x, y},
                                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                     1.0f,
                                     0.0f,
                                     0.0f,
                                     0.0f,
                                     0.0f,
                                     &component,
                                     &component,
                                     now,
                                     {downX, y},
                                     now,
                                     1,
                                     x != downX);
        }

        std::unique_ptr<TransportComponent> transport;
        std::unique_ptr<juce::Component> window;
    };

    TEST_F (TransportComponent_test, a_205_5_second_file_at_its_start_shows_zero_elapsed_and_3_25_50_remaining)
    {
        const auto file = folder.getChildFile ("long song.wav");
        player_test::write_levels_wav (file, 1, 8000.0, 205.5);
        player->setPlaylist (Playlist ({itemOf (file)}));
        polled();
        EXPECT_EQ (transport->timeLabel->getText(), "00:00:00:00");
        // 205.5 seconds are 3 minutes and 25.5 seconds. The last field counts hundredths, so the
        // half second shows as 50.
        EXPECT_EQ (transport->remainingLabel->getText(), "00:03:25:50");
        // The name is the file name without its extension.
        EXPECT_EQ (transport->trackNameLabel->getText(), "long song");
        // The slider works in seconds, so its maximum is the length of the file.
        EXPECT_DOUBLE_EQ (transport->positionSlider->getMaximum(), 205.5);
        EXPECT_EQ (transport->positionSlider->getValue(), 0.0);
        save_screenshot (transport->createComponentSnapshot (transport->getLocalBounds(), true, 1.0f),
                         "transport-bar.png");

        // Past the end the bar stretches to the position and nothing remains.
        player->player.setPosition (210.25, false);
        polled();
        EXPECT_DOUBLE_EQ (transport->positionSlider->getMaximum(), 210.25);
        EXPECT_DOUBLE_EQ (transport->positionSlider->getValue(), 210.25);
        // 210.25 seconds are 3 minutes and 30.25 seconds. The remaining time would be 205.5 -
        // 210.25 = -4.75 seconds and is held at zero.
        EXPECT_EQ (transport->timeLabel->getText(), "00:03:30:25");
        EXPECT_EQ (transport->remainingLabel->getText(), "00:00:00:00");

        // Without a file: no name, a range to draw, zero times.
        player->setPlaylist ({});
        polled();
        EXPECT_EQ (transport->trackNameLabel->getText(), "");
        EXPECT_DOUBLE_EQ (transport->positionSlider->getMaximum(), 0.1);
        EXPECT_EQ (transport->remainingLabel->getText(), "00:00:00:00");
    }

    TEST_F (TransportComponent_test, previous_and_next_are_enabled_by_order_random_and_repeat)
    {
        const auto a = wav ("a.wav", 0.2), b = wav ("b.wav", 0.2), c = wav ("c.wav", 0.2);
        struct Case
        {
            // current is an index into the array of items below, and -1 means that no current item
            // is set.
            int items, current;
            bool random, repeat;
            bool previous, next;
        };
        // In plain order "<<" needs an item before the current one and ">>" one after it, so the
        // last of three has only "<<". Random always offers ">>" and never "<<" in these cases,
        // even on the last item. Repeat enables both at either end, and even with an empty
        // playlist.
        const Case cases[] = {{3, 0, false, false, false, true},
                              {3, 1, false, false, true, true},
                              {3, 2, false, false, true, false},
                              {3, 2, true, false, false, true},
                              {3, 0, true, false, false, true},
                              {3, 0, false, true, true, true},
                              {3, 2, false, true, true, true},
                              {0, -1, false, false, false, false},
                              {0, -1, false, true, true, true}};
        const PlaylistItem all[] = {itemOf (a), itemOf (b, {0, 0, 1, 0}), itemOf (c, {0, 0, 2, 0})};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.items << " items, at " << c.current << ", random " << c.random
                                             << ", repeat " << c.repeat);
            // Takes the first c.items entries of the array; zero gives an empty playlist.
            player->setPlaylist (Playlist (std::vector<PlaylistItem> (all, all + c.items)));
            if (c.current >= 0)
                player->setCurrentItem (all[c.current]);
            // Both switches are set in every case because the same player serves them all and
            // would carry over the previous case's settings.
            player->set_random (c.random);
            player->set_repeat (c.repeat);
            // The buttons follow the player only at a poll, so checking them earlier could see the
            // state of the previous case.
            polled();
            EXPECT_EQ (transport->randomButton->getToggleState(), c.random);
            EXPECT_EQ (transport->repeatButton->getToggleState(), c.repeat);
            EXPECT_EQ (transport->previousButton->isEnabled(), c.previous);
            EXPECT_EQ (transport->nextButton->isEnabled(), c.next);
        }
        // ">>" and "<<" with repeat on and nothing to play leave the player as it was.
        transport->nextButton->triggerClick();
        // The last case left repeat on with no items, so both buttons are enabled and the clicks
        // do go through.
        transport->previousButton->triggerClick();
        // triggerClick only posts a message. Without handling it here, the checks below would pass
        // before either click had taken effect.
        ASSERT_TRUE (posted_messages_handled());
        EXPECT_EQ (player->item_count(), 0);
        EXPECT_EQ (player->player.currentFile(), "");
    }

    TEST_F (TransportComponent_test, the_toggles_share_the_players_switches_both_ways_and_store_them)
    {
        player->set_random (true);
        // This switch is a number rather than a flag, and 1 turns it on.
        player->playSingleTrackValue = 1;
        EXPECT_TRUE (wait_until ([&] { return transport->randomButton->getToggleState(); }));
        EXPECT_TRUE (wait_until ([&] { return transport->singleTrackButton->getToggleState(); }));
        // The switches are independent: turning on the other two leaves repeat off.
        EXPECT_FALSE (transport->repeatButton->getToggleState());

        transport->repeatButton->triggerClick();
        EXPECT_TRUE (wait_until ([&] { return player->repeat.load(); }));
        // The fallback is false, so the wait succeeds only once a true value has been stored under
        // this key.
        EXPECT_TRUE (wait_until (
            [&] { return zk::AppProperties::getInstance()->getUserSettings()->getBoolValue ("playerRepeat", false); }));

        // A new bar starts from the shared state.
        TransportComponent another (*player);
        // No poll is awaited here, so the constructor itself must have taken over the three
        // states.
        EXPECT_TRUE (another.randomButton->getToggleState());
        EXPECT_TRUE (another.repeatButton->getToggleState());
        EXPECT_TRUE (another.singleTrackButton->getToggleState());
    }

    TEST_F (TransportComponent_test, space_twice_pauses_and_resumes_at_the_same_position_and_stop_rewinds)
    {
        // The keys a user types, each standing for a button; others are left to the window.
        struct Shortcut
        {
            int key;
            juce::Button* button;
        };
        // Two keys stand for each of "<<", play/pause and ">>", and one for stop. A null result
        // means that the bar has no use for the key.
        for (const auto& [key, button] : {Shortcut{juce::KeyPress::leftKey, transport->previousButton.get()},
                                          Shortcut{juce::KeyPress::rewindKey, transport->previousButton.get()},
                                          Shortcut{juce::KeyPress::spaceKey, transport->playPauseButton.get()},
                                          Shortcut{juce::KeyPress::playKey, transport->playPauseButton.get()},
                                          Shortcut{juce::KeyPress::stopKey, transport->stopButton.get()},
                                          Shortcut{juce::KeyPress::rightKey, transport->nextButton.get()},
                                          Shortcut{juce::KeyPress::fastForwardKey, transport->nextButton.get()},
                                          Shortcut{juce::KeyPress::upKey, nullptr},
                                          Shortcut{'a', nullptr}})
            EXPECT_EQ (transport->buttonForKey (juce::KeyPress (key)), button) << key;
        // The modifier counts as part of the key press, so Ctrl+Space is not the play/pause
        // shortcut.
        EXPECT_EQ (
            transport->buttonForKey (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0)),
            nullptr);

        // In a window of its own, keys reach it as the window hands them on.
        juce::Component window;
        window.setSize (1300, 280);
        // A component has one parent at a time, so this takes the bar out of the fixture's window.
        // The local window does not own it and merely lets go of it when the test ends.
        window.addAndMakeVisible (*transport);
        // Gives the window its native peer, without which the space lambda would have nothing to
        // call.
        window.addToDesktop (0);
        window.setVisible (true);
        // Enters at the peer, as a key from the system does, so the route through the window is
        // tested along with the mapping above.
        auto space = [&] { window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)); };

        // Thirty seconds leave ample room for the test to finish before the file ends.
        player->setPlaylist (Playlist ({itemOf (wav ("a.wav", 30.0))}));
        startAudio();
        const auto& played = player->player;
        auto& playPause = *transport->playPauseButton;

        playPause.triggerClick();
        ASSERT_TRUE (wait_until ([&] { return played.position_seconds() > 0.3; }));
        // playing changes first and the button follows at a poll, so the button is waited for
        // separately.
        EXPECT_TRUE (wait_until ([&] { return playPause.getToggleState(); }));

        space();
        ASSERT_TRUE (wait_until ([&] { return !played.playing.load(); })) << "did not pause";
        const double paused = played.position_seconds();
        // A third of a second of blocks later the position has not moved.
        const int blocksThen = audio->blocks.load();
        // Counting blocks instead of sleeping proves that the audio callback kept running while
        // the position stood still.
        ASSERT_TRUE (wait_until ([&] { return audio->blocks.load() >= blocksThen + 60; }));
        EXPECT_DOUBLE_EQ (played.position_seconds(), paused);
        polled();
        EXPECT_FALSE (playPause.getToggleState());

        space();
        ASSERT_TRUE (wait_until ([&] { return played.playing.load(); })) << "did not resume";
        ASSERT_TRUE (wait_until ([&] { return played.position_seconds() > paused; }));
        // The upper bound tells resuming from a jump elsewhere; its five seconds allow for a slow
        // machine.
        EXPECT_LT (played.position_seconds(), paused + 5.0);

        transport->stopButton->triggerClick();
        ASSERT_TRUE (wait_until ([&] { return !played.playing.load(); }));
        EXPECT_FALSE (playPause.getToggleState());
        // Waited for separately, because playback may be seen as stopped before the position is
        // back at zero.
        EXPECT_TRUE (wait_until ([&] { return played.position_seconds() == 0.0; }));
        polled();
        EXPECT_EQ (transport->timeLabel->getText(), "00:00:00:00");
    }

    TEST_F (TransportComponent_test, a_drag_seeks_at_every_step_marks_the_scrub_and_plays_on_only_if_it_played)
    {
        player->setPlaylist (Playlist ({itemOf (wav ("a.wav", 20.0))}));
        transport->setSize (1300, 280);
        startAudio();
        polled();
        auto& bar = *transport->positionSlider;
        // The fractions used below turn into seconds only once the bar knows the length: a quarter
        // of the width is about 5 seconds.
        ASSERT_DOUBLE_EQ (bar.getMaximum(), 20.0);
        const float y = bar.getHeight() / 2.0f;
        const float start = bar.getWidth() * 0.25f;
        auto& played = player->player;

        // The paused round comes first because nothing has started playback yet. The second round
        // starts from the position where the first one dropped the bar.
        for (const bool playingBefore : {false, true})
        {
            SCOPED_TRACE (playingBefore ? "dragged while playing" : "dragged while paused");
            if (playingBefore)
            {
                played.play();
                ASSERT_TRUE (wait_until ([&] { return played.playing.load() && played.position_seconds() > 0.0; }));
            }
            // The slider's handlers are called directly and finish before returning, so the player
            // can be checked right after each one without waiting.
            bar.mouseDown (mouseAt (bar, start, y, start));
            EXPECT_TRUE (played.scrubbing.load());
            // The press has to record whether the player was running, since the release decides
            // from this whether to play on.
            EXPECT_EQ (played.wasPlayingBeforeScrub.load(), playingBefore);
            std::vector<double> positions;
            // With 20 seconds across the bar the steps aim at about 10, 15 and 12 seconds. The
            // last one goes backwards, which shows that every step seeks and not just the furthest
            // one.
            for (const float to : {0.5f, 0.75f, 0.6f})
            {
                bar.mouseDrag (mouseAt (bar, bar.getWidth() * to, y, start));
                positions.push_back (played.position_seconds());
                EXPECT_TRUE (played.scrubbing.load());
            }
            // Released where the last step ended, so letting go asks for no further move.
            bar.mouseUp (mouseAt (bar, bar.getWidth() * 0.6f, y, start));
            const double dropped = played.position_seconds();
            EXPECT_FALSE (played.scrubbing.load());
            ASSERT_EQ (positions.size(), 3u);
            EXPECT_LT (positions[0], positions[1]);
            EXPECT_GT (positions[1], positions[2]);
            // 0.75 of 20 seconds is 15; the tolerance of one second leaves room for the difference
            // between the slider's width and its usable track.
            EXPECT_NEAR (positions[1], 15.0, 1.0);
            EXPECT_NEAR (positions[2], 12.0, 1.0);

            // Played on from where the drag left it, or still paused there a third of a second
            // of blocks later.
            if (playingBefore)
            {
                EXPECT_TRUE (wait_until ([&] { return played.position_seconds() > dropped + 0.2; }));
                EXPECT_TRUE (played.playing.load());
                // Bounds the advance, so that a jump far past the drop point is not taken for
                // normal playback.
                EXPECT_LT (played.position_seconds(), dropped + 5.0);
            }
            else
            {
                const int blocksThen = audio->blocks.load();
                ASSERT_TRUE (wait_until ([&] { return audio->blocks.load() >= blocksThen + 60; }));
                EXPECT_FALSE (played.playing.load());
                EXPECT_DOUBLE_EQ (played.position_seconds(), dropped);
            }
        }
    }

    TEST_F (TransportComponent_test, at_1300_by_280_the_buttons_sit_in_one_row_under_a_gold_line)
    {
        // Every number below assumes this size, so a different one ends the test here.
        ASSERT_EQ (transport->getBounds(), juce::Rectangle<int> (0, 0, 1300, 280));
        const int w = 1300;
        DrawableButtonAdapter* row[] = {transport->previousButton.get(),
                                        transport->playPauseButton.get(),
                                        transport->stopButton.get(),
                                        transport->nextButton.get(),
                                        transport->randomButton.get(),
                                        transport->repeatButton.get()};
        // The row starts at 650 - 325 = 325 and steps by 100, so buttons 50 wide have gaps of 50
        // and the sixth sits at 825.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (row[i]->getBounds(), juce::Rectangle<int> (w / 2 - 325 + 100 * i, 180, 50, 50)) << i;
        // 650 + 275 = 925 is the next step of the same row, the place a seventh button would take.
        EXPECT_EQ (transport->singleTrackButton->getBounds(), juce::Rectangle<int> (w / 2 + 275, 180, 50, 50));
        EXPECT_EQ (transport->trackNameLabel->getBounds(), juce::Rectangle<int> (50, 50, 570, 50));
        EXPECT_EQ (transport->positionSlider->getBounds(), juce::Rectangle<int> (50, 120, 1200, 20));
        EXPECT_EQ (transport->timeLabel->getBounds(), juce::Rectangle<int> (50, 180, 255, 50));
        // 995 + 255 = 1250 keeps the margin of 50 on the right. Each time label ends 20 pixels
        // from the buttons: 305 to 325 on the left, 975 to 995 on the right.
        EXPECT_EQ (transport->remainingLabel->getBounds(), juce::Rectangle<int> (995, 180, 255, 50));

        struct Tip
        {
            juce::Button* button;
            const char* text;
            const char* tooltip;
        };
        for (const auto& [button, text, tooltip] :
             {Tip{row[0], "<<", "skip to previous track [LEFT ARROW]"},
              Tip{row[1], "|>", "play/pause playback [SPACE]"},
              Tip{row[2], "|_|", "stop playback"},
              Tip{row[3], ">>", "skip to next track [RIGHT ARROW]"},
              Tip{row[4], "RND", "select random track"},
              Tip{row[5], ":|", "repeat the playlist"},
              Tip{transport->singleTrackButton.get(), "|>1", "stop playback at the end of the track"}})
        {
            EXPECT_EQ (button->getButtonText(), text);
            EXPECT_EQ (button->getTooltip(), tooltip);
            // A focused component receives keys first, so a button that took the focus when
            // clicked would stand between the keyboard and the bar's shortcuts.
            EXPECT_FALSE (button->getWantsKeyboardFocus()) << text;
        }
        EXPECT_FALSE (transport->getWantsKeyboardFocus());

        polled();
        const auto image = transport->createComponentSnapshot (transport->getLocalBounds(), true, 1.0f);
        // Both edges and a point near the middle show that the line spans the full width. Rows 0
        // and 1 are gold and row 3 is background; row 2 is not checked.
        for (const int x : {0, 640, 1299})
        {
            EXPECT_TRUE (samePixel (image, x, 0, 0xffd6ad00));
            EXPECT_TRUE (samePixel (image, x, 1, 0xffd6ad00));
            EXPECT_TRUE (samePixel (image, x, 3, 0xff252525));
        }
        // Each icon is drawn inside its button.
        for (auto* button : row)
        {
            // The bounds are relative to the bar, and the snapshot shows the whole bar at scale 1,
            // so they can be used as image coordinates unchanged.
            const auto area = button->getBounds();
            const auto inside = image.getClippedImage (area);
            // The background 0x252525 has a brightness of about 0.15, so pixels above 0.5 can only
            // come from something drawn over it.
            EXPECT_FALSE (boundsOfPixels (inside, [] (juce::Colour c) { return c.getBrightness() > 0.5f; }).isEmpty())
                << button->getButtonText();
        }
    }
} // namespace
} // namespace player_page_test
