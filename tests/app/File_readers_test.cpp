// Every reader of a file from a user's folder against what a folder may hold besides files:
// a FIFO (whose open blocks until a writer comes), a link to an endless device, a folder, a
// dangling link and a file far larger than any real one. Each gives up at once with nothing.
#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AnalogEQ/Source/DSP/EqStateText.h"
#include "DSP/Player/Audio_file_opener.h"
#include "DSP/Player/Automation_cache.h"
#include "DSP/Player/Playlist_file.h"
#include "DSP/Player/Track_metadata.h"
#include "UI/Scene/Scene_preset_file.h"
#include "UI/Setup/Speaker_setup_file.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Settings_file.h"

namespace
{
using namespace std::chrono_literals;

enum class Kind
{
    fifo,
    endless_device,
    folder,
    dangling_link,
    oversized
};

struct Hostile
{
    const char* what;
    Kind kind;
};

// Makes `file` the hostile kind; false when the file system refused.
bool make (const juce::File& file, Kind kind)
{
    const auto path = file.getFullPathName().toStdString();
    switch (kind)
    {
    case Kind::fifo:
        return ::mkfifo (path.c_str(), 0600) == 0;
    case Kind::endless_device:
        return ::symlink ("/dev/zero", path.c_str()) == 0;
    case Kind::folder:
        return file.createDirectory().wasOk();
    case Kind::dangling_link:
        return ::symlink ((path + ".gone").c_str(), path.c_str()) == 0;
    case Kind::oversized:
    {
        // Sparse: larger than every reader's cap, without taking the disk.
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool ok = fd >= 0 && ::ftruncate (fd, off_t{300} << 20) == 0;
        if (fd >= 0)
            ::close (fd);
        return ok;
    }
    }
    return false;
}

struct Reader
{
    const char* what;
    const char* extension;
    // True when the reader took anything from the file.
    std::function<bool (const juce::File&)> read_something;
};

std::vector<Reader> readers()
{
    return {
        {"the regular-file reader",
         ".bin",
         [] (const juce::File& f) { return zk::read_regular_file (f, std::size_t{64} << 20).failure.empty(); }},
        {"the settings store",
         ".settings",
         [] (const juce::File& f)
         {
             juce::PropertiesFile::Options options;
             options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
             zk::Settings_file settings (f, options, [] (const juce::String&) {});
             return settings.getAllProperties().size() > 0;
         }},
        {"an EQ preset",
         ".ORVNEQPreset",
         [] (const juce::File& f) { return AnalogEQ::readStateFile (f, {}).isValid(); }},
        {"a playlist",
         ".ORVNPlaylist",
         [] (const juce::File& f) { return zk::read_playlist_file (f).failure.isEmpty(); }},
        {"an automation file",
         ".ORVNAutomation",
         [] (const juce::File& f)
         {
             const auto automation = zk::Automation_cache::process_wide().read (f);
             return automation != nullptr && !automation->frames.empty();
         }},
        {"a scene preset",
         ".ORVNScenePreset",
         [] (const juce::File& f) { return read_scene_preset (f).failure.isEmpty(); }},
        {"a speaker setup",
         ".speaker_setup",
         [] (const juce::File& f) { return read_speaker_setup_file (f).setup.has_value(); }},
        {"track metadata",
         ".wav",
         [] (const juce::File& f) { return zk::read_track_metadata (f).getNumChildren() > 0; }},
        {"the player's audio file", ".wav", [] (const juce::File& f) { return open_audio_file (f).reader != nullptr; }},
    };
}

TEST (Unit, every_reader_of_a_users_file_gives_up_at_once_on_a_fifo_a_device_a_folder_a_dangling_link_or_a_huge_file)
{
    const Hostile kinds[] = {{"a FIFO", Kind::fifo},
                             {"a link to /dev/zero", Kind::endless_device},
                             {"a folder", Kind::folder},
                             {"a dangling link", Kind::dangling_link},
                             {"a 300 MB file", Kind::oversized}};
    const juce::TemporaryFile holder;
    const auto folder = holder.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    int n = 0;
    for (const auto& reader : readers())
        for (const auto& hostile : kinds)
        {
            SCOPED_TRACE (std::string (reader.what) + " on " + hostile.what);
            const auto file = folder.getChildFile ("file " + juce::String (n++) + reader.extension);
            ASSERT_TRUE (make (file, hostile.kind));
            auto read = std::async (std::launch::async, [&] { return reader.read_something (file); });
            if (read.wait_for (30s) != std::future_status::ready)
            {
                ADD_FAILURE() << "the reader still waits after 30 s";
                // A writer that comes and goes ends a read blocked on the FIFO.
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
            EXPECT_FALSE (read.get());
        }
    folder.deleteRecursively();
}
} // namespace
