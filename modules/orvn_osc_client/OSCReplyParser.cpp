/*
 * Turns the arguments of an OSC reply into plain records and keeps no state between calls. Player
 * state and scene replies are read in one pattern: the fixed head is checked against a string of
 * type tags, the record count is held against the arguments left, and each record's tags are
 * checked before its values are taken. Only shape and count are tested here; the numbers pass
 * through as sent.
 */
#include "orvn_osc_client/OSCReplyParser.h"

namespace orvn::OSCReplyParser
{
namespace
{
    // True when the arguments from `index` on exist and carry `tags` in order.
    bool hasTags (const juce::OSCMessage& message, int index, const char* tags)
    {
        // The bound is tested before the argument is read, so a message that ends early fails
        // instead of being indexed past its end.
        for (int i = 0; tags[i] != '\0'; ++i)
            if (index + i >= message.size() || message[index + i].getType() != tags[i])
                return false;
        return true;
    }

    bool hasOnly (const juce::OSCMessage& message, char tag)
    {
        return message.size() == 1 && message[0].getType() == tag;
    }

    // A count from the wire is believed only when that many records fit in the
    // arguments that follow, so it never sizes anything on its own.
    bool countFits (const juce::OSCMessage& message, int count, int first, int record_size)
    {
        // Integer division rounds towards zero, so first needs its own test: with 10 arguments and
        // first at 11, -1 / 8 is 0 and a count of 0 would pass. With 37 arguments, first at 15 and
        // records of 11, at most 22 / 11 = 2 fit. Dividing also avoids the overflow that count *
        // record_size could have.
        return count >= 0 && first <= message.size() && count <= (message.size() - first) / record_size;
    }

    Vector vectorAt (const juce::OSCMessage& message, int index)
    {
        // The result of fromOSC is not looked at, so the caller must have checked the three float
        // tags first.
        Vector vector;
        Vector::fromOSC (vector, message, index);
        return vector;
    }
} // namespace

std::optional<PlayerState> parsePlayerState (const juce::OSCMessage& message)
{
    // Arguments 0 to 10 are the head and 11 to 14 the timecode, so entry k starts at 15 + 11k.
    constexpr int first_entry = 15;
    constexpr int entry_size = 11;
    if (!hasTags (message, 0, "fiiifiiiifi"))
        return std::nullopt;
    PlayerState state;
    state.position = message[0].getFloat32();
    state.playing = message[1].getInt32() != 0;
    state.random = message[2].getInt32() != 0;
    state.repeat = message[3].getInt32() != 0;
    state.speed = message[4].getFloat32();
    state.currentIndex = message[5].getInt32();
    state.ltcSync = message[6].getInt32() != 0;
    state.ltcChannel = message[7].getInt32();
    state.numInputChannels = message[8].getInt32();
    state.frameRate = message[9].getFloat32();
    const auto count = message[10].getInt32();
    if (Timecode::fromOSC (state.timecode, message, 11) != 4)
        return std::nullopt;
    if (!countFits (message, count, first_entry, entry_size))
        return std::nullopt;

    state.playlist.reserve (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        const auto at = first_entry + entry_size * k;
        if (!hasTags (message, at, "sfiifiiiiii"))
            return std::nullopt;
        PlaylistEntry entry;
        entry.name = message[at].getString();
        entry.gain = message[at + 1].getFloat32();
        entry.directOut = message[at + 2].getInt32() != 0;
        entry.hasAutomation = message[at + 3].getInt32() != 0;
        entry.duration = message[at + 4].getFloat32();
        entry.audioChannels = message[at + 5].getInt32();
        entry.automationChannels = message[at + 6].getInt32();
        // The entry's last four tags already cover this timecode, at + 7 to at + 10.
        Timecode::fromOSC (entry.start, message, at + 7);
        state.playlist.push_back (std::move (entry));
    }
    return state;
}

std::optional<Scene> parseScene (const juce::OSCMessage& message)
{
    constexpr int first_source = 11;
    constexpr int source_size = 8;
    if (!hasTags (message, 0, "fffffffffii"))
        return std::nullopt;
    Scene scene;
    scene.transform.scale = vectorAt (message, 0);
    scene.transform.rotation = vectorAt (message, 3);
    scene.transform.translation = vectorAt (message, 6);
    scene.oscSourceCount = message[9].getInt32();
    const auto count = message[10].getInt32();
    // The cap holds even when the arguments are there: 4096 sources pass with their 32768
    // arguments, 4097 never do.
    if (count > Scene::max_sources || !countFits (message, count, first_source, source_size))
        return std::nullopt;

    scene.sources.reserve (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        const auto at = first_source + source_size * k;
        if (!hasTags (message, at, "ffffffsi"))
            return std::nullopt;
        Source source;
        source.position = vectorAt (message, at);
        source.colour = vectorAt (message, at + 3);
        source.name = message[at + 6].getString();
        source.channel = message[at + 7].getInt32();
        scene.sources.push_back (std::move (source));
    }
    return scene;
}

std::optional<PresetList> parsePresetList (const juce::OSCMessage& message)
{
    PresetList list;
    // An empty message, or one that starts with another type, still gives a list with current left
    // empty; a later argument that is not a string rejects the whole reply.
    if (hasTags (message, 0, "s"))
        list.current = message[0].getString();
    for (int i = 1; i < message.size(); ++i)
    {
        if (!message[i].isString())
            return std::nullopt;
        list.names.add (message[i].getString());
    }
    return list;
}

std::optional<float> parseMasterGain (const juce::OSCMessage& message)
{
    if (!hasOnly (message, 'f'))
        return std::nullopt;
    return message[0].getFloat32();
}

std::optional<bool> parseMasterMuted (const juce::OSCMessage& message)
{
    if (!hasOnly (message, 'i'))
        return std::nullopt;
    return message[0].getInt32() != 0;
}

std::optional<int> parsePong (const juce::OSCMessage& message, juce::uint32 now)
{
    if (!hasOnly (message, 'i'))
        return std::nullopt;
    // Unsigned subtraction stays right across the wrap: an echo of -5 is read as 4294967291, and
    // with now at 5 the result is 10.
    return static_cast<int> (now - static_cast<juce::uint32> (message[0].getInt32()));
}
} // namespace orvn::OSCReplyParser
