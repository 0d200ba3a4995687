#include "PlayerComponent.h"

PlayerComponent::PlayerComponent (OrvaneAudioProcessor& processor_) : processor (processor_) {}
