#pragma once

#include <cstdint>

namespace zk::orvane::model::quantisation
{
// 16-bit codes of the numeric source fields. Values are clamped to the field's range
// before quantising, and NaN encodes as the field's zero point; the ends of every
// range encode to -32768 and 32767 and decode back exactly.
int16_t encode_position (double value);             // -1 .. 1
int16_t encode_gain (double value);                 // 0 .. 1
int16_t encode_lfe (double value);                  // 0 .. 4
int16_t encode_volume_attenuation (double value);   // 0 .. 5
int16_t encode_presence_attenuation (double value); // 0 .. 2

double decode_position (int16_t code);
double decode_gain (int16_t code);
double decode_lfe (int16_t code);
double decode_volume_attenuation (int16_t code);
double decode_presence_attenuation (int16_t code);

// 0x00RRGGBB; each component 0 .. 1 is truncated to 0 .. 255.
int32_t pack_colour (double red, double green, double blue);
double unpack_colour_component (int32_t packed, int shift);
} // namespace zk::orvane::model::quantisation
