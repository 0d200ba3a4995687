/*
 * Keeps the latest speaker setup and listener; a setup with fewer than two groups throws before
 * anything is stored or counted.
 */
#include "SceneEditor.h"

#include <stdexcept>

void SceneEditor::set_speaker_setup (const zk::orvane::model::Speaker_setup& new_setup,
                                     const zk::math::Vec3f& new_listener)
{
    if (new_setup.groups.size() < 2)
        throw std::out_of_range ("a speaker setup needs its speaker and subwoofer groups");
    setup = new_setup;
    listener = new_listener;
    ++received;
    repaint();
}
