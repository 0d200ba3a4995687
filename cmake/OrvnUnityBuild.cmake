# Most of a unit's compile time goes to the JUCE, Thrift and Boost headers it includes, not
# to its own code: the sources of each of our libraries are compiled up to eight at a time
# as one unit, as the test programs' already are. A source whose helpers would clash with
# another's in one unit sets the source property SKIP_UNITY_BUILD_INCLUSION.
option(ORVN_UNITY_BUILD "Compile each library's sources in groups of eight" ON)

# orvn_unity_build_libraries(targets...): after every target exists; each static or object
# library of ours that has not chosen otherwise (UNITY_BUILD set already) is built so.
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
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$" OR NOT chosen STREQUAL "chosen-NOTFOUND"
       OR target STREQUAL "juce_all" OR target STREQUAL "orvn_idl" OR folder MATCHES "^${PROJECT_SOURCE_DIR}/fuzz")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/")
    if(NOT sources)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A helper in an anonymous namespace of one source is, to the compiler, in a header of
    # the unit; the warning about that is meant for real headers only.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endforeach()
endfunction()
