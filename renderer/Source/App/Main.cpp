// Program shell. Start-up: the program's entry point.

#include "OrvaneApplication.h"

START_JUCE_APPLICATION (OrvaneApplication)
