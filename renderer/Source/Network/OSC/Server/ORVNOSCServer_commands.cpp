/*
 * Turns OSC commands into calls on the renderer host, its player and the proxy collection. Where a
 * command takes arguments, their number and types are checked first, then for floats that the
 * values are finite, and only then is anything changed, so a refused message leaves the state as
 * it was. Commands send no reply, which is why the sender's address and port go unnamed. onPlayer
 * serves many addresses and chooses its action from the address table.
 */
#include <algorithm>
#include <string_view>

#include "Network/OSC/Server/ORVNOSCServer.h"
#include "orvn_osc/Osc_pattern.h"

// The commands: presets, master controls, the global transform, the reference point, the
// proxy count and the player. Each drops a malformed message with one log line.

void ORVNOSCServer::onPreset (const juce::OSCMessage& message, const juce::String&, int)
{
    // The check comes before message[0] is read as a string, which is only valid for that type.
    if (!has_one (message, 's'))
        return;
    // The processor alone decides which names are safe; its answer is what is logged.
    if (renderer.loadPreset (message[0].getString()) == Preset_load_result::invalid_name)
        logger.log ("invalid preset name");
}

void ORVNOSCServer::onMasterGain (const juce::OSCMessage& message, const juce::String&, int)
{
    // The finite check matters before the clamp, which would let a NaN through unchanged.
    if (!has_one (message, 'f') || !is_finite (message))
        return;
    // Out-of-range gains are limited, not refused: -1 becomes 0 and 20 becomes max_gain.
    renderer.setMasterGain (std::clamp (message[0].getFloat32(), 0.0f, max_gain));
}

void ORVNOSCServer::onMasterMute (const juce::OSCMessage& message, const juce::String&, int)
{
    // Any non-zero value mutes, negative ones included.
    if (has_one (message, 'i'))
        renderer.setMasterMute (message[0].getInt32() != 0);
}

void ORVNOSCServer::onGlobalTransform (const juce::OSCMessage& message, const juce::String&, int)
{
    if (message.size() != 9)
    {
        logger.log ("/orvn/global_transform expects nine floats: sx,sy,sz,rx,ry,rz,tx,ty,tz. Rotational angles "
                    "(rx,ry,rz) are euler angles in degrees.");
        return;
    }
    // All nine types are checked before the first field is written, so a bad ninth argument cannot
    // leave a half-changed transform.
    for (int i = 0; i < 9; ++i)
        if (!message[i].isFloat32())
        {
            logger.log ("invalid osc message: argument " + juce::String (i) +
                        " of /orvn/global_transform must be float32");
            return;
        }
    if (!is_finite (message))
        return;
    // The order is that of the message arguments, and onGetScene sends the fields in the same
    // order; the two must stay in step.
    float* fields[] = {&globalTransform.sx,
                       &globalTransform.sy,
                       &globalTransform.sz,
                       &globalTransform.rx,
                       &globalTransform.ry,
                       &globalTransform.rz,
                       &globalTransform.tx,
                       &globalTransform.ty,
                       &globalTransform.tz};
    for (int i = 0; i < 9; ++i)
        *fields[i] = message[i].getFloat32();
    // Hands over the whole transform at once, after the last field is set, so no mixture of old
    // and new values is applied.
    renderer.apply_global_transform (globalTransform);
}

void ORVNOSCServer::onReferencePoint (const juce::OSCMessage& message, const juce::String&, int)
{
    if (message.size() != 3)
    {
        logger.log ("invalid osc message @ " + message.getAddressPattern().toString() +
                    " : expects three floats x, y, z");
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (!message[i].isFloat32())
        {
            logger.log ("invalid osc message: argument " + juce::String (i) +
                        " of /orvn/reference_point must be float32");
            return;
        }
    if (!is_finite (message))
        return;
    // OSC axes have z up; the model's y.
    const auto x = message[0].getFloat32(), y = message[1].getFloat32(), z = message[2].getFloat32();
    // OSC (1, 2, 3) becomes model (1, 3, -2). onGetScene applies the inverse to source positions.
    renderer.apply_reference_point (x, z, -y);
}

void ORVNOSCServer::onSourceCount (const juce::OSCMessage& message, const juce::String&, int)
{
    if (!has_one (message, 'i', "."))
        return;
    // The clamp comes before the cast: a negative count would otherwise wrap to a huge unsigned
    // one. -5 gives 0.
    proxySources.setSourceCount (static_cast<std::size_t> (std::max (0, message[0].getInt32())));
}

void ORVNOSCServer::onPlayer (const juce::OSCMessage& message, const juce::String&, int)
{
    // A pattern acts as the first player address it matches, once per listener call.
    const auto& pattern = message.getAddressPattern();
    const auto pattern_text = pattern.toString();
    // The length is given in UTF-8 bytes, not characters, to match the raw pointer beside it.
    const Osc_pattern matcher ({pattern_text.toRawUTF8(), pattern_text.getNumBytesAsUTF8()});
    const orvn::Osc_address* row = nullptr;
    // Table order decides when a pattern matches several player addresses. The receiver name keeps
    // other rows from being picked, since this function has no case for them.
    for (const auto& candidate : orvn::osc_address_table())
        if (std::string_view (candidate.receiver) == "PlayerRemoteReceiver" && matcher.matches (candidate.address))
        {
            row = &candidate;
            break;
        }
    if (row == nullptr)
        return;

    auto& player = renderer.osc_player();
    using enum orvn::Osc_handler;
    switch (row->handler)
    {
    case player_play:
        player.play();
        break;
    case player_pause:
        player.pause();
        break;
    case player_stop:
        player.stop();
        break;
    case player_next_track:
        player.nextTrack();
        break;
    case player_previous_track:
        player.previousTrack();
        break;
    case player_track:
        if (has_one (message, 'i'))
        {
            const auto index = message[0].getInt32();
            // With five items, 0 to 4 pass; with an empty playlist every index is refused. This
            // keeps setCurrentItem's precondition.
            if (index < 0 || index >= player.item_count())
                logger.log ("invalid osc message @ " + pattern.toString() + " : playlist item index out of bounds.");
            else
                player.setCurrentItem (index);
        }
        break;
    case player_scrub_start:
    {
        // Read before scrubbing is switched on, so the remembered state is the one from before the
        // scrub. It counts as playing only if the transport runs and the play flag is set, the
        // same test the player state reply uses.
        const auto state = player.state();
        player.set_scrubbing (true);
        player.set_was_playing_before_scrub (state.transport_running && state.playing);
        break;
    }
    case player_seek:
        // A negative position seeks to the start of the item.
        if (has_one (message, 'f') && is_finite (message))
            player.setPosition (std::max (0.0, static_cast<double> (message[0].getFloat32())), true);
        break;
    case player_scrub_end:
        player.set_scrubbing (false);
        break;
    case player_random:
        if (has_one (message, 'i'))
            player.set_random (message[0].getInt32() != 0);
        break;
    case player_repeat:
        if (has_one (message, 'i'))
            player.set_repeat (message[0].getInt32() != 0);
        break;
    case player_ltc_sync:
        if (has_one (message, 'i'))
            player.set_tc_lock (message[0].getInt32() != 0);
        break;
    case player_ltc_sync_channel:
        if (has_one (message, 'i'))
        {
            const auto channel = message[0].getInt32();
            // The wire counts channels from 1 and the player from 0: 1 becomes 0, while 0 and
            // negative numbers become -1, none.
            player.set_ltc_channel (channel > 0 ? channel - 1 : -1);
        }
        break;
    default:
        break;
    }
}
