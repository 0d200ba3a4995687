#include "PresetsWithManagementComponent.h"

PresetsWithManagementComponent::PresetsWithManagementComponent (Application_services& application_,
                                                                OrvaneAudioProcessor& processor_,
                                                                orvn::ORVNOSCClient& client_)
    : application (application_), processor (processor_), client (client_)
{
}
