#pragma once

#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The EQ page: the mastering EQ.
class MasteringComponent : public Stub_page
{
public:
    explicit MasteringComponent (OrvaneAudioProcessor& processor);

private:
    [[maybe_unused]] OrvaneAudioProcessor& processor;
};
