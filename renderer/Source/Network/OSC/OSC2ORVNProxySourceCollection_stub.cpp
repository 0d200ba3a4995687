// Stand-in for the proxy-source collection until it lands: it keeps only the count and
// registers only the format-error line.
#include "OSC2ORVNProxySourceCollection.h"

#include <algorithm>

OSC2ORVNProxySourceCollection::OSC2ORVNProxySourceCollection (Proxy_source_host&,
                                                              OSCLogger& logger,
                                                              const std::string&,
                                                              orvn::OSCReceiver& receiver)
{
    // The handler holds the logger by reference, so the logger must outlive its use by the
    // receiver. It captures nothing of this object.
    receiver.registerFormatErrorHandler ([&logger] (const char*, int) { logger.log ("OSC Format Error"); });
}

OSC2ORVNProxySourceCollection::~OSC2ORVNProxySourceCollection() = default;

void OSC2ORVNProxySourceCollection::setSourceCount (std::size_t n)
{
    const juce::ScopedLock guard (lock);
    // A count above max_sources is cut to it, and a smaller count than before destroys the sources
    // at the end.
    sources.resize (std::min (n, max_sources));
}

void OSC2ORVNProxySourceCollection::post_source_count (std::size_t) noexcept {}

void OSC2ORVNProxySourceCollection::post_sources (const std::vector<Source>&, int) noexcept {}

void OSC2ORVNProxySourceCollection::copy_sources (std::vector<Source>& out) const noexcept
{
    // The caller's vector is emptied, so it never keeps sources from an earlier call.
    out.clear();
}

void OSC2ORVNProxySourceCollection::pump() {}
