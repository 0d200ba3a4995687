// Stand-in until the proxy sources reach the renderer: no link port, no drags.
#include "OrvaneAudioProcessor.h"

int OrvaneAudioProcessor::link_port() const
{
    return 0;
}

void OrvaneAudioProcessor::drag_sources_to (const std::vector<Channel_position>&) {}
