/*
 * Hands the remote's application class to JUCE, which supplies the program's entry point.
 */
#include "App/ORVNRemoteApplication.h"

START_JUCE_APPLICATION (orvn::remote::ORVNRemoteApplication)
