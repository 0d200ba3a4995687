#include <array>

#include "Network/OSC/Proxy/In_process_proxy_link.h"
#include "OrvaneAudioProcessor.h"

int OrvaneAudioProcessor::link_port() const
{
    return server != nullptr ? int (server->listening_port()) : 0;
}

Proxy_link_factory OrvaneAudioProcessor::proxy_links()
{
    // Inside the renderer a proxy is a session of this handler: no loop-back socket, no
    // frames written and read for each change. It connects while the link is open.
    return [this] (zk::network::OrvanePluginHandlerBase& owner, const std::string& host) -> std::unique_ptr<Proxy_link>
    {
        return std::make_unique<In_process_proxy_link> (
            *this, owner, host, [this] { return server != nullptr && server->is_listening(); });
    };
}

void OrvaneAudioProcessor::drag_sources_to (const std::vector<Channel_position>& positions)
{
    // Per channel, the entry that moves it (the last one listed wins).
    std::array<int, num_channels> entry_of_channel;
    entry_of_channel.fill (-1);
    std::size_t wanted = 0;
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        const int channel = positions[i].channel;
        if (!valid_channel (channel))
            continue;
        auto& entry = entry_of_channel[std::size_t (channel)];
        if (entry < 0)
            ++wanted;
        entry = int (i);
    }
    if (wanted == 0)
        return;

    write_locked_call (
        [&]
        {
            std::size_t handled = 0;
            for_each_source (
                [&] (const Source& source)
                {
                    if (!valid_channel (source.channel))
                        return true;
                    const int entry = entry_of_channel[std::size_t (source.channel)];
                    if (entry < 0)
                        return true;
                    // A source someone holds with a pointer stays where they put it.
                    if (!is_dragged (source.channel))
                    {
                        const int pointer = first_osc_id + source.channel;
                        on_drag_begin (source, pointer);
                        on_drag (source, positions[std::size_t (entry)].position, pointer);
                        on_drag_end (pointer);
                    }
                    return ++handled < wanted;
                });
        });
}

void OrvaneAudioProcessor::get_sources (std::vector<Source>& out) noexcept
{
    osc_server.getSources (out);
}

// The player's proxies are a part of their own above the user's: a count the user sets
// while a file plays keeps them, and their going keeps the user's count as it is then, not
// as it was when the file began.
void OrvaneAudioProcessor::set_sources (const std::vector<Source>& given, int) noexcept
{
    osc_server.proxySources.post_player_sources (given);
}

void OrvaneAudioProcessor::set_source_count (std::size_t) noexcept
{
    osc_server.proxySources.post_player_release();
}
