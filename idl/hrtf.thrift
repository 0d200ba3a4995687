// Head-related impulse response sets: a ".hrir" file is one Dataset in the
// binary protocol; its samples live in the companion ".flac" file.

namespace cpp zk.orvane.model.hrtf

struct PolarCoordinate {
  1: required double azimuth,
  2: required double elevation,
  3: required double radius
}

struct HRIR {
  1: required PolarCoordinate position,
  2: required i32 sample_start,
  3: required i16 sample_count,
  4: required double delay_left,
  5: required double delay_right
}

struct Specs {
  1: required double sampleRate,
  2: required string filterType,
  3: required string subjectName,
  4: required string database,
  5: required string signalType,
  6: required string comments,
  7: required double max_delay
}

struct Dataset {
  1: required Specs specs,
  2: required list<HRIR> data
}
