/*
 * Fills a program's settings folder with many presets or one long playlist, and measures how fast
 * a running program answers pings. The two writers and run_pings share no state in memory: the
 * writers leave files under config_home, and run_pings knows the program only by its process id
 * and OSC port. The writers go through settings_folder, which points the settings roots at
 * config_home before any path is looked up.
 */
#include "Folder_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "Osc_control.h"
#include "Process_times.h"
#include "orvn_osc/Osc_address_table.h"
#include "orvn_osc/Timecode.h"
#include "zk_utils/AppProperties.h"
#include "zk_utils/Settings_keys.h"

namespace program_bench
{
namespace
{
    using Clock = std::chrono::steady_clock;
    using orvn::Osc_handler;

    // The program's settings folder under config_home, as it finds it.
    juce::File settings_folder (const std::string& config_home)
    {
        // These roots stay set after the return, and write_long_playlist relies on that when it
        // fetches the settings instance.
        zk::AppProperties::user_root = juce::File (config_home);
        zk::AppProperties::system_root = juce::File (config_home);
        return zk::AppProperties::settings_folder();
    }

    // Writes one second of stereo silence at 48 kHz and 16 bits. False when no writer could be
    // made or the write failed; the writer's destruction on return completes the file.
    bool write_wav (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        if (writer == nullptr)
            return false;
        juce::AudioBuffer<float> buffer (2, 48000);
        buffer.clear();
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    double milliseconds_since (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
} // namespace

bool write_preset_folders (const std::string& config_home, int files)
{
    const auto root = settings_folder (config_home);
    for (const auto& [folder, extension] : {std::pair{"Playlists", ".ORVNPlaylist"},
                                            std::pair{"ScenePresets", ".ORVNScene"},
                                            std::pair{"EQPresets", ".ORVNEQ"}})
    {
        const auto into = root.getChildFile (folder);
        if (!into.createDirectory())
            return false;
        // Names are padded to five digits, as in "Bench 00042.ORVNScene". The content is a single
        // "x", so the folders grow in number of files and hardly in size. The first failure ends
        // the run and leaves the files written so far.
        for (int i = 0; i < files; ++i)
            if (!into.getChildFile (juce::String::formatted ("Bench %05d", i) + extension).replaceWithText ("x"))
                return false;
    }
    return true;
}

bool write_long_playlist (const std::string& config_home, int items)
{
    const juce::ScopedJuceInitialiser_GUI juce_runtime;
    const auto root = settings_folder (config_home);
    const auto audio = root.getChildFile ("Media").getChildFile ("tone.wav");
    if (!write_wav (audio))
        return false;
    // Written as short lines by hand: the writer's "Transform" children would take a million
    // items past the reader's size cap.
    const auto playlist = root.getChildFile ("Playlists").getChildFile ("Long.ORVNPlaylist");
    playlist.getParentDirectory().createDirectory();
    {
        // FileOutputStream appends to an existing file, so an earlier playlist has to go first.
        playlist.deleteFile();
        juce::FileOutputStream out (playlist);
        if (!out.openedOk())
            return false;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Playlist>\n";
        // Worked out once, as all items name the same file: "../Media/tone.wav" seen from the
        // playlist's folder.
        const auto relative = audio.getRelativePathFrom (playlist.getParentDirectory());
        for (int i = 0; i < items; ++i)
        {
            // Items start one second apart: item 3661 gets 01:01:01. The hours wrap after a day,
            // so item 86400 starts at 00:00:00 again.
            orvn::Timecode start;
            start.hours = static_cast<uint8_t> (i / 3600 % 24);
            start.minutes = static_cast<uint8_t> (i / 60 % 60);
            start.seconds = static_cast<uint8_t> (i % 60);
            out << "<PlaylistItem start=\"" << start.toString() << "\" audioFile=\"" << relative << "\"/>\n";
        }
        out << "</Playlist>\n";
        // Covers the writes made so far; the end of the block then closes the file before its path
        // is stored in the settings.
        if (!out.getStatus().wasOk())
            return false;
    }
    bool saved = false;
    if (auto* settings = zk::AppProperties::getInstance()->getUserSettings())
    {
        settings->setValue (zk::settings_keys::last_opened_playlist, playlist.getFullPathName());
        saved = settings->saveIfNeeded();
    }
    zk::AppProperties::deleteInstance();
    return saved;
}

int run_pings (double seconds, pid_t program, int port)
{
    // Taken before the control is created, so that its setup counts towards the first pong.
    const auto started = Clock::now();
    Osc_control control (port);
    const auto ping = [&] (std::chrono::milliseconds limit)
    {
        return control
            .request (
                juce::OSCMessage (orvn::address_of (Osc_handler::ping), 1), orvn::reply_of (Osc_handler::ping), limit)
            .has_value();
    };
    // The short limit repeats the ping quickly while the program starts, which keeps the first
    // pong's time from being coarse.
    while (!ping (std::chrono::milliseconds (100)))
        if (milliseconds_since (started) > 180'000.0)
        {
            std::fprintf (stderr, "pings: no pong within 180 s\n");
            return 1;
        }
    const double first_pong = milliseconds_since (started);

    // Read after the first pong, so the CPU shares leave out the program's start.
    const auto before = read_process_times (program);
    const auto measured = Clock::now();
    const auto end = measured + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    std::vector<double> trips;
    int unanswered = 0;
    // Pings are due on a 100 ms grid. One that takes longer makes the next ones overdue, and these
    // follow without a sleep until the grid is caught up.
    for (auto next = measured; Clock::now() < end; next += std::chrono::milliseconds (100))
    {
        std::this_thread::sleep_until (next);
        const auto sent = Clock::now();
        // A ping without a pong in 2 s is counted apart, so the median and maximum cover answered
        // pings only.
        if (ping (std::chrono::milliseconds (2000)))
            trips.push_back (milliseconds_since (sent));
        else
            ++unanswered;
    }
    const auto after = read_process_times (program);
    const auto shares =
        core_shares (program, before, after, std::chrono::duration<double> (Clock::now() - measured).count());
    std::sort (trips.begin(), trips.end());
    // An even count takes the upper of the two middle values: of 4 trips, index 2. With no trips
    // both figures are 0.
    const double median = trips.empty() ? 0.0 : trips[trips.size() / 2];
    const double worst = trips.empty() ? 0.0 : trips.back();
    std::printf ("first pong %.0f ms; CPU %.1f%% (message thread %.1f%%); %zu pings: median %.2f ms, max %.2f ms, "
                 "%d unanswered; resident %.0f MB at the end\n",
                 first_pong,
                 shares.process,
                 shares.message_thread,
                 trips.size(),
                 median,
                 worst,
                 unanswered,
                 resident_mb (program));
    // A single unanswered ping is enough to fail the run.
    return unanswered == 0 ? 0 : 1;
}
} // namespace program_bench
