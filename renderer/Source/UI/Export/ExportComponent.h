#pragma once

#include "UI/Stub_page.h"

class OrvaneAudioProcessor;

// The RECORD page: the recorder.
class ExportComponent : public Stub_page
{
public:
    explicit ExportComponent (OrvaneAudioProcessor& processor);

private:
    [[maybe_unused]] OrvaneAudioProcessor& processor;
};
