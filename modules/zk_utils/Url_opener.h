#pragma once

#include <juce_core/juce_core.h>

// Opens a web address or a local page in the user's browser: xdg-open run directly with
// the address as its one argument, so no shell ever reads the address.
class Url_opener
{
public:
    virtual ~Url_opener() = default;
    virtual bool open (const juce::String& address) = 0;
};

class Xdg_url_opener : public Url_opener
{
public:
    bool open (const juce::String& address) override;
};
