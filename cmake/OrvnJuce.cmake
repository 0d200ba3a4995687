# JUCE is compiled once, into juce_all. Every other target links juce_all and
# never a juce::juce_* module, which would compile the module sources again.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
pkg_check_modules(JUCE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)
find_package(CURL REQUIRED)

set(ORVN_JUCE_MODULES
  juce_core juce_events juce_data_structures
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
  juce_dsp juce_osc juce_graphics juce_gui_basics juce_gui_extra)

add_library(juce_all STATIC)
foreach(module IN LISTS ORVN_JUCE_MODULES)
  target_link_libraries(juce_all PRIVATE juce::${module})
endforeach()
target_link_libraries(juce_all PRIVATE juce::juce_recommended_config_flags)
target_link_libraries(juce_all PUBLIC PkgConfig::JUCE_CODECS CURL::libcurl Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(juce_all PRIVATE -w -Wno-dangling-pointer)
# When a JACK device closes, libjack ends the client's process thread by asynchronous
# cancellation, which can land while that thread is still leaving the device's callback (its
# lock release, a noexcept region). Unwinding into such a region ends the whole program in
# std::terminate. Compiled without exception tables, the device code lets the cancellation
# unwind through it, and only that thread ends, as libjack means it to. The device code throws
# nothing, and nothing of ours throws through it.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp"
  PROPERTIES COMPILE_OPTIONS -fno-exceptions)

set(ORVN_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_LOG_ASSERTIONS=1)
target_compile_definitions(juce_all PUBLIC ${ORVN_JUCE_DEFINITIONS})
# The name JACK patchbays show for the program's ports ("ORVN:in_1"); only JUCE's JACK backend reads it.
# ORVNRemote links the same library but never opens an audio device.
target_compile_definitions(juce_all PRIVATE JUCE_JACK_CLIENT_NAME="ORVN")

# Users of juce_all see what the modules would have given them, minus their sources.
foreach(module IN LISTS ORVN_JUCE_MODULES)
  get_target_property(_defs juce::${module} INTERFACE_COMPILE_DEFINITIONS)
  if(_defs)
    target_compile_definitions(juce_all PUBLIC ${_defs})
  endif()
endforeach()
target_include_directories(juce_all SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
