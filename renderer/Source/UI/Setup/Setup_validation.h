#pragma once

#include <vector>

#include <gen-cpp/orvane_types.h>
#include <juce_core/juce_core.h>

#include "UI/Setup/Setup_row.h"
#include "orvn_geometry/Processed_speakers.h"

struct Setup_validation
{
    // The text the status label shows.
    juce::String report;
    // No errors: the setup may be applied and saved.
    bool valid = true;
    // The render method can be chosen only for exactly two speakers on the setup's only two
    // output channels.
    bool render_mode_selectable = false;
};

// Checks a working setup (three groups) for the setup editor. The geometric checks read the
// layouts the preview computed for the SPEAKER and SUB groups, so nothing is triangulated
// twice. Appends co-location lines to the rows' errors and warnings (the caller empties
// them first). Pure: no window needed.
Setup_validation validate_speaker_setup (const zk::orvane::model::Speaker_setup& setup,
                                         const zk::orvane::model::Processed_speakers& speakers,
                                         const zk::orvane::model::Processed_speakers& woofers,
                                         std::vector<Setup_row>& rows);

// The rows of a setup: its SPEAKER, SUB and DIRECT speakers in group order, texts empty.
// Groups past the third are ignored.
std::vector<Setup_row> rows_of_setup (const zk::orvane::model::Speaker_setup& setup);

// The setup with exactly three groups (SPEAKER, SUB, DIRECT): missing ones appended empty,
// extra ones dropped.
void force_three_groups (zk::orvane::model::Speaker_setup& setup);
