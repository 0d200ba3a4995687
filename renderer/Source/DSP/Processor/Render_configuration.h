#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gen-cpp/orvane_types.h>

#include "Crossover_filters.h"
#include "Group_mixer.h"
#include "MasteringEQ.h"
#include "orvn_math/Matrix44f.h"

// Everything that renders one speaker setup on one device configuration. Built whole on
// the configuring thread (where it may allocate and throw) and then swapped in, so the
// audio thread only ever sees a complete one.
struct Render_configuration
{
    struct Direct_route
    {
        int speaker_channel = -1;
        unsigned output = 0xFFFFFFFFu;
        double gain = 0.0;
    };

    zk::orvane::model::Speaker_setup setup;
    std::vector<unsigned> output_channel_map;
    std::unique_ptr<Group_mixer> speaker_mixer;
    std::unique_ptr<Group_mixer> sub_mixer;
    Crossover_filters crossovers;
    // One per output, each on the main EQ's parameters.
    std::vector<std::unique_ptr<MasteringEQ::Processor>> output_eqs;
    // Their processors, in output order, for running them side by side.
    std::vector<MasteringEQ::Processor*> output_eq_processors;
    // The first DIRECT speaker of each speaker channel, in setup order.
    std::vector<Direct_route> direct_routes;

    Matrix44f source_to_room;
    bool binaural = false;

    // The device it was built for: blocks of another shape are not rendered with it.
    int num_inputs = 0;
    int num_outputs = 0;
    int max_block_size = 0;
    double sample_rate = 0.0;
};

struct Render_configuration_inputs
{
    const zk::orvane::model::Speaker_setup* setup = nullptr;
    int num_inputs = 0;
    int num_outputs = 0;
    int max_block_size = 0;
    double sample_rate = 0.0;
    Group_mixer_factory* mixers = nullptr;
    // The EQ whose parameters every output EQ follows.
    const MasteringEQ::Processor* main_eq = nullptr;
};

// Throws std::out_of_range (missing group, speaker channel outside the map) and
// std::invalid_argument (the setup needs more outputs than the device has).
std::unique_ptr<Render_configuration> build_render_configuration (const Render_configuration_inputs& inputs);

// Works out ahead, on any thread, the panning layouts of the setup's speakers and subwoofers
// with their safe zones, as the speaker mixers of a configuration built for it do: the build
// then takes them from the few layouts kept.
void prepare_speaker_layouts (const zk::orvane::model::Speaker_setup& setup);

// A setup that needs more outputs than the device gives: the message is the one the user
// reads, the counts are for the log.
struct Too_few_outputs : std::invalid_argument
{
    Too_few_outputs (std::size_t needed_, int present_);
    std::size_t needed;
    int present;
};
