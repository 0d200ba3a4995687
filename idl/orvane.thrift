// The scene model shared by the renderer, its plug-ins, the editors, the player,
// the recorder and the remote control. Field ids are part of stored files and of
// the plug-in link: never renumber or reuse them.

namespace cpp zk.orvane.model

enum Speaker_type {
  SPEAKER = 0,
  SUB = 1,
  DIRECT = 2
}

enum Render_method {
  BCAP = 0,
  HRTF = 2,
  HRTF_INTERNAL_BCAP = 3
}

enum Set_source_channel_result {
  ERROR_CHANNEL_ALREADY_TAKEN = 0,
  SUCCESS_CHANNEL_CLAIMED = 1
}

struct Position {
  1: double x,
  2: double y,
  3: double z
}

struct Colour {
  1: double red = 1.0,
  2: double green = 1.0,
  3: double blue = 1.0
}

// Id 1 was retired.
struct Speaker {
  2: string name,
  3: Position position,
  4: double gain,
  5: i32 output_channel,
  6: bool extrude_to_bottom = false
}

struct Speaker_group {
  1: list<Speaker> speakers,
  2: double lowcut_frequency = 0.0,
  3: double highcut_frequency = 0.0,
  4: double attenuation_factor = 0.0
}

struct HRTFSettings {
  1: string dataset = "MIT-KEMAR-NRM",
  2: i32 num_azimuths = 8,
  3: i32 num_elevations = 3,
  4: bool use_negative_elevations = false
}

// Ids 3 and 4 were retired.
struct Speaker_setup {
  1: list<Speaker_group> groups = [{}, {}, {}],
  2: Render_method render_method = Render_method.HRTF,
  5: HRTFSettings hrtf_settings = {}
}

// Id 9 was retired.
struct Source {
  1: string name,
  2: Position position,
  3: i32 channel = -1,
  4: Colour colour,
  5: double gain = 1.0,
  6: double lfe = 0.0,
  7: double volume_attenuation = 0.0,
  8: double presence_attenuation = 0.0,
  10: i32 direct_output_channel = -1
}

struct ScenePreset {
  1: list<Source> sources
}

struct CompactPosition {
  1: optional i16 x,
  2: optional i16 y,
  3: optional i16 z
}

struct SourceDiff {
  1: optional string name,
  2: optional CompactPosition position,
  3: optional i16 channel,
  4: optional i32 colour,
  5: optional i16 gain,
  6: optional i16 lfe,
  7: optional i16 volume_attenuation,
  8: optional i16 presence_attenuation,
  9: required i16 source_index = -1,
  10: optional i16 direct_output_channel,
  11: optional Position full_position
}

// Id 1 was retired.
struct AutomationFrame {
  2: map<double, list<SourceDiff>> diffs
}

struct SceneAutomation {
  1: map<double, AutomationFrame> frames
}

// Every call is oneway: an answer, where one is needed, is a call in the other direction.
service SceneEditorService {
  oneway void drag_begin(1: i32 channel),
  oneway void source_dragged(1: i32 channel, 2: Position new_position),
  oneway void drag_end(1: i32 channel)
}

service OrvaneRenderer extends SceneEditorService {
  oneway void apply_source_diff(1: SourceDiff diff),
  oneway void set_source_subscribe_to_scene_updates(1: bool subscribe_to_scene_updates)
}

service OrvanePlugin extends SceneEditorService {
  oneway void post_error(1: string message),
  oneway void post_set_source_channel_result(1: Set_source_channel_result result),
  oneway void post_source_states(1: list<Source> sources),
  oneway void apply_source_diff(1: SourceDiff diff)
}
