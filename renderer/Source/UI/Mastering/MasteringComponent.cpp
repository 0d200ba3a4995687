#include "MasteringComponent.h"

MasteringComponent::MasteringComponent (OrvaneAudioProcessor& processor_) : processor (processor_) {}
