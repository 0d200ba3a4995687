#include "ExportComponent.h"

ExportComponent::ExportComponent (OrvaneAudioProcessor& processor_) : processor (processor_) {}
