# Most of a unit's compile time goes to the JUCE, Thrift and Boost headers it includes and the
# templates it instantiates, not to its own code: the sources of each of our libraries are
# compiled together as one unit, as the test programs' are (a library in five units of eight
# took twice as long).
option(ORVN_UNITY_BUILD "Compile each library's sources together as one unit" ON)

# Sources compiled on their own: their file-local helpers have the names of another
# source's in the same library (settings(), caption(), to_vec3d()), or they include the X11
# headers, whose Font and Drawable types clash with JUCE's under "using namespace juce".
# A new source that clashes in its library's unit joins this list.
set(ORVN_SEPARATE_SOURCES
  modules/orvn_scene_view/SceneEditor_pointer.cpp
  modules/orvn_ui/Display_check.cpp
  modules/zk_utils/Settings_xml.cpp
  renderer/Source/App/Display_check.cpp
  renderer/Source/UI/Export/ExportComponent.cpp
  renderer/Source/UI/MainWindow.cpp
  renderer/Source/UI/Mastering/MasteringComponent.cpp
  renderer/Source/UI/Player/PlayerComponent.cpp
  renderer/Source/UI/Player/PlaylistListPanel.cpp
  renderer/Source/UI/Player/TrackInfoPanel.cpp
  renderer/Source/UI/Scene/SceneComponent.cpp
  renderer/Source/UI/Setup/SetupComponent.cpp)

# orvn_unity_build_libraries(targets...): after every target exists; each static or object
# library of ours, and each program of ours made of more than one source (the benchmarks,
# the HRIR converter), that has not chosen otherwise (UNITY_BUILD set already) is built so.
# JUCE itself, generated code (Thrift's, embedded binary data) and the fuzz targets are left
# as they are: they include no headers worth sharing.
function(orvn_unity_build_libraries)
  if(NOT ORVN_UNITY_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(chosen ${target} UNITY_BUILD)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR NOT chosen STREQUAL "chosen-NOTFOUND"
       OR target STREQUAL "juce_all" OR target STREQUAL "orvn_idl" OR folder MATCHES "^${PROJECT_SOURCE_DIR}/fuzz")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/")
    list(LENGTH sources count)
    if(count EQUAL 0 OR (type STREQUAL "EXECUTABLE" AND count LESS 2))
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE absolute)
      cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(relative IN_LIST ORVN_SEPARATE_SOURCES)
        set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
    # A helper in an anonymous namespace of one source is, to the compiler, in a header of
    # the unit; the warning about that is meant for real headers only.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()
