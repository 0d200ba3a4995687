#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "DSP/Player/PlaylistPlayer.h"
#include "common/Temporary_settings.h"
#include "player/Player_fixture.h"
#include "ui/Message_loop.h"
#include "ui/Ui_fixture.h"

namespace player_page_test
{
// Pumps the message thread until the condition holds or a generous time has passed.
inline bool wait_until (const std::function<bool()>& condition, int limit_ms = 20000)
{
    const auto give_up = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limit_ms);
    while (!condition() && juce::Time::getMillisecondCounter() < give_up)
        orvn_test::pump (10);
    return condition();
}

// Waits until the messages posted before the call (asynchronous updates, clicks triggered
// from code) have been handled: the message queue runs them in order.
inline bool posted_messages_handled (int limit_ms = 20000)
{
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { *handled = true; });
    return wait_until ([&] { return handled->load(); }, limit_ms);
}

// Saved as a PNG when ORVN_SCREENSHOT_DIR names a folder.
inline void save_screenshot (const juce::Image& image, const char* name)
{
    const char* folder = std::getenv ("ORVN_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    juce::FileOutputStream out (juce::File (folder).getChildFile (name));
    if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// A window of its own on the screen holding content, as the program's window holds a page:
// the page's displays follow the player only while it shows.
inline std::unique_ptr<juce::Component> show_in_window (juce::Component& content, int width, int height)
{
    auto window = std::make_unique<juce::Component>();
    window->setSize (width, height);
    window->addAndMakeVisible (content);
    window->addToDesktop (0);
    window->setVisible (true);
    return window;
}

// Calls the playlist player's block step at the pace of a 48 kHz device, as an audio
// callback would, until it is destroyed.
class Audio_thread
{
public:
    explicit Audio_thread (PlaylistPlayer& player_) : player (player_)
    {
        thread = std::thread ([this] { run(); });
    }
    ~Audio_thread()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> blocks{0};

private:
    void run()
    {
        juce::AudioBuffer<float> input (8, player_test::block), output (8, player_test::block);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds (1000000 * player_test::block / 48000);
        while (running)
        {
            input.clear();
            output.clear();
            player.processBlock (input, output);
            ++blocks;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    PlaylistPlayer& player;
    std::atomic<bool> running{true};
    std::thread thread;
};

// A playlist player over stand-in proxies, with fresh settings and a folder of files made
// by the test; the theme is the default look-and-feel.
class Player_page_test : public Themed_test
{
protected:
    Player_page_test()
    {
        folder = folder_holder.getFile();
        folder.createDirectory();
        player = std::make_unique<PlaylistPlayer> (proxies);
        player->prepareToPlay (player_test::device_rate, player_test::block);
    }
    ~Player_page_test() override
    {
        audio.reset();
        player.reset();
        folder.deleteRecursively();
    }

    // A WAV of `seconds` at 48 kHz.
    juce::File wav (const juce::String& name, double seconds, int channels = 2) const
    {
        const auto file = folder.getChildFile (name);
        player_test::write_levels_wav (file, channels, player_test::device_rate, seconds);
        return file;
    }

    // A WAV with an automation side file describing `sources` sources.
    juce::File automated (const juce::String& name, double seconds, int channels, int sources) const
    {
        const auto file = wav (name, seconds, channels);
        player_test::model::SceneAutomation automation;
        std::vector<player_test::model::Source> states;
        for (int k = 0; k < sources; ++k)
            states.push_back (player_test::take_source (k, 0.1 * k));
        player_test::add_key_frame (automation, 0.0, states);
        player_test::store_automation (file, automation);
        return file;
    }

    void startAudio() { audio = std::make_unique<Audio_thread> (*player); }

    orvn_test::Temporary_settings settings;
    juce::TemporaryFile folder_holder;
    juce::File folder;
    player_test::Counting_proxies proxies{{0, 1}};
    std::unique_ptr<PlaylistPlayer> player;
    std::unique_ptr<Audio_thread> audio;
};
} // namespace player_page_test
