#pragma once

#include <optional>

#include <juce_core/juce_core.h>

// What the programs that save pages as PNGs share: they take one folder, run their own
// message loop and, under a private X display, grab the whole screen.
namespace orvn_test
{
// The folder named by the one argument, made if missing; without it, says why and gives none.
std::optional<juce::File> screenshot_folder (int argc, char** argv);

// X errors print a line instead of ending the program: a page drawn at an odd moment is no
// reason to lose the other pictures.
void log_x_errors();

void pump (int milliseconds);

// Lets the last paints land, then saves the root window.
bool grab_screen (const juce::File& file, int settle_milliseconds = 500);
} // namespace orvn_test
