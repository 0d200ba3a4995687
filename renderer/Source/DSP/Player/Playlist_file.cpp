/*
 * Reads and writes a playlist as XML, with gains as decibel text and file paths relative to the
 * playlist's own folder. Reading checks the raw bytes before parsing, then turns the root's
 * children into items one at a time; missing properties get fixed defaults and unknown children
 * are logged and skipped. A file that cannot be read gives an empty playlist with a message.
 * Writing builds the whole document in memory and then replaces the file in one step.
 */
#include "Playlist_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "zk_utils/Number_text.h"
#include "zk_utils/Regular_file.h"
#include "zk_utils/Stored_xml.h"
#include "zk_utils/Value_tree_xml.h"

namespace zk
{
namespace
{
    // A playlist of thousands of items is a few megabytes.
    constexpr std::size_t max_playlist_file_bytes = std::size_t{64} << 20;
    // "Playlist", "PlaylistItem", "Transform" and room for unknown children.
    constexpr int max_playlist_nesting = 16;

    // Also stands for silence: gain_to_text() writes a gain of zero as this level, and
    // gain_from_text() turns it and anything below into zero.
    constexpr double min_gain_db = -100.0;
    constexpr double max_gain_db = 24.0;

    const juce::Identifier playlist_type ("Playlist");
    const juce::Identifier item_type ("PlaylistItem");
    const juce::Identifier transform_type ("Transform");

    void log_unhandled (const juce::Identifier& type)
    {
        juce::Logger::writeToLog ("unhandled child type :" + type.toString());
    }

    // A value that is not finite counts as missing. A NaN let through would differ from itself in
    // each comparison of transforms and spoil the positions computed with it.
    float transform_value (const juce::ValueTree& tree, const char* name, float fallback)
    {
        if (!tree.hasProperty (name))
            return fallback;
        const auto value = static_cast<float> (number_at_start (tree[name].toString()));
        return std::isfinite (value) ? value : fallback;
    }

    // The fallbacks make up the transform that changes nothing: scale one, no rotation, no shift.
    // An item can thus name just the values it needs.
    Transform transform_from (const juce::ValueTree& tree)
    {
        Transform transform;
        transform.sx = transform_value (tree, "sx", 1.0f);
        transform.sy = transform_value (tree, "sy", 1.0f);
        transform.sz = transform_value (tree, "sz", 1.0f);
        transform.rx = transform_value (tree, "rx", 0.0f);
        transform.ry = transform_value (tree, "ry", 0.0f);
        transform.rz = transform_value (tree, "rz", 0.0f);
        transform.tx = transform_value (tree, "tx", 0.0f);
        transform.ty = transform_value (tree, "ty", 0.0f);
        transform.tz = transform_value (tree, "tz", 0.0f);
        return transform;
    }

    // The files a playlist names, by the text that names them: items of one file share one
    // path instead of a copy each, which in a long playlist is most of what an item takes.
    class Audio_files
    {
    public:
        explicit Audio_files (const juce::File& folder_) : folder (folder_) {}

        // Relative text is resolved against the folder, an absolute path is taken as it is.
        // Returned by value, so items keep their files when the map is cleared.
        juce::File named (const juce::String& text)
        {
            if (const auto found = files.find (text); found != files.end())
                return found->second;
            // Bounded: a playlist of as many different files only loses the sharing.
            if (files.size() >= max_files)
                files.clear();
            return files.emplace (text, folder.getChildFile (text)).first->second;
        }

    private:
        static constexpr std::size_t max_files = 65536;
        const juce::File folder;
        std::map<juce::String, juce::File> files;
    };

    PlaylistItem item_from (const juce::ValueTree& tree, Audio_files& audio_files)
    {
        PlaylistItem item;
        item.start = start_from_text (tree["start"].toString());
        // An item without the property still becomes an item, pointing at a file of this name in
        // the playlist's folder, so the rows after it keep their places.
        item.audioFile = audio_files.named (tree.hasProperty ("audioFile") ? tree["audioFile"].toString()
                                                                           : juce::String ("missing-property"));
        // Without the property the item is silent, unlike a new PlaylistItem, whose gain is 1.0.
        item.gain = tree.hasProperty ("gain") ? gain_from_text (tree["gain"].toString()) : 0.0;
        item.directOut = tree.hasProperty ("directOut") && static_cast<bool> (tree["directOut"]);
        for (const auto& child : tree)
        {
            if (child.hasType (transform_type))
                item.transform = transform_from (child);
            else
                log_unhandled (child.getType());
        }
        return item;
    }

    // The value of the leading digits, saturated far above any field's range.
    uint64_t leading_number (const juce::String& piece)
    {
        uint64_t value = 0;
        // Capped after each digit, so the value before the next step is at most 1e9 and ten times
        // that fits easily in 64 bits. "12abc" gives 12, and text without a leading digit gives 0.
        for (auto p = piece.getCharPointer(); p.isDigit(); ++p)
            value = std::min<uint64_t> (value * 10 + static_cast<uint64_t> (*p - '0'), 1'000'000'000);
        return value;
    }
} // namespace

// A gain of 0.5 becomes -6.02 dB. Zero and negative gains, which have no logarithm, and results
// that are not finite become the lowest level.
juce::String gain_to_text (double gain)
{
    auto db = gain > 0.0 ? 20.0 * std::log10 (gain) : min_gain_db;
    db = std::clamp (std::isfinite (db) ? db : min_gain_db, min_gain_db, max_gain_db);
    return juce::Decibels::toString (db, 2, min_gain_db);
}

double gain_from_text (const juce::String& text)
{
    const auto db = number_at_start (text);
    // Tested before isfinite(), so that minus infinity means silence. A NaN fails this comparison
    // and gets 1.0 below, as does plus infinity.
    if (db <= min_gain_db)
        return 0.0;
    if (!std::isfinite (db))
        return 1.0;
    // The cap applies on reading too: 40 dB is taken as 24 dB, a factor of about 15.85.
    return std::pow (10.0, std::min (db, max_gain_db) / 20.0);
}

orvn::Timecode start_from_text (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ":", {});
    uint64_t fields[4] = {0, 0, 0, 0};
    // Filled from the right, so short text lacks its larger units: "1:30" is 1 second and 30
    // frames. Of more than four pieces the last four count.
    for (int i = 0; i < 4 && i < pieces.size(); ++i)
        fields[3 - i] = leading_number (pieces[pieces.size() - 1 - i]);

    constexpr uint64_t largest = ((255ull * 60 + 59) * 60 + 59) * 100 + 99;
    // Adding up first makes fields that are too large carry over: "0:0:75:0" gives 7500, which is
    // split into 1 minute 15 seconds. With pieces capped at 1e9 the sum stays near 3.6e14, and the
    // limit keeps the hours within their 8 bits.
    const auto hundredths = std::min (((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 100 + fields[3], largest);
    orvn::Timecode start;
    start.hours = static_cast<uint8_t> (hundredths / 360000);
    start.minutes = static_cast<uint8_t> (hundredths / 6000 % 60);
    start.seconds = static_cast<uint8_t> (hundredths / 100 % 60);
    start.frames = static_cast<uint8_t> (hundredths % 100);
    return start;
}

Playlist_file_read read_playlist_file (const juce::File& file)
{
    const auto read = read_regular_file (file, max_playlist_file_bytes);
    if (!read.failure.empty())
        return {{}, read.failure};
    // Before the parser sees the bytes, because JUCE's parser calls itself for each nested level
    // and deep nesting would use up the stack.
    if (!storedXmlIsSafeToParse (read.bytes, max_playlist_nesting))
        return {{}, "cannot read " + file.getFullPathName() + " (not plain UTF-8 XML of a playlist)"};

    // The size fits an int, as the file limit is 64 MiB.
    juce::XmlDocument document (juce::String::fromUTF8 (read.bytes.data(), static_cast<int> (read.bytes.size())));
    const auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        const auto error = document.getLastParseError();
        return {{},
                "cannot read " + file.getFullPathName() + " (" + (error.isEmpty() ? "no XML element" : error) + ")"};
    }
    // An error after a complete root element (a cut-off tail) still counts.
    if (document.getLastParseError().isNotEmpty())
        return {{}, "cannot read " + file.getFullPathName() + " (" + document.getLastParseError() + ")"};

    jassert (root->hasTagName (playlist_type.toString()));
    Audio_files audio_files (file.getParentDirectory());
    Playlist_file_read result;
    // Element by element, each let go once it is an item: a playlist of a million items never
    // holds a second tree of them beside the parsed one.
    while (auto* child = root->getFirstChildElement())
    {
        // Text between the elements is a child too; it is dropped without a log line.
        if (!child->isTextElement())
        {
            const auto tree = zk::valueTreeFromXml (*child);
            if (tree.hasType (item_type))
                result.playlist.add (item_from (tree, audio_files));
            else
                log_unhandled (tree.getType());
        }
        // The loop moves on through this removal: without it the first child would be the same one
        // again. The element is deleted here, so its tree has to be made before.
        root->removeChildElement (child, true);
    }
    return result;
}

juce::String write_playlist_file (const juce::File& file, const Playlist& playlist, const File_system_calls& calls)
{
    const auto folder = file.getParentDirectory();
    juce::XmlElement root (playlist_type);
    for (const auto& item : playlist)
    {
        auto* element = root.createNewChildElement (item_type);
        element->setAttribute ("start", item.start.toString());
        // Named from the folder that read_playlist_file() resolves against, so a playlist moved
        // together with its audio files still finds them.
        element->setAttribute ("audioFile", item.audioFile.getRelativePathFrom (folder));
        element->setAttribute ("gain", gain_to_text (item.gain));
        element->setAttribute ("directOut", item.directOut ? 1 : 0);
        auto* transform = element->createNewChildElement (transform_type);
        const auto& t = item.transform;
        // The names must match those in transform_from(): one spelled differently would read back
        // as its fallback.
        const std::pair<const char*, float> values[] = {
            {"sx", t.sx},
            {"sy", t.sy},
            {"sz", t.sz},
            {"rx", t.rx},
            {"ry", t.ry},
            {"rz", t.rz},
            {"tx", t.tx},
            {"ty", t.ty},
            {"tz", t.tz},
        };
        for (const auto& [name, value] : values)
            transform->setAttribute (name, static_cast<double> (value));
    }
    const auto text = root.toString();
    // Points into `text`, which has to live until the write is done. The length is counted in
    // bytes, since names may hold characters of several bytes.
    const auto* utf8 = text.toRawUTF8();
    return juce::String (write_file_atomically (file, utf8, std::strlen (utf8), calls));
}
} // namespace zk
