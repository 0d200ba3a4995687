#pragma once

#include "orvn_math/Matrix44f.h"

// The global scene transform that moves all sources together: scale, rotation
// (degrees) and translation, given in the user's frame, which has z up. The model
// frame (sources, speakers, room) has y up: model (x, y, z) = user (x, z, -y).
// The identity is 1, 1, 1, 0, 0, 0, 0, 0, 0.
struct Transform
{
    float sx = 1.0f;
    float sy = 1.0f;
    float sz = 1.0f;
    float rx = 0.0f;
    float ry = 0.0f;
    float rz = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    float tz = 0.0f;

    // The transform as a model-frame matrix M = T R S for column vectors: scale
    // (each scale below 0.001 in magnitude becomes +0.001, so nothing collapses
    // to a plane), then rotation, seen in the user's frame first about y, then
    // about z (up), then about x, each right-handed; then translation.
    Matrix44f toOpenGL() const;
};

// The same T R S matrix with the scales used as they are: a zero scale collapses its axis.
// For a view that shows the transform a renderer reports rather than one it applies.
Matrix44f get_source_transform (const Transform& transform);
